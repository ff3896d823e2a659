#pragma once
#include "biffbook.h"

#include <QStringList>
#include <functional>

// Timetable workbooks of five rows (sheet rows 4 to 8) whose row 6 holds one
// odd cell, and what the import makes of each: shared by the reader's test
// and the Import Jam window's, so both read the same books.

// The cell formats every such book holds.
struct OddFormats
{
    int clock;          // hh:mm, the good rows' ring times
    int date;           // yyyy-mm-dd
    int hoursMinutes;   // [h]:mm
    int minutesSeconds; // [mm]:ss
    int hoursSeconds;   // [h]:mm:ss
    int builtinElapsed; // built-in 46, [h]:mm:ss
    int languageBound;  // built-in 27, whose look depends on Excel's language
};

struct OddCell
{
    QString name;
    int version = 8;
    // The 0-based column of row 6 that `put` writes; the row's other cells
    // of B to E are written as in every row.
    int column = 4;
    std::function<void(BiffBook &book, int row, int column, const OddFormats &f)> put;
    // Row 6 as staged ("B|C|D|E"), or null when it is left out.
    QString staged;
    // For a row left out, what the reader says of it.
    QString why;
};

const QList<OddCell> &OddCells();

// The book as a file.
QByteArray OddWorkbook(const OddCell &odd);
// The rows the import stages from it, "B|C|D|E" each.
QStringList OddStagedRows(const OddCell &odd);
// What the reader writes on its error output.
QString OddErrorOutput(const OddCell &odd);
