#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>

// The cells of a workbook's first worksheet that FreeXL cannot give: the
// results of formulas (stored in each FORMULA record, text results in the
// STRING record after it) and the boolean and error constants (BOOLERR
// records, which FreeXL turns into numbers). Read straight from the
// workbook stream of the compound file (BIFF5 and BIFF8), opened with
// libgsf.
class BiffCells
{
public:
    // How a number is shown, from its cell's number format.
    enum class NumberKind { General, Date, Time, DateTime };

    struct Cell
    {
        enum Kind { Number, Text, Boolean, Error };
        Kind kind = Number;
        double number = 0;           // Number
        NumberKind numberKind = NumberKind::General;
        QString text;                // Text (an empty text result is "")
        bool boolean = false;        // Boolean
    };

    // False when the file is no compound file with a workbook stream, or the
    // stream's records make no sense; the reader then holds no cells.
    bool readFile(const QString &path);
    bool readMemory(const QByteArray &bytes);

    // The cell at a 0-based row and column, or nullptr when that cell is
    // neither a formula nor a boolean or error constant.
    const Cell *at(unsigned row, unsigned column) const;

    // Dates count from 1904-01-01 instead of 1899-12-30.
    bool dates1904() const { return m_1904; }

    // What a number format shows, by its format text (custom formats) or by
    // Excel's built-in format number.
    static NumberKind KindOfFormat(const QString &format);
    static NumberKind KindOfBuiltinFormat(int index);

private:
    bool readStream(const QByteArray &stream);

    QHash<quint32, Cell> m_cells;
    bool m_1904 = false;
};
