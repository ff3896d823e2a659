#pragma once
#include <QString>
#include <QVariant>

// Reads cells of an Excel workbook (.xls, BIFF5 or BIFF8) through FreeXL.
// Only the first worksheet is ever needed, so open() selects it.
class XlsReader
{
public:
    XlsReader() = default;
    ~XlsReader();
    XlsReader(const XlsReader &) = delete;
    XlsReader &operator=(const XlsReader &) = delete;

    // False when the file is missing, damaged or not a workbook; the reader
    // then stays closed.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_handle != nullptr; }

    // Number of rows of the first worksheet, empty ones included.
    unsigned rowCount() const { return m_rows; }

    // The cell at a 1-based row and 0-based column as the user sees it: text
    // as written, a time or date-time as "hh:mm:ss", a number in general
    // form. An empty cell and a cell beyond the sheet give an invalid
    // QVariant. Returns false when the cell cannot be read.
    bool cell(unsigned row, unsigned short column, QVariant &out) const;

    // A number as a plain cell shows it, with the decimal comma the import
    // has always staged.
    static QString NumberText(double value);

private:
    const void *m_handle = nullptr;
    unsigned m_rows = 0;
    unsigned short m_columns = 0;
};

// One timetable row of the workbook, columns B to E, as it is staged in
// timport. An empty cell is an invalid QVariant (staged as NULL).
struct TimetableSheetRow
{
    QVariant kategori;   // B
    QVariant hari;       // C
    QVariant jam;        // D, the period name
    QVariant jambunyi;   // E, the ring time

    // True when B to E are all empty or hold only blanks: such a row is not
    // a timetable row.
    bool isBlank() const;
};

// Rows 1 to 3 are the sheet's title and headings.
constexpr unsigned kFirstTimetableRow = 4;

// Reads columns B to E of one 1-based sheet row; false when a cell cannot
// be read.
bool ReadTimetableRow(const XlsReader &reader, unsigned row, TimetableSheetRow &out);
