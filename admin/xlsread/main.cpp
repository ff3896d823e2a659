// velmor-xlsread: reads the first worksheet of an .xls workbook and writes
// its timetable rows to standard output (format: xlsprotocol.h), and each
// row it leaves out, with the reason, to standard error.
// Velmor runs it as a child process, so a damaged workbook that crashes or
// hangs the reader ends this process, never Velmor.
#include "xlsbook.h"

#include <cstdio>
#include <gsf/gsf.h>
#include <sys/resource.h>

namespace {

bool Write(const QByteArray &bytes)
{
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: velmor-xlsread WORKBOOK.xls\n", stderr);
        return 2;
    }
    // A damaged file can make the library ask for absurd amounts of memory;
    // the read fails instead of starving the machine.
    const rlim_t limit = rlim_t(1) << 31;
    const rlimit memory{limit, limit};
    setrlimit(RLIMIT_AS, &memory);

    gsf_init();
    XlsReader reader;
    if (!reader.open(QString::fromLocal8Bit(argv[1])))
        return 1;
    const unsigned last = reader.rowCount();
    if (!Write(SheetStream::Header(last)))
        return 1;
    for (unsigned row = kFirstTimetableRow; row <= last; ++row) {
        TimetableSheetRow cells;
        QString why;
        if (!ReadTimetableRow(reader, row, cells, &why)) {
            // A row that cannot be read for sure is left out, as a row the
            // database refuses is; the rest of the sheet is still read.
            std::fprintf(stderr, "velmor-xlsread: row %u left out: %s\n", row, why.toUtf8().constData());
            continue;
        }
        if (!Write(SheetStream::Row(row, cells)))
            return 1;
    }
    if (!Write(SheetStream::End()) || std::fflush(stdout) != 0)
        return 1;
    return 0;
}
