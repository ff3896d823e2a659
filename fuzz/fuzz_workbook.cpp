// libFuzzer target for the whole workbook reader as the reader process runs
// it: the compound file, the records and their cells, the texts it makes of
// them, and the stream Velmor decodes, both from the reader and as raw bytes
// from a misbehaving one.
// Build and run: fuzz/run.sh workbook (not part of the normal build or CI).
#include "biffcells.h"
#include "xlsbook.h"

#include <cstdint>
#include <gsf/gsf.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void Decode(const QByteArray &stream)
{
    SheetStream::Decoder d;
    // Fed in two parts, as a pipe hands it over.
    d.feed(stream.left(stream.size() / 2));
    unsigned rows = 0, row = 0;
    TimetableSheetRow cells;
    for (int half = 0; half < 2; ++half) {
        for (;;) {
            const auto item = d.take(rows, row, cells);
            if (item == SheetStream::Decoder::NeedMore || item == SheetStream::Decoder::End
                || item == SheetStream::Decoder::Bad)
                break;
        }
        d.feed(stream.mid(stream.size() / 2));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool once = [] {
        gsf_init();
        return true;
    }();
    (void)once;

    // The raw bytes as the stream from a misbehaving reader process.
    Decode(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));

    // The reader process's own path: a file, opened by name.
    const int fd = memfd_create("workbook", 0);
    if (fd < 0)
        return 0;
    if (write(fd, data, size) == ssize_t(size)) {
        XlsReader reader;
        if (reader.open(QStringLiteral("/proc/self/fd/%1").arg(fd))) {
            QByteArray out = SheetStream::Header(reader.rowCount());
            bool whole = true;
            for (unsigned row = kFirstTimetableRow; row <= reader.rowCount(); ++row) {
                TimetableSheetRow cells;
                if (!ReadTimetableRow(reader, row, cells)) {
                    whole = false;
                    break;
                }
                out += SheetStream::Row(row, cells);
            }
            Decode(whole ? out + SheetStream::End() : out);
        }
    }
    close(fd);
    return 0;
}
