/*
 * Formats clock text and weekday names from the system locale, and reads times in two forms.
 * TryParseTime walks a stored text with a small Scanner that skips spaces and matches markers,
 * numbers and separators. ParseTimeEntry checks typed entries by hand, splitting on ':' or '.' or
 * reading bare digits by their length. Both return no value instead of an invalid QTime, and
 * StrToTime turns that into a ConvertError.
 */
#include "timetext.h"
#include "apperror.h"

#include <QLocale>

QString ClockText(const QTime &t)
{
    return t.toString(QStringLiteral("HH:mm:ss"));
}

QString LongDayName(const QDate &d)
{
    // dayOfWeek gives 1 for Monday to 7 for Sunday, the numbering QLocale::dayName expects.
    return QLocale::system().dayName(d.dayOfWeek(), QLocale::LongFormat);
}

namespace {

class Scanner
{
public:
    // Only a reference is kept, so the scanned string must outlive the Scanner.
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
        // An empty word never matches, so a locale with no AM or PM text cannot make a marker
        // appear out of nothing.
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
    // At most four digits to a part; longer runs are not a time.
    bool number(int &value)
    {
        skipBlanks();
        int digits = 0;
        value = 0;
        while (!atEnd() && m_s.at(m_pos) >= QLatin1Char('0') && m_s.at(m_pos) <= QLatin1Char('9')) {
            // The four-digit cap also keeps value at or below 9999, so it cannot overflow.
            if (++digits > 4)
                return false;
            value = value * 10 + (m_s.at(m_pos).unicode() - '0');
            ++m_pos;
        }
        return digits > 0;
    }

private:
    const QString &m_s;
    qsizetype m_pos = 0;
};

// -1 no marker, 0 AM, 12 PM.
int scanMarker(Scanner &sc)
{
    const QLocale loc = QLocale::system();
    // The locale's text is tried first, then plain AM or PM, all compared without regard to case.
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
    // A marker is looked for after the number only when none came before; a second marker is left
    // unread and fails the end check.
    if (base < 0)
        base = scanMarker(sc);
    if (base >= 0) {
        if (hour == 0 || hour > 12)
            return std::nullopt;
        // Example: "1:30 PM" gives 1 + 12 = 13, "12:15 AM" gives hour 0, and "12 PM" gives 12.
        hour = (hour == 12 ? 0 : hour) + base;
    }
    sc.skipBlanks();
    if (!sc.atEnd())
        return std::nullopt;
    // Field ranges are checked only here, so "7:75" scans fine but is refused.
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

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

std::optional<QTime> timeOf(int h, int m, int s)
{
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
        return std::nullopt;
    return QTime(h, m, s);
}

// Digits only: the last two are the seconds or minutes, read from the right.
std::optional<QTime> fromDigits(QStringView d)
{
    auto num = [&](qsizetype from, qsizetype n) { return d.mid(from, n).toInt(); };
    switch (d.size()) {
    case 1:
    // Example: "705" takes case 3 as 7 and 05, giving 07:05:00; "12345" gives 01:23:45; "2460"
    // fails in timeOf because hour 24 is out of range.
    case 2: return timeOf(num(0, d.size()), 0, 0);
    case 3: return timeOf(num(0, 1), num(1, 2), 0);
    case 4: return timeOf(num(0, 2), num(2, 2), 0);
    case 5: return timeOf(num(0, 1), num(1, 2), num(3, 2));
    case 6: return timeOf(num(0, 2), num(2, 2), num(4, 2));
    default: return std::nullopt;
    }
}

} // namespace

std::optional<QTime> ParseTimeEntry(const QString &text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && isBlank(text.at(b)))
        ++b;
    while (e > b && isBlank(text.at(e - 1)))
        --e;
    const QStringView t = QStringView(text).mid(b, e - b);
    if (t.isEmpty())
        return std::nullopt;

    bool separated = false;
    for (QChar c : t) {
        if (c == QLatin1Char(':') || c == QLatin1Char('.'))
            separated = true;
        else if (!isDigit(c))
            return std::nullopt;
    }
    if (!separated)
        return fromDigits(t);

    int parts[3] = {0, 0, 0};
    int count = 0;
    int digits = 0;
    // Example: "7.05" gives parts 7 and 5, and "7:05.30" gives 07:05:30. ":5", "7::5" and
    // "7:5:0:0" are refused inside the loop, and a trailing separator is refused by the check
    // after it.
    for (QChar c : t) {
        if (isDigit(c)) {
            if (++digits > 2)
                return std::nullopt;
            parts[count] = parts[count] * 10 + (c.unicode() - '0');
            continue;
        }
        // A separator ends a part that has digits, and there are three parts
        // at most.
        if (digits == 0 || ++count > 2)
            return std::nullopt;
        digits = 0;
    }
    if (digits == 0)
        return std::nullopt;
    return timeOf(parts[0], parts[1], parts[2]);
}
