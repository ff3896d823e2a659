#include "xlsbook.h"

#include <QDate>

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

QString XlsReader::DateTimeText(double value, BiffCells::NumberKind kind, bool dates1904)
{
    // Day 2958466 of the 1900 system is 10000-01-01: no workbook shows a
    // date from then on, and the bound keeps the day count a small integer.
    constexpr double kLastSerial = 2958466;
    if (!(value >= 0 && value < kLastSerial))
        return {};
    const double whole = std::floor(value);
    qint64 days = qint64(whole);
    qint64 seconds = std::llround((value - whole) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        ++days;
    }
    if (kind != BiffCells::NumberKind::Date) {
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    QDate date;
    if (dates1904) {
        date = QDate(1904, 1, 1).addDays(days);
    } else {
        // The 1900 system counts 1900-01-01 as day 1 and a 1900-02-29 as day
        // 60; from day 61 (1900-03-01) on it agrees with the calendar.
        if (days < 1 || days == 60)
            return {};
        date = (days < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30)).addDays(days);
    }
    return date.year() > 9999 ? QString() : date.toString(QStringLiteral("yyyy-MM-dd"));
}

bool XlsReader::cell(unsigned row, unsigned short column, QVariant &out) const
{
    out = QVariant();
    if (!m_open)
        return false;
    if (row < 1)
        return true;
    const BiffCells::Cell *cell = m_cells.at(row - 1, column);
    if (!cell)
        return true;
    switch (cell->kind) {
    case BiffCells::Cell::Text:
        // Lone surrogates would reach Velmor as other characters.
        if (!cell->text.isValidUtf16())
            return false;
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
        const QString text = DateTimeText(cell->number, cell->numberKind, m_cells.dates1904());
        if (text.isNull())
            return false;
        out = text;
        return true;
    }
    case BiffCells::Cell::Unreadable:
        break;
    }
    return false;
}

bool ReadTimetableRow(const XlsReader &reader, unsigned row, TimetableSheetRow &out)
{
    // Columns B, C, D and E; A and the columns after E are not part of it.
    return reader.cell(row, 1, out.kategori) && reader.cell(row, 2, out.hari) && reader.cell(row, 3, out.jam)
        && reader.cell(row, 4, out.jambunyi);
}
