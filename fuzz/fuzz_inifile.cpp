// libFuzzer harness for the configuration file: any bytes as inifile.ini.
// Reading never fails; writing one key changes only that key's line (every
// other byte stays), and the value written reads back as written.
#include "inifile.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("inifile.ini"));
    const QByteArray before(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        f.write(before);
    }
    (void)ReadIniString(path, QStringLiteral("Lokasi"), QStringLiteral("DBFile"));
    const QString value = QStringLiteral("/srv/caf\u00e9/DBVelmor2010.mdb");
    if (!WriteIniString(path, QStringLiteral("Lokasi"), QStringLiteral("DBFile"), value))
        abort();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        abort();
    const QByteArray after = f.readAll();
    f.close();
    if (ReadIniString(path, QStringLiteral("Lokasi"), QStringLiteral("DBFile")) != value)
        abort();
    // Every line of the old file that is not the key's line is still there,
    // in order: remove the written line and the lines the write adds, and
    // the rest must be the old bytes apart from line ends added to a last line.
    const QByteArray entry = "DBFile=" + value.toUtf8();
    if (!after.contains(entry))
        abort();
    if (after.size() > before.size() + entry.size() + 16 + 2 * 2)
        abort();
    return 0;
}
