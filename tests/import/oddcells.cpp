/*
 * Catalogues odd worksheet cells and builds, for each one, a workbook in which only that cell is
 * odd, together with the output the importer is expected to give. A cell is either refused, so its
 * row is left out and an error line names its column and reason, or staged, so its row is kept
 * with a given ring time. OddWorkbook writes five good data rows and lets the odd cell's put
 * replace one cell of the middle row. OddStagedRows and OddErrorOutput then give the rows and
 * error text expected from that book. The list is built once and shared.
 */
#include "oddcells.h"

#include <cmath>
#include <limits>

namespace {

// The odd row is the third of the data rows (3 to 7), so its period is "Jam 3".
constexpr int kOddRow = 5;   // 0-based: sheet row 6
constexpr int kFirstRow = 3;
constexpr int kLastRow = 7;

// A time of day as a fraction of a day: row 3 is 7:00, or 420/1440, and each later row is 45
// minutes on. Row 5 is 8:30, or 510/1440.
double Clock(int row) { return (7 * 60 + 45 * (row - kFirstRow)) / 1440.0; }

QString ClockText(int row)
{
    const int minutes = 7 * 60 + 45 * (row - kFirstRow);
    // Row 5 gives "08:30:00" and row 7 gives "10:00:00", matching Clock().
    return QStringLiteral("%1:%2:00").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString GoodRow(int row, const QString &ringTime)
{
    // Row 5 with "08:30:00" gives "Reguler|Senin|Jam 3|08:30:00".
    return QStringLiteral("Reguler|Senin|Jam %1|%2").arg(row - kFirstRow + 1).arg(ringTime);
}

using Put = std::function<void(BiffBook &, int, int, const OddFormats &)>;

// A number cell in one of the book's formats.
Put Number(double value, int OddFormats::*format)
{
    // The cell format is looked up through the member pointer only when the cell is written,
    // because its index exists only once OddWorkbook has added the formats.
    return [value, format](BiffBook &b, int row, int column, const OddFormats &f) {
        b.number(row, column, value, f.*format);
    };
}

Put NumberInXf(double value, int xf)
{
    // The index is used as given, with no lookup, so it can be 0 (General) or one the book does
    // not hold.
    return [value, xf](BiffBook &b, int row, int column, const OddFormats &) { b.number(row, column, value, xf); };
}

// A formula's cell: its stored result, 0xFFFF in the top bytes for a result
// that is not a number, then flags, a cache field and an empty expression.
Put Formula(const QByteArray &result, int OddFormats::*format)
{
    return [result, format](BiffBook &b, int row, int column, const OddFormats &f) {
        // The body is 6 + 8 + 2 + 4 + 2 = 22 bytes, and the trailing zero is the expression's
        // length.
        b.record(0x0006, BiffBook::CellHead(row, column, f.*format) + result + BiffBook::U16(0) + BiffBook::U32(0)
                             + BiffBook::U16(0));
    };
}

// Eight bytes, the size of a stored number: the kind byte, five zero bytes, then the two 0xFF
// bytes that take the place of the value's top bytes.
QByteArray NonNumberResult(int kind) { return QByteArray(1, char(kind)) + QByteArray(5, '\0') + "\xFF\xFF"; }

OddCell Refused(const QString &name, int column, Put put, const QString &why, int version = 8)
{
    OddCell c;
    c.name = name;
    c.version = version;
    c.column = column;
    c.put = std::move(put);
    // Column 4 is shown as "E" and column 1 as "B"; column A holds the running row number.
    c.why = QStringLiteral("column %1: %2").arg(QChar(u'A' + column)).arg(why);
    return c;
}

// A cell whose row is staged with `staged` as its ring time.
OddCell Staged(const QString &name, Put put, const QString &staged, int version = 8)
{
    OddCell c;
    c.name = name;
    c.version = version;
    c.put = std::move(put);
    // For example, "42:00:00" gives "Reguler|Senin|Jam 3|42:00:00". The cell keeps OddCell's
    // default column.
    c.staged = GoodRow(kOddRow, staged);
    return c;
}

const QString kNegative = QStringLiteral("a negative number in a date or time format");
const QString kPast9999 = QStringLiteral("a number in a date or time format past the last day of the year 9999");
const QString kTwice = QStringLiteral("the cell is given twice, with two values");

QList<OddCell> MakeOddCells()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QList<OddCell> cells;

    // Cells that cannot be read for sure.
    cells << Refused("negative time", 4, Number(-0.01, &OddFormats::clock), kNegative)
          << Refused("negative time, Excel 5/95", 4, Number(-0.01, &OddFormats::clock), kNegative, 5)
          << Refused("negative time as an RK number", 4,
                     [](BiffBook &b, int row, int column, const OddFormats &f) {
                         // The 30-bit integer -1.
                         b.record(0x027E, BiffBook::CellHead(row, column, f.clock) + BiffBook::U32(0xFFFFFFFEu));
                     },
                     kNegative)
          << Refused("negative time in a row of RK numbers", 4,
                     [](BiffBook &b, int row, int column, const OddFormats &f) {
                         // Columns E and F: -1, then 1.
                         b.record(0x00BD, BiffBook::U16(row) + BiffBook::U16(column) + BiffBook::U16(f.clock)
                                              + BiffBook::U32(0xFFFFFFFEu) + BiffBook::U16(f.clock)
                                              + BiffBook::U32(0x00000006u) + BiffBook::U16(column + 1));
                     },
                     kNegative)
          << Refused("negative time as a formula result", 4, Formula(BiffBook::F64(-0.01), &OddFormats::clock),
                     kNegative)
          << Refused("huge time", 4, Number(1e10, &OddFormats::clock), kPast9999)
          << Refused("huge elapsed time", 4, Number(1e10, &OddFormats::hoursMinutes), kPast9999)
          << Refused("negative elapsed time", 4, Number(-0.5, &OddFormats::hoursMinutes), kNegative)
          << Refused("NaN", 4, Number(nan, &OddFormats::clock), QStringLiteral("a number that is not a number (NaN)"))
          << Refused("infinity in General", 4, NumberInXf(inf, 0), QStringLiteral("an infinite number"))
          << Refused("date past 9999", 4, Number(2958466, &OddFormats::date), kPast9999)
          << Refused("the 1900-02-29 that never was", 4, Number(60, &OddFormats::date),
                     QStringLiteral("the date 1900-02-29, which never was"))
          << Refused("day 0 as a date", 4, Number(0.5, &OddFormats::date), QStringLiteral("a date before 1900-01-01"))
          << Refused("cell given twice", 4,
                     [](BiffBook &b, int row, int column, const OddFormats &f) {
                         // Both records are appended for the same cell, so the reader sees two
                         // numbers an hour apart there.
                         b.number(row, column, Clock(row), f.clock);
                         b.number(row, column, Clock(row) + 1 / 24.0, f.clock);
                     },
                     kTwice)
          << Refused("text cell given twice", 1,
                     [](BiffBook &b, int row, int column, const OddFormats &) {
                         // The second label follows the first for the same cell, so the two values
                         // differ.
                         b.text(row, column, QStringLiteral("Reguler"));
                         b.text(row, column, QStringLiteral("Tambahan"));
                     },
                     kTwice)
          << Refused("language-dependent built-in format", 4, Number(0.3, &OddFormats::languageBound),
                     QStringLiteral("built-in number format 27, which shows a number differently in each language "
                                    "Excel is made for"))
          << Refused("cell format the file lacks", 4, NumberInXf(0.3, 99),
                     QStringLiteral("cell format 99, which the workbook does not hold"))
          << Refused("shared text the file lacks", 1,
                     [](BiffBook &b, int row, int column, const OddFormats &) {
                         // No shared-string table is ever written, so index 7 points at nothing.
                         b.record(0x00FD, BiffBook::CellHead(row, column, 0) + BiffBook::U32(7));
                     },
                     QStringLiteral("shared text 7, which the workbook does not hold"))
          << Refused("text not in the code page", 3,
                     [](BiffBook &b, int row, int column, const OddFormats &) {
                         // This runs while cells are written, yet it still reaches the globals,
                         // because stream() reads the code page only later.
                         b.setCodePage(1252);
                         // The bytes go into the book as they are, with no conversion.
                         b.textBytes(row, column, QByteArray("Jam \x81"));
                     },
                     QStringLiteral("text that is not in the workbook's code page 1252"), 5)
          << Refused("letters beyond ASCII without a code page", 2,
                     [](BiffBook &b, int row, int column, const OddFormats &) {
                         b.textBytes(row, column, QByteArray("S\xE9nin"));
                     },
                     QStringLiteral("text with letters beyond ASCII, and the workbook names no code page"), 5)
          << Refused("half of a two-part character", 2,
                     [](BiffBook &b, int row, int column, const OddFormats &) {
                         // 0xD800 is above 0xFF, so shortText writes the whole string two bytes a
                         // character, lone surrogate included.
                         b.text(row, column, QString(QChar(0xD800)) + QStringLiteral("Senin"));
                     },
                     QStringLiteral("text with half of a two-part character"))
          << Refused("formula text result without its text", 4, Formula(NonNumberResult(0), &OddFormats::clock),
                     QStringLiteral("a formula's text result, without the text"))
          << Refused("formula result of unknown kind", 4, Formula(NonNumberResult(7), &OddFormats::clock),
                     QStringLiteral("a formula result of unknown kind 7"))
          << Refused("boolean of value 2", 2,
                     [](BiffBook &b, int row, int column, const OddFormats &) {
                         // The value byte 2, then a zero flag byte that marks it as a boolean.
                         b.record(0x0205, BiffBook::CellHead(row, column, 0) + char(2) + char(0));
                     },
                     QStringLiteral("a boolean of value 2, neither 0 nor 1"));
    // Two odd cells in one row: both are named.
    OddCell two = Refused("two odd cells in one row", 4,
                          [](BiffBook &b, int row, int column, const OddFormats &f) {
                              b.number(row, column, -0.01, f.clock);
                              // Column B's good "Reguler" was written earlier in this row's loop,
                              // so B now holds two labels.
                              b.text(row, 1, QStringLiteral("Lagi"));   // B, once more
                          },
                          kNegative);
    // Both reasons are named, column B first, replacing the single reason Refused built.
    two.why = QStringLiteral("column B: ") + kTwice + QStringLiteral("; column E: ") + kNegative;
    cells << two;

    // Elapsed time as a spreadsheet shows it (the names give what Excel and
    // gnumeric show), its hours going on past 24; a plain time wraps as it
    // does there. [mm]:ss counts the same time in minutes and is staged in
    // hours as well: staged as shown, 18 minutes ("18:00") would ring at six
    // in the evening.
    cells << Staged("[h]:mm 0.5, shows 12:00", Number(0.5, &OddFormats::hoursMinutes), "12:00:00")
          << Staged("[h]:mm 1.75, shows 42:00", Number(1.75, &OddFormats::hoursMinutes), "42:00:00")
          << Staged("[h]:mm 10, shows 240:00", Number(10, &OddFormats::hoursMinutes), "240:00:00")
          << Staged("[mm]:ss 0.5, shows 720:00", Number(0.5, &OddFormats::minutesSeconds), "12:00:00")
          << Staged("[mm]:ss 1.75, shows 2520:00", Number(1.75, &OddFormats::minutesSeconds), "42:00:00")
          << Staged("[mm]:ss 10, shows 14400:00", Number(10, &OddFormats::minutesSeconds), "240:00:00")
          << Staged("[h]:mm:ss 0.5, shows 12:00:00", Number(0.5, &OddFormats::hoursSeconds), "12:00:00")
          << Staged("[h]:mm:ss 1.75, shows 42:00:00", Number(1.75, &OddFormats::hoursSeconds), "42:00:00")
          << Staged("[h]:mm:ss 10, shows 240:00:00", Number(10, &OddFormats::hoursSeconds), "240:00:00")
          << Staged("built-in [h]:mm:ss 1.75", Number(1.75, &OddFormats::builtinElapsed), "42:00:00")
          << Staged("[mm]:ss 18 minutes, shows 18:00", Number(0.0125, &OddFormats::minutesSeconds), "00:18:00")
          << Staged("[h]:mm a million days, shows 24000000:00", Number(1e6, &OddFormats::hoursMinutes),
                    "24000000:00:00")
          << Staged("[h]:mm 1.75 as a formula result", Formula(BiffBook::F64(1.75), &OddFormats::hoursMinutes),
                    "42:00:00")
          << Staged("[h]:mm 1.75, Excel 5/95", Number(1.75, &OddFormats::hoursMinutes), "42:00:00", 5)
          << Staged("hh:mm 1.75 wraps, shows 18:00", Number(1.75, &OddFormats::clock), "18:00:00");
    return cells;
}

} // namespace

const QList<OddCell> &OddCells()
{
    // Built on the first call only; later calls return the same list.
    static const QList<OddCell> cells = MakeOddCells();
    return cells;
}

QByteArray OddWorkbook(const OddCell &odd)
{
    BiffBook b(odd.version);
    OddFormats f;
    // Cell format 0 is General, so these become cell formats 1 to 5, on custom formats 164 to 168.
    // The built-in ones that follow become 6 and 7.
    f.clock = b.addXf(b.addFormat(QStringLiteral("hh:mm")));
    f.date = b.addXf(b.addFormat(QStringLiteral("yyyy-mm-dd")));
    f.hoursMinutes = b.addXf(b.addFormat(QStringLiteral("[h]:mm")));
    f.minutesSeconds = b.addXf(b.addFormat(QStringLiteral("[mm]:ss")));
    f.hoursSeconds = b.addXf(b.addFormat(QStringLiteral("[h]:mm:ss")));
    f.builtinElapsed = b.addXf(46);
    f.languageBound = b.addXf(27);

    // Row 0 holds a title, row 2 the headings in B to E, and rows 3 to 7 the data, with A holding
    // 1 to 5 in General.
    b.text(0, 0, QStringLiteral("Jadwal Bel Sekolah"));
    const QStringList headings = {"Kategori", "Hari", "Jam Ke", "Jam"};
    for (int c = 1; c <= 4; ++c)
        b.text(2, c, headings.at(c - 1));
    for (int row = kFirstRow; row <= kLastRow; ++row) {
        b.number(row, 0, row - kFirstRow + 1, 0);
        for (int c = 1; c <= 4; ++c) {
            // Only the odd cell's put runs in place of the good cell, and it may write more than
            // one record.
            if (row == kOddRow && c == odd.column) {
                odd.put(b, row, c, f);
                continue;
            }
            if (c == 1)
                b.text(row, c, QStringLiteral("Reguler"));
            else if (c == 2)
                b.text(row, c, QStringLiteral("Senin"));
            else if (c == 3)
                b.text(row, c, QStringLiteral("Jam %1").arg(row - kFirstRow + 1));
            else
                b.number(row, c, Clock(row), f.clock);
        }
    }
    return b.file();
}

QStringList OddStagedRows(const OddCell &odd)
{
    QStringList rows;
    for (int row = kFirstRow; row <= kLastRow; ++row) {
        // A refused cell leaves its row out, giving four rows; a staged one puts its own row in
        // its place.
        if (row != kOddRow)
            rows << GoodRow(row, ClockText(row));
        else if (!odd.staged.isNull())
            rows << odd.staged;
    }
    return rows;
}

QString OddErrorOutput(const OddCell &odd)
{
    if (!odd.staged.isNull())
        return {};
    // One line naming sheet row 6 (kOddRow + 1) and the reason, including its column; staged cells
    // expect no error output.
    return QStringLiteral("velmor-xlsread: row %1 left out: %2\n").arg(kOddRow + 1).arg(odd.why);
}
