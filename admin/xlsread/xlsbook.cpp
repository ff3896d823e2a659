#include "xlsbook.h"

#include <QDate>
#include <QStringList>

#include <cmath>

bool XlsReader::open(const QString &path)
{
    close();
    if (!m_cells.readFile(path))
        return false;
    m_open = true;
    m_rows = m_cells.rowCount();
    return true;
}

void XlsReader::close()
{
    m_cells = BiffCells();
    m_open = false;
    m_rows = 0;
}

QString XlsReader::NumberText(double value)
{
    // Zero has no sign in a cell.
    QString text = QString::number(value == 0 ? 0.0 : value, 'g', 15);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

namespace {

QString ClockText(qint64 seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

const QString kPast9999 = QStringLiteral("a number in a date or time format past the last day of the year 9999");

QString Refuse(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return {};
}

} // namespace

QString XlsReader::DateTimeText(double value, BiffCells::NumberKind kind, bool dates1904, QString *why)
{
    // Day 2958466 of the 1900 system is 10000-01-01: no workbook shows a
    // date from then on, and the bound keeps the day count a small integer
    // and the seconds of elapsed time far inside 64 bits. The cells never
    // bring NaN here (they refuse it themselves); the first test keeps it
    // out all the same.
    constexpr double kLastSerial = 2958466;
    if (!(value >= 0))
        return Refuse(why, QStringLiteral("a negative number in a date or time format"));
    if (!(value < kLastSerial))
        return Refuse(why, kPast9999);
    if (kind == BiffCells::NumberKind::Elapsed)
        return ClockText(std::llround(value * 86400.0));
    const double whole = std::floor(value);
    qint64 days = qint64(whole);
    qint64 seconds = std::llround((value - whole) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        ++days;
    }
    if (kind != BiffCells::NumberKind::Date)
        return ClockText(seconds);
    QDate date;
    if (dates1904) {
        date = QDate(1904, 1, 1).addDays(days);
    } else {
        // The 1900 system counts 1900-01-01 as day 1 and a 1900-02-29 as day
        // 60; from day 61 (1900-03-01) on it agrees with the calendar.
        if (days < 1)
            return Refuse(why, QStringLiteral("a date before 1900-01-01"));
        if (days == 60)
            return Refuse(why, QStringLiteral("the date 1900-02-29, which never was"));
        date = (days < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30)).addDays(days);
    }
    if (date.year() > 9999)
        return Refuse(why, kPast9999);
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

bool XlsReader::cell(unsigned row, unsigned short column, QVariant &out, QString *why) const
{
    out = QVariant();
    if (!m_open) {
        Refuse(why, QStringLiteral("no workbook is open"));
        return false;
    }
    if (row < 1)
        return true;
    const BiffCells::Cell *cell = m_cells.at(row - 1, column);
    if (!cell)
        return true;
    switch (cell->kind) {
    case BiffCells::Cell::Text:
        // Lone surrogates would reach Velmor as other characters.
        if (!cell->text.isValidUtf16()) {
            Refuse(why, QStringLiteral("text with half of a two-part character"));
            return false;
        }
        out = cell->text;
        return true;
    case BiffCells::Cell::Boolean:
        out = cell->boolean ? QStringLiteral("True") : QStringLiteral("False");
        return true;
    case BiffCells::Cell::Error:
        // "#DIV/0!" and its kind are no value; the cell stays empty.
        return true;
    case BiffCells::Cell::Number: {
        if (cell->numberKind == BiffCells::NumberKind::General) {
            out = NumberText(cell->number);
            return true;
        }
        const QString text = DateTimeText(cell->number, cell->numberKind, m_cells.dates1904(), why);
        if (text.isNull())
            return false;
        out = text;
        return true;
    }
    case BiffCells::Cell::Unreadable:
        Refuse(why, cell->why);
        break;
    }
    return false;
}

bool ReadTimetableRow(const XlsReader &reader, unsigned row, TimetableSheetRow &out, QString *why)
{
    // Columns B, C, D and E; A and the columns after E are not part of it.
    // Every cell is read, so that the user learns all that is wrong with the
    // row at once.
    QStringList problems;
    unsigned short column = 1;
    for (QVariant *v : {&out.kategori, &out.hari, &out.jam, &out.jambunyi}) {
        QString problem;
        if (!reader.cell(row, column, *v, &problem))
            problems << QStringLiteral("column %1: %2").arg(QChar(u'A' + column)).arg(problem);
        ++column;
    }
    if (why)
        *why = problems.join(QStringLiteral("; "));
    return problems.isEmpty();
}
