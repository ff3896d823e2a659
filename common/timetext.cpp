#include "timetext.h"
#include "apperror.h"

#include <QLocale>

QString ClockText(const QTime &t)
{
    return t.toString(QStringLiteral("HH:mm:ss"));
}

QString LongTimeText(const QTime &t)
{
    return t.toString(QStringLiteral("HH:mm:ss"));
}

QString LongDayName(const QDate &d)
{
    return QLocale::system().dayName(d.dayOfWeek(), QLocale::LongFormat);
}

namespace {

class Scanner
{
public:
    explicit Scanner(const QString &s) : m_s(s) {}

    void skipBlanks()
    {
        while (m_pos < m_s.size() && m_s.at(m_pos) == QLatin1Char(' '))
            ++m_pos;
    }
    bool atEnd() const { return m_pos >= m_s.size(); }

    bool word(const QString &w)
    {
        skipBlanks();
        if (w.isEmpty() || m_s.mid(m_pos, w.size()).compare(w, Qt::CaseInsensitive) != 0)
            return false;
        m_pos += w.size();
        return true;
    }
    bool ch(QChar c)
    {
        skipBlanks();
        if (atEnd() || m_s.at(m_pos) != c)
            return false;
        ++m_pos;
        return true;
    }
    // At most four digits, as the old parser allowed; longer runs fail.
    bool number(int &value)
    {
        skipBlanks();
        int digits = 0;
        value = 0;
        while (!atEnd() && m_s.at(m_pos) >= QLatin1Char('0') && m_s.at(m_pos) <= QLatin1Char('9')) {
            if (++digits > 4)
                return false;
            value = value * 10 + (m_s.at(m_pos).unicode() - '0');
            ++m_pos;
        }
        return digits > 0;
    }

private:
    const QString &m_s;
    int m_pos = 0;
};

// -1 no marker, 0 AM, 12 PM.
int scanMarker(Scanner &sc)
{
    const QLocale loc = QLocale::system();
    if (sc.word(loc.amText()) || sc.word(QStringLiteral("AM")))
        return 0;
    if (sc.word(loc.pmText()) || sc.word(QStringLiteral("PM")))
        return 12;
    return -1;
}

} // namespace

std::optional<QTime> TryParseTime(const QString &text)
{
    Scanner sc(text);
    int base = scanMarker(sc);
    int hour = 0, min = 0, sec = 0, msec = 0;
    if (!sc.number(hour))
        return std::nullopt;
    if (sc.ch(QLatin1Char(':'))) {
        if (!sc.number(min))
            return std::nullopt;
        if (sc.ch(QLatin1Char(':'))) {
            if (!sc.number(sec))
                return std::nullopt;
            if (sc.ch(QLatin1Char('.')) && !sc.number(msec))
                return std::nullopt;
        }
    }
    if (base < 0)
        base = scanMarker(sc);
    if (base >= 0) {
        if (hour == 0 || hour > 12)
            return std::nullopt;
        hour = (hour == 12 ? 0 : hour) + base;
    }
    sc.skipBlanks();
    if (!sc.atEnd())
        return std::nullopt;
    if (hour > 23 || min > 59 || sec > 59 || msec > 999)
        return std::nullopt;
    return QTime(hour, min, sec, msec);
}

QTime StrToTime(const QString &text)
{
    if (auto t = TryParseTime(text))
        return *t;
    throw ConvertError(QStringLiteral("'%1' is not a valid time").arg(text));
}
