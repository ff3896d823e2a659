#include "xlsbook.h"

#include <QDate>
#include <QFile>

#include <cmath>

#include <freexl.h>

XlsReader::~XlsReader() { close(); }

bool XlsReader::open(const QString &path)
{
    close();
    const QByteArray file = QFile::encodeName(path);
    const void *handle = nullptr;
    if (freexl_open(file.constData(), &handle) != FREEXL_OK) {
        // FreeXL wants its handle closed even after a failed open.
        if (handle)
            freexl_close(handle);
        return false;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK
        || freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
        freexl_close(handle);
        return false;
    }
    m_handle = handle;
    // A file FreeXL reads but whose records this reader cannot follow still
    // gives its constants; only formulas and booleans would be missing.
    m_records.readFile(path);
    m_rows = rows;
    m_columns = columns;
    return true;
}

void XlsReader::close()
{
    if (m_handle)
        freexl_close(m_handle);
    m_handle = nullptr;
    m_records = BiffCells();
    m_rows = 0;
    m_columns = 0;
}

QString XlsReader::NumberText(double value)
{
    QString text = QString::number(value, 'g', 15);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString XlsReader::DateTimeText(double value, BiffCells::NumberKind kind, bool dates1904)
{
    // Rounded to the second, as FreeXL writes a time constant.
    const double whole = std::floor(value);
    qint64 days = qint64(whole);
    qint64 seconds = std::llround((value - whole) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        ++days;
    }
    const QString time = QStringLiteral("%1:%2:%3")
                             .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                             .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (kind != BiffCells::NumberKind::Date)
        return time;
    const QDate epoch = dates1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    return epoch.addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
}

QVariant XlsReader::formulaOrFlag(const BiffCells::Cell &cell) const
{
    switch (cell.kind) {
    case BiffCells::Cell::Text:
        return cell.text;
    case BiffCells::Cell::Boolean:
        return cell.boolean ? QStringLiteral("True") : QStringLiteral("False");
    case BiffCells::Cell::Error:
        // "#DIV/0!" and its kind are no value; the cell stays empty.
        return {};
    case BiffCells::Cell::Number:
        if (!std::isfinite(cell.number))
            return {};
        if (cell.numberKind == BiffCells::NumberKind::General)
            return NumberText(cell.number);
        return DateTimeText(cell.number, cell.numberKind, m_records.dates1904());
    }
    return {};
}

bool XlsReader::cell(unsigned row, unsigned short column, QVariant &out) const
{
    out = QVariant();
    if (!m_handle)
        return false;
    if (row < 1 || row > m_rows || column >= m_columns)
        return true;
    // FreeXL gives a formula as empty and a boolean as a number.
    if (const BiffCells::Cell *special = m_records.at(row - 1, column)) {
        out = formulaOrFlag(*special);
        return true;
    }
    FreeXL_CellValue value;
    if (freexl_get_cell_value(m_handle, row - 1, column, &value) != FREEXL_OK)
        return false;
    switch (value.type) {
    case FREEXL_CELL_NULL:
        break;
    case FREEXL_CELL_INT:
        out = QString::number(value.value.int_value);
        break;
    case FREEXL_CELL_DOUBLE:
        out = NumberText(value.value.double_value);
        break;
    case FREEXL_CELL_TIME:
        // FreeXL already writes a time cell as "HH:MM:SS", rounded to the
        // second, which is the clock text the runner reads.
        out = QString::fromUtf8(value.value.text_value);
        break;
    case FREEXL_CELL_DATETIME: {
        // "YYYY-MM-DD HH:MM:SS": a ring time typed with a date keeps its time.
        const QString text = QString::fromUtf8(value.value.text_value);
        const qsizetype blank = text.indexOf(QLatin1Char(' '));
        out = blank < 0 ? text : text.mid(blank + 1);
        break;
    }
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
        out = QString::fromUtf8(value.value.text_value);
        break;
    default:
        return false;
    }
    return true;
}

bool ReadTimetableRow(const XlsReader &reader, unsigned row, TimetableSheetRow &out)
{
    // Columns B, C, D and E; A and the columns after E are not part of it.
    return reader.cell(row, 1, out.kategori) && reader.cell(row, 2, out.hari) && reader.cell(row, 3, out.jam)
        && reader.cell(row, 4, out.jambunyi);
}
