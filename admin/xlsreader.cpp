#include "xlsreader.h"

#include <QFile>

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
    m_rows = rows;
    m_columns = columns;
    return true;
}

void XlsReader::close()
{
    if (m_handle)
        freexl_close(m_handle);
    m_handle = nullptr;
    m_rows = 0;
    m_columns = 0;
}

QString XlsReader::NumberText(double value)
{
    QString text = QString::number(value, 'g', 15);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

bool XlsReader::cell(unsigned row, unsigned short column, QVariant &out) const
{
    out = QVariant();
    if (!m_handle)
        return false;
    if (row < 1 || row > m_rows || column >= m_columns)
        return true;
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
        const int blank = text.indexOf(QLatin1Char(' '));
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

bool TimetableSheetRow::isBlank() const
{
    for (const QVariant *v : {&kategori, &hari, &jam, &jambunyi})
        if (v->isValid() && !v->toString().trimmed().isEmpty())
            return false;
    return true;
}

bool ReadTimetableRow(const XlsReader &reader, unsigned row, TimetableSheetRow &out)
{
    // Columns B, C, D and E; A and the columns after E are not part of it.
    return reader.cell(row, 1, out.kategori) && reader.cell(row, 2, out.hari) && reader.cell(row, 3, out.jam)
        && reader.cell(row, 4, out.jambunyi);
}
