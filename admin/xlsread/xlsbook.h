#pragma once
#include "biffcells.h"
#include "xlsprotocol.h"

#include <QString>
#include <QVariant>

// Reads the cells of an Excel workbook's first worksheet (.xls, BIFF5 or
// BIFF8) as the import stages them. A damaged file is outside input that no
// test has seen, so only the reader process (velmor-xlsread) uses this class,
// never Velmor itself.
class XlsReader
{
public:
    // False when the file is missing, damaged or not a workbook; the reader
    // then stays closed.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_open; }

    // The last 1-based row of the first worksheet that holds a cell.
    unsigned rowCount() const { return m_rows; }

    // The cell at a 1-based row and 0-based column as the user sees it: text
    // as written, a time or date-time as "hh:mm:ss", elapsed time as the
    // same with hours past 24, a number in general form, a boolean as "True"
    // or "False". A formula gives its result, shown the same way. An empty
    // cell, an error value and a cell beyond the sheet give an invalid
    // QVariant. Returns false, with the reason in `why`, when the cell cannot
    // be read as it is: its row is left out rather than staged as a guess.
    bool cell(unsigned row, unsigned short column, QVariant &out, QString *why = nullptr) const;

    // A number as a plain cell shows it, with the decimal comma the import
    // has always staged.
    static QString NumberText(double value);

    // A number shown in a date or time format: "hh:mm:ss" for a time or
    // date-time, rounded to the second (the last half second of a day is the
    // next day's 00:00:00, since "24:00:00" is no time of day), "YYYY-MM-DD"
    // for a date. Elapsed time is the whole number of days counted in hours,
    // "42:00:00" for 1.75, as a spreadsheet shows it: a time of day made of
    // it would be a time nobody typed. A null QString, with the reason in
    // `why`, for what such a cell cannot show: a negative number, one past
    // the last day of 9999, or a 1900-system date before 1900-01-01 or on
    // the 1900-02-29 that workbooks count but that never was.
    static QString DateTimeText(double value, BiffCells::NumberKind kind, bool dates1904, QString *why = nullptr);

private:
    BiffCells m_cells;
    bool m_open = false;
    unsigned m_rows = 0;
};

// Reads columns B to E of one 1-based sheet row; false when a cell cannot
// be read, with each such cell's column and reason in `why`.
bool ReadTimetableRow(const XlsReader &reader, unsigned row, TimetableSheetRow &out, QString *why = nullptr);
