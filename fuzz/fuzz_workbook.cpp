// libFuzzer target for the workbook reader as the reader process runs it:
// FreeXL for the cells, our own record reader for formulas and booleans,
// and the stream Velmor decodes. FreeXL is not ours and crashes on some
// damaged files (which is why it runs in a process of its own); set
// FUZZ_SKIP_FREEXL=1 to fuzz only our code.
// Build and run: fuzz/run.sh workbook (not part of the normal build or CI).
#include "biffcells.h"
#include "xlsbook.h"

#include <cstdint>
#include <cstdlib>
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
    static const bool skipFreeXl = std::getenv("FUZZ_SKIP_FREEXL") != nullptr;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    BiffCells records;
    records.readMemory(bytes);
    for (unsigned r = 0; r < 64; ++r)
        for (unsigned c = 0; c < 8; ++c)
            (void)records.at(r, c);

    // The raw bytes as the stream from a misbehaving reader process.
    Decode(bytes);

    if (skipFreeXl)
        return 0;
    const int fd = memfd_create("workbook", 0);
    if (fd < 0)
        return 0;
    if (write(fd, data, size) == ssize_t(size)) {
        XlsReader reader;
        if (reader.open(QStringLiteral("/proc/self/fd/%1").arg(fd))) {
            QByteArray out = SheetStream::Header(reader.rowCount());
            for (unsigned row = kFirstTimetableRow; row <= reader.rowCount() && row < 2000; ++row) {
                TimetableSheetRow cells;
                if (!ReadTimetableRow(reader, row, cells))
                    break;
                out += SheetStream::Row(row, cells);
            }
            Decode(out + SheetStream::End());
        }
    }
    close(fd);
    return 0;
}
