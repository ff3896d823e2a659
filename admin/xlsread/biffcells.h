#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// The cells of a workbook's first worksheet, read straight from the workbook
// stream of the compound file (BIFF5 and BIFF8; libgsf opens the file):
// texts (LABEL, RSTRING, LABELSST with the shared strings), numbers (NUMBER,
// RK, MULRK) with the kind of their number format, booleans and errors
// (BOOLERR) and the results that formulas store (FORMULA, STRING).
class BiffCells
{
public:
    // How a number is shown, from its cell's number format. Elapsed: a
    // format with a bracketed part ([h]:mm, [mm]:ss) shows the time that has
    // passed, whose hours go on past a day.
    enum class NumberKind { General, Date, Time, DateTime, Elapsed };

    struct Cell
    {
        // Unreadable: the cell is there but its value cannot be known for
        // sure (a shared string or cell format the file does not hold, text
        // not in the workbook's code page, an impossible number, a formula
        // text result without its text, a cell given twice). Reading it
        // must fail, not guess; `why` says what is wrong, for the user who
        // mends the workbook.
        enum Kind { Number, Text, Boolean, Error, Unreadable };
        Kind kind = Number;
        double number = 0;           // Number
        NumberKind numberKind = NumberKind::General;
        QString text;                // Text (an empty text result is "")
        bool boolean = false;        // Boolean
        QString why;                 // Unreadable
    };

    // False when the file is no compound file with a workbook stream, or the
    // stream's records make no sense or end early; the reader then holds no
    // cells.
    bool readFile(const QString &path);
    bool readMemory(const QByteArray &bytes);

    // The cell at a 0-based row and column, or nullptr when it holds nothing.
    const Cell *at(unsigned row, unsigned column) const;

    // One more than the last 0-based row that holds a cell.
    unsigned rowCount() const { return m_rows; }

    // Dates count from 1904-01-01 instead of 1899-12-30.
    bool dates1904() const { return m_1904; }

    // What a number format shows, by its format text (custom formats) or by
    // Excel's built-in format number; a built-in number whose format depends
    // on the writer's language gives nothing.
    static NumberKind KindOfFormat(const QString &format);
    static std::optional<NumberKind> KindOfBuiltinFormat(int index);

private:
    bool readStream(const QByteArray &stream);
    void put(unsigned row, unsigned column, const Cell &cell);
    void clear();

    QHash<quint32, Cell> m_cells;
    unsigned m_rows = 0;
    bool m_1904 = false;
};
