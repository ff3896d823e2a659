#include "inifile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace {

struct IniLines
{
    QStringList lines;
    QString eol = QStringLiteral("\n");
};

bool readLines(const QString &path, IniLines &out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(f.readAll());
    if (text.contains(QLatin1String("\r\n")))
        out.eol = QStringLiteral("\r\n");
    out.lines = text.split(QLatin1Char('\n'));
    for (QString &l : out.lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    if (!out.lines.isEmpty() && out.lines.last().isEmpty())
        out.lines.removeLast();
    return true;
}

// The section a line opens, or a null string when it opens none.
QString sectionOf(const QString &line)
{
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return {};
}

bool isKeyLine(const QString &line, const QString &key, QString *value)
{
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char(';')))
        return false;
    const int eq = t.indexOf(QLatin1Char('='));
    if (eq < 0 || t.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
        return false;
    if (value) {
        QString v = t.mid(eq + 1).trimmed();
        if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
            v = v.mid(1, v.size() - 2);
        *value = v;
    }
    return true;
}

} // namespace

QString ReadIniString(const QString &path, const QString &section, const QString &key, const QString &defaultValue)
{
    IniLines ini;
    if (!readLines(path, ini))
        return defaultValue;
    bool inSection = false;
    for (const QString &line : ini.lines) {
        const QString s = sectionOf(line);
        if (!s.isNull()) {
            inSection = s.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        QString value;
        if (inSection && isKeyLine(line, key, &value))
            return value;
    }
    return defaultValue;
}

bool WriteIniString(const QString &path, const QString &section, const QString &key, const QString &value)
{
    IniLines ini;
    readLines(path, ini);
    int sectionAt = -1;
    int lastInSection = -1;
    int keyAt = -1;
    for (int i = 0; i < ini.lines.size(); ++i) {
        const QString s = sectionOf(ini.lines.at(i));
        if (!s.isNull()) {
            if (sectionAt >= 0)
                break;   // the section ended without the key
            if (s.compare(section, Qt::CaseInsensitive) == 0)
                sectionAt = lastInSection = i;
            continue;
        }
        if (sectionAt < 0)
            continue;
        if (!ini.lines.at(i).trimmed().isEmpty())
            lastInSection = i;
        if (isKeyLine(ini.lines.at(i), key, nullptr)) {
            keyAt = i;
            break;
        }
    }
    const QString entry = key + QLatin1Char('=') + value;
    if (keyAt >= 0) {
        ini.lines[keyAt] = entry;
    } else if (sectionAt >= 0) {
        ini.lines.insert(lastInSection + 1, entry);
    } else {
        ini.lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write((ini.lines.join(ini.eol) + ini.eol).toUtf8());
    return out.commit();
}
