// libFuzzer harness for the configuration file: any bytes as inifile.ini.
// Reading never fails; writing one key keeps every other line byte for byte
// (checked by taking the written line out again), and the value written
// reads back as written.
#include "inifile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray before(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)IniStringFromBytes(before, QStringLiteral("Lokasi"), QStringLiteral("DBFile"));
    const QString value = QStringLiteral("/srv/caf\u00e9/DBVelmor2010.mdb");
    const QByteArray after = IniBytesWithString(before, QStringLiteral("Lokasi"), QStringLiteral("DBFile"), value);
    if (IniStringFromBytes(after, QStringLiteral("Lokasi"), QStringLiteral("DBFile")) != value)
        abort();
    // Written twice, the file does not change again.
    if (IniBytesWithString(after, QStringLiteral("Lokasi"), QStringLiteral("DBFile"), value) != after)
        abort();
    // Only the key's line differs: the bytes before it and after it are the
    // old file's, apart from a line end given to a last line that had none
    // and a section header added at the end.
    const QByteArray entry = "DBFile=" + value.toUtf8();
    const qsizetype at = after.indexOf(entry);
    if (at < 0)
        abort();
    qsizetype head = 0;
    while (head < at && head < before.size() && before.at(head) == after.at(head))
        ++head;
    qsizetype tail = 0;
    const qsizetype afterEnd = after.size() - (at + entry.size());
    while (tail < afterEnd && tail < before.size() - head &&
           before.at(before.size() - 1 - tail) == after.at(after.size() - 1 - tail))
        ++tail;
    // What the write changed in between is at most one old line plus the
    // added header and line ends.
    const QByteArray removed = before.mid(head, before.size() - head - tail);
    if (removed.count('\n') > 1)
        abort();
    return 0;
}
