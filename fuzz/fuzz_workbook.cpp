// libFuzzer target for the whole workbook reader as the reader process runs
// it: the compound file, the records and their cells, the texts it makes of
// them, and the stream Velmor decodes, both from the reader and as raw bytes
// from a misbehaving one.
// An input that is no compound file is first put into one as its workbook
// stream, so that mutations reach the records instead of only breaking the
// container (fuzz/run.sh seeds such streams from the fixtures).
// Build and run: fuzz/run.sh workbook (not part of the normal build or CI).
#include "biffbook.h"
#include "biffcells.h"
#include "xlsbook.h"

#include <cstdint>
#include <cstring>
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

    static const uint8_t kCompoundMagic[] = {0xD0, 0xCF, 0x11, 0xE0};
    QByteArray file;
    if (size >= 4 && std::memcmp(data, kCompoundMagic, 4) == 0)
        file = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    else
        file = BiffBook::InCompoundFile(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)), 8);

    // The reader process's own path: a file, opened by name.
    const int fd = memfd_create("workbook", 0);
    if (fd < 0)
        return 0;
    if (write(fd, file.constData(), size_t(file.size())) == ssize_t(file.size())) {
        XlsReader reader;
        if (reader.open(QStringLiteral("/proc/self/fd/%1").arg(fd))) {
            // As the reader process: a row that cannot be read is left out,
            // with its reason, and the rest is read.
            QByteArray out = SheetStream::Header(reader.rowCount());
            for (unsigned row = kFirstTimetableRow; row <= reader.rowCount(); ++row) {
                TimetableSheetRow cells;
                QString why;
                if (!ReadTimetableRow(reader, row, cells, &why)) {
                    if (why.isEmpty() || !why.isValidUtf16())
                        __builtin_trap();
                    continue;
                }
                out += SheetStream::Row(row, cells);
            }
            Decode(out + SheetStream::End());
        }
    }
    close(fd);
    return 0;
}
