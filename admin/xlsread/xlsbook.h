#pragma once
#include "biffcells.h"
#include "xlsprotocol.h"

#include <QString>
#include <QVariant>

// Reads cells of an Excel workbook (.xls, BIFF5 or BIFF8): constants through
// FreeXL, formula results and booleans from the records themselves
// (BiffCells). Only the first worksheet is ever needed, so open() selects it.
// FreeXL can crash on a damaged file, so only the reader process
// (velmor-xlsread) uses this class, never Velmor itself.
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
    // form, a boolean as "True" or "False". A formula gives its result,
    // shown the same way. An empty cell, an error value and a cell beyond
    // the sheet give an invalid QVariant. Returns false when the cell cannot
    // be read.
    bool cell(unsigned row, unsigned short column, QVariant &out) const;

    // A number as a plain cell shows it, with the decimal comma the import
    // has always staged.
    static QString NumberText(double value);

    // A number shown in a date or time format, as FreeXL shows such a
    // constant: "hh:mm:ss" for a time or date-time, "YYYY-MM-DD" for a date.
    static QString DateTimeText(double value, BiffCells::NumberKind kind, bool dates1904);

private:
    QVariant formulaOrFlag(const BiffCells::Cell &cell) const;

    BiffCells m_records;
    const void *m_handle = nullptr;
    unsigned m_rows = 0;
    unsigned short m_columns = 0;
};

// Reads columns B to E of one 1-based sheet row; false when a cell cannot
// be read.
bool ReadTimetableRow(const XlsReader &reader, unsigned row, TimetableSheetRow &out);
