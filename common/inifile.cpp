#include "inifile.h"

#include <QFile>
#include <QSaveFile>
#include <QVector>

namespace {

// A configuration file is a few lines; anything this large is not one, and is
// neither read nor rewritten.
constexpr qint64 kMaxIniBytes = 4 * 1024 * 1024;

// One line as it stands in the file: its bytes without the line end, and the
// line end itself ("\r\n", "\n", or nothing on a last line without one).
// Lines are kept as bytes so that a line the write does not change goes back
// byte for byte, whatever its encoding.
struct Line
{
    QByteArray text;
    QByteArray eol;
};

struct IniLines
{
    QVector<Line> lines;
    QByteArray eol = "\n";   // for lines the write adds: the file's own line end
};

void splitLines(const QByteArray &bytes, IniLines &out)
{
    bool eolSeen = false;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype nl = bytes.indexOf('\n', start);
        Line line;
        if (nl < 0) {
            line.text = bytes.mid(start);
            start = bytes.size();
        } else {
            qsizetype end = nl;
            if (end > start && bytes.at(end - 1) == '\r')
                --end;
            line.text = bytes.mid(start, end - start);
            line.eol = bytes.mid(end, nl + 1 - end);
            start = nl + 1;
            if (!eolSeen) {
                out.eol = line.eol;
                eolSeen = true;
            }
        }
        out.lines.append(line);
    }
}

enum class Read { Ok, Missing, Refused };

Read readFile(const QString &path, QByteArray &bytes)
{
    QFile f(path);
    if (!f.exists())
        return Read::Missing;
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxIniBytes)
        return Read::Refused;
    bytes = f.read(kMaxIniBytes + 1);
    return bytes.size() > kMaxIniBytes ? Read::Refused : Read::Ok;
}

// The line as its names are matched: without blanks around it, and without
// the UTF-8 byte order mark an editor may have put before the first line.
QByteArray matchText(const IniLines &ini, int i)
{
    QByteArray t = ini.lines.at(i).text;
    if (i == 0 && t.startsWith("\xEF\xBB\xBF"))
        t.remove(0, 3);
    return t.trimmed();
}

bool sameName(const QByteArray &a, const QString &name)
{
    return a.compare(name.toUtf8(), Qt::CaseInsensitive) == 0;
}

// The section a line opens, or a null array when it opens none.
QByteArray sectionOf(const QByteArray &t)
{
    if (t.startsWith('[') && t.endsWith(']'))
        return t.mid(1, t.size() - 2).trimmed();
    return {};
}

bool isKeyLine(const QByteArray &t, const QString &key, QByteArray *value)
{
    if (t.startsWith(';'))
        return false;
    const qsizetype eq = t.indexOf('=');
    if (eq < 0 || !sameName(t.left(eq).trimmed(), key))
        return false;
    if (value) {
        QByteArray v = t.mid(eq + 1).trimmed();
        if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
            v = v.mid(1, v.size() - 2);
        *value = v;
    }
    return true;
}

// Windows-1252, the 8-bit code page a Windows program of a school in this
// region writes: Latin-1 apart from 0x80..0x9F. Its five unassigned bytes
// are read as the C1 controls of the same value, so no byte is lost.
QString fromWindows1252(const QByteArray &bytes)
{
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.append(b >= 0x80 && b < 0xA0 ? QChar(high[b - 0x80]) : QChar(b));
    }
    return out;
}

} // namespace

QString DecodeIniValue(const QByteArray &bytes)
{
    // A value that is valid UTF-8 was written as UTF-8 (plain ASCII is both);
    // any other byte run comes from an 8-bit code page.
    if (QByteArrayView(bytes).isValidUtf8())
        return QString::fromUtf8(bytes);
    return fromWindows1252(bytes);
}

QString IniStringFromBytes(const QByteArray &bytes, const QString &section, const QString &key,
                           const QString &defaultValue)
{
    IniLines ini;
    splitLines(bytes, ini);
    bool inSection = false;
    for (int i = 0; i < ini.lines.size(); ++i) {
        const QByteArray t = matchText(ini, i);
        const QByteArray s = sectionOf(t);
        if (!s.isNull()) {
            inSection = sameName(s, section);
            continue;
        }
        QByteArray value;
        if (inSection && isKeyLine(t, key, &value))
            return DecodeIniValue(value);
    }
    return defaultValue;
}

QByteArray IniBytesWithString(const QByteArray &bytes, const QString &section, const QString &key,
                              const QString &value)
{
    IniLines ini;
    splitLines(bytes, ini);
    int sectionAt = -1;
    int lastInSection = -1;
    int keyAt = -1;
    for (int i = 0; i < ini.lines.size(); ++i) {
        const QByteArray t = matchText(ini, i);
        const QByteArray s = sectionOf(t);
        if (!s.isNull()) {
            if (sectionAt >= 0)
                break;   // the section ended without the key
            if (sameName(s, section))
                sectionAt = lastInSection = i;
            continue;
        }
        if (sectionAt < 0)
            continue;
        if (!t.isEmpty())
            lastInSection = i;
        if (isKeyLine(t, key, nullptr)) {
            keyAt = i;
            break;
        }
    }
    const QByteArray entry = key.toUtf8() + '=' + value.toUtf8();
    // A line the write puts after another ends that other line first.
    auto insertAt = [&ini](int at, const QByteArray &text) {
        if (at > 0 && ini.lines[at - 1].eol.isEmpty())
            ini.lines[at - 1].eol = ini.eol;
        ini.lines.insert(at, Line{text, ini.eol});
    };
    if (keyAt >= 0) {
        ini.lines[keyAt].text = entry;
    } else if (sectionAt >= 0) {
        insertAt(lastInSection + 1, entry);
    } else {
        insertAt(int(ini.lines.size()), '[' + section.toUtf8() + ']');
        insertAt(int(ini.lines.size()), entry);
    }
    QByteArray out;
    for (const Line &l : std::as_const(ini.lines))
        out += l.text + l.eol;
    return out;
}

QString ReadIniString(const QString &path, const QString &section, const QString &key, const QString &defaultValue)
{
    QByteArray bytes;
    if (readFile(path, bytes) != Read::Ok)
        return defaultValue;
    return IniStringFromBytes(bytes, section, key, defaultValue);
}

bool WriteIniString(const QString &path, const QString &section, const QString &key, const QString &value)
{
    QByteArray bytes;
    if (readFile(path, bytes) == Read::Refused)
        return false;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(IniBytesWithString(bytes, section, key, value));
    return out.commit();
}
