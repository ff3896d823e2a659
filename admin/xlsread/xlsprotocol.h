#pragma once
#include <QByteArray>
#include <QVariant>

// What the workbook reader process (velmor-xlsread) writes to Velmor over its
// standard output, one line per item:
//   "VELMOR-XLS 1"                  first line, names the format
//   "rows <n>"                       the sheet's last row (1-based)
//   "row <r> <B> <C> <D> <E>"        one sheet row from row 4 on
//   "end"                            the whole sheet was read
// A cell is "-" when empty, else "s<bytes>:" and its text in UTF-8, so any
// text (blanks, line breaks) passes unchanged. A row with a cell that cannot
// be read for sure is not sent at all; the reader names it and the reason on
// its standard error. Output that stops before "end" means the reading
// failed there (a damaged file).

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

namespace SheetStream {

QByteArray Header(unsigned rows);
QByteArray Row(unsigned row, const TimetableSheetRow &cells);
QByteArray End();

// Reads the stream as it arrives.
class Decoder
{
public:
    enum Item { NeedMore, Rows, Row, End, Bad };

    void feed(const QByteArray &bytes) { m_buffer += bytes; }

    // The next complete item. Rows fills `rows`, Row fills `rowNumber` and
    // `cells`. After End or Bad nothing more is read.
    Item take(unsigned &rows, unsigned &rowNumber, TimetableSheetRow &cells);

private:
    Item fail();

    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_sawMagic = false;
    bool m_sawRows = false;
    bool m_done = false;
};

} // namespace SheetStream
