#include "biffcells.h"
#include "biffstream.h"

#include <QFile>
#include <QVector>

#include <cmath>
#include <gsf/gsf.h>

using namespace Biff;

namespace {

// A workbook stream larger than this is not a timetable; reading it would
// only tie up memory.
constexpr gsf_off_t kMaxStream = 256 * 1024 * 1024;

constexpr quint16 kBiff5 = 0x0500;
constexpr quint16 kBiff8 = 0x0600;
constexpr quint16 kGlobalsBof = 0x0005;
constexpr quint16 kWorksheetBof = 0x0010;

quint32 Key(unsigned row, unsigned column) { return (quint32(row) << 16) | (column & 0xFFFF); }

BiffCells::Cell Unreadable(const QString &why)
{
    BiffCells::Cell cell;
    cell.kind = BiffCells::Cell::Unreadable;
    cell.why = why;
    return cell;
}

QString CodePageProblem(quint16 codePage)
{
    return codePage == 0 ? QStringLiteral("text with letters beyond ASCII, and the workbook names no code page")
                         : QStringLiteral("text that is not in the workbook's code page %1").arg(codePage);
}

BiffCells::Cell TextCell(const QString &text)
{
    BiffCells::Cell cell;
    cell.kind = BiffCells::Cell::Text;
    cell.text = text;
    return cell;
}

// What the workbook globals say about the cells of its sheets.
struct Globals
{
    bool biff8 = false;
    quint16 codePage = 0;
    QHash<int, QString> formats;
    QVector<int> xfFormat;
    QVector<QString> shared;
    qint64 firstSheet = -1;

    BiffCells::Cell number(double value, int xf) const
    {
        if (std::isnan(value))
            return Unreadable(QStringLiteral("a number that is not a number (NaN)"));
        if (!std::isfinite(value))
            return Unreadable(QStringLiteral("an infinite number"));
        if (xf < 0 || xf >= xfFormat.size())
            return Unreadable(QStringLiteral("cell format %1, which the workbook does not hold").arg(xf));
        const int fmt = xfFormat.at(xf);
        std::optional<BiffCells::NumberKind> kind;
        const auto custom = formats.constFind(fmt);
        if (custom != formats.cend())
            kind = BiffCells::KindOfFormat(*custom);
        else
            kind = BiffCells::KindOfBuiltinFormat(fmt);
        if (!kind)
            return Unreadable(QStringLiteral("built-in number format %1, which shows a number differently in each "
                                             "language Excel is made for")
                                  .arg(fmt));
        BiffCells::Cell cell;
        cell.number = value;
        cell.numberKind = *kind;
        return cell;
    }

    // A cell text from offset `at` of the current record on (LABEL,
    // RSTRING): a BIFF8 string, or in BIFF5 a byte count and code-page text.
    BiffCells::Cell text(Records &r, qsizetype at) const
    {
        Cursor c(r, at);
        QString text;
        if (biff8)
            return c.unicode(2, text) ? TextCell(text) : Unreadable(QStringLiteral("text longer than its record"));
        quint16 count = 0;
        QByteArray bytes;
        if (!c.u16(count) || !c.bytes(count, bytes))
            return Unreadable(QStringLiteral("text longer than its record"));
        if (!CodePageText(bytes, codePage, text))
            return Unreadable(CodePageProblem(codePage));
        return TextCell(text);
    }
};

// The text result of a formula: a STRING record, going on in CONTINUE
// records. Each CONTINUE should start with an option byte (one or two bytes a
// character from there on); gnumeric writes none, and its characters keep the
// width of the first record. A text that fills the records exactly in one
// way only is the text; fitting both ways with different texts, or neither,
// it cannot be known.
std::optional<QString> ReadResultText(Records &r)
{
    const Records::Mark start = r.mark();
    QString asMarked, asGnumeric;
    Cursor marked(r, 0);
    const bool fitsMarked = marked.unicode(2, asMarked) && marked.atEnd();

    r.reset(start);
    Cursor plain(r, 0);
    quint16 count = 0;
    quint8 options = 0;
    QByteArray bytes;
    bool fitsGnumeric = plain.u16(count) && plain.u8(options) && (options & ~0x01) == 0
                        && plain.bytes(qint64(count) * ((options & 0x01) ? 2 : 1), bytes) && plain.atEnd();
    if (fitsGnumeric) {
        if (options & 0x01) {
            for (qsizetype i = 0; i < bytes.size(); i += 2)
                asGnumeric.append(QChar(U16(bytes, i)));
        } else {
            asGnumeric = QString::fromLatin1(bytes);
        }
    }
    while (r.nextContinue()) {
    }
    if (fitsMarked && fitsGnumeric && asMarked != asGnumeric)
        return std::nullopt;
    if (fitsMarked)
        return asMarked;
    if (fitsGnumeric)
        return asGnumeric;
    return std::nullopt;
}

bool ReadSharedStrings(Records &r, Globals &g)
{
    if (r.body.size() < 8)
        return false;
    const quint32 unique = U32(r.body, 4);
    Cursor c(r, 8);
    for (quint32 i = 0; i < unique; ++i) {
        QString text;
        if (!c.unicode(2, text))
            return false;
        g.shared.append(text);
    }
    return true;
}

bool ReadGlobals(Records &r, Globals &g, bool &dates1904)
{
    while (r.next()) {
        const QByteArrayView b = r.body;
        switch (r.id) {
        case kEof:
            return g.firstSheet >= 0;
        case kDateMode:
            if (b.size() >= 2)
                dates1904 = U16(b, 0) == 1;
            break;
        case kCodePage:
            if (b.size() >= 2)
                g.codePage = U16(b, 0);
            break;
        case kXf:
            if (b.size() < 4)
                return false;
            g.xfFormat.append(U16(b, 2));
            break;
        case kBoundSheet:
            // The first sheet that is a worksheet (not a chart or a macro
            // module).
            if (b.size() < 6)
                return false;
            if (g.firstSheet < 0 && quint8(b[5]) == 0)
                g.firstSheet = U32(b, 0);
            break;
        case kFormat: {
            if (b.size() < 3)
                return false;
            QString text;
            if (g.biff8) {
                Cursor c(r, 2);
                if (!c.unicode(2, text))
                    return false;
            } else {
                // One length byte, then text in the code page.
                const int n = quint8(b[2]);
                if (b.size() < 3 + n || !CodePageText(b.sliced(3, n), g.codePage, text))
                    return false;
            }
            g.formats.insert(U16(b, 0), text);
            break;
        }
        case kSst:
            if (!g.biff8 || !ReadSharedStrings(r, g))
                return false;
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace

std::optional<BiffCells::NumberKind> BiffCells::KindOfBuiltinFormat(int index)
{
    switch (index) {
    case 14: case 15: case 16: case 17:
        return NumberKind::Date;
    case 18: case 19: case 20: case 21: case 45: case 47:
        return NumberKind::Time;
    case 46:   // [h]:mm:ss
        return NumberKind::Elapsed;
    case 22:
        return NumberKind::DateTime;
    default:
        break;
    }
    // General, numbers, currencies, percentages, fractions, scientific and
    // text; the rest (23 to 36, 50 and up) are language-dependent, often
    // dates.
    if ((index >= 0 && index <= 13) || (index >= 37 && index <= 44) || index == 48 || index == 49)
        return NumberKind::General;
    return std::nullopt;
}

BiffCells::NumberKind BiffCells::KindOfFormat(const QString &format)
{
    // Only the first section (positive numbers) decides; quoted text, escaped
    // characters and bracketed colours or conditions show no date or time,
    // while [h], [m] and [s] are elapsed time: with one of them the format
    // counts time from zero and its hours do not wrap at a day, whatever
    // else it shows.
    bool date = false, time = false, month = false, elapsed = false;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i).toLower();
        if (quoted) {
            quoted = c != u'"';
            continue;
        }
        if (c == u'"') {
            quoted = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype end = format.indexOf(u']', i);
            if (end < 0)
                break;
            const QString inside = format.mid(i + 1, end - i - 1).toLower();
            if (!inside.isEmpty() && (inside.count(u'h') == inside.size() || inside.count(u's') == inside.size()
                                      || inside.count(u'm') == inside.size()))
                time = elapsed = true;
            i = end;
        } else if (c == u';') {
            break;
        } else if (c == u'y' || c == u'd') {
            date = true;
        } else if (c == u'h' || c == u's') {
            time = true;
        } else if (c == u'm') {
            month = true;
        }
    }
    if (elapsed)
        return NumberKind::Elapsed;
    // "m" next to hours or seconds is minutes; alone it is the month.
    if (month && !time)
        date = true;
    if (date && time)
        return NumberKind::DateTime;
    if (time)
        return NumberKind::Time;
    return date ? NumberKind::Date : NumberKind::General;
}

void BiffCells::clear()
{
    m_cells.clear();
    m_rows = 0;
    m_1904 = false;
}

bool BiffCells::readFile(const QString &path)
{
    clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxStream)
        return false;
    return readMemory(file.readAll());
}

bool BiffCells::readMemory(const QByteArray &bytes)
{
    clear();
    GsfInput *input = gsf_input_memory_new(reinterpret_cast<const guint8 *>(bytes.constData()), bytes.size(), FALSE);
    if (!input)
        return false;
    GError *error = nullptr;
    GsfInfile *ole = gsf_infile_msole_new(input, &error);
    g_object_unref(input);
    if (error)
        g_error_free(error);
    if (!ole)
        return false;
    QByteArray stream;
    bool found = false;
    // Excel 97 and later name the stream "Workbook", Excel 5 and 95 "Book";
    // some writers use other cases.
    for (const char *name : {"Workbook", "WORKBOOK", "workbook", "Book", "BOOK", "book"}) {
        GsfInput *child = gsf_infile_child_by_name(ole, name);
        if (!child)
            continue;
        const gsf_off_t size = gsf_input_size(child);
        if (size >= 0 && size <= kMaxStream) {
            stream.resize(qsizetype(size));
            found = size == 0 || gsf_input_read(child, size_t(size), reinterpret_cast<guint8 *>(stream.data()));
        }
        g_object_unref(child);
        break;
    }
    g_object_unref(ole);
    if (found && readStream(stream))
        return true;
    clear();
    return false;
}

void BiffCells::put(unsigned row, unsigned column, const Cell &cell)
{
    // Two values for one cell: which one the writer meant is unknown.
    const quint32 key = Key(row, column);
    const auto it = m_cells.find(key);
    if (it != m_cells.end())
        *it = Unreadable(QStringLiteral("the cell is given twice, with two values"));
    else
        m_cells.insert(key, cell);
    m_rows = qMax(m_rows, row + 1);
}

bool BiffCells::readStream(const QByteArray &stream)
{
    Records r(stream);
    if (!r.next() || r.id != kBof || r.body.size() < 4 || U16(r.body, 2) != kGlobalsBof)
        return false;
    const quint16 version = U16(r.body, 0);
    if (version != kBiff5 && version != kBiff8)
        return false;
    Globals g;
    g.biff8 = version == kBiff8;
    if (!ReadGlobals(r, g, m_1904))
        return false;
    if (!r.seek(g.firstSheet) || !r.next() || r.id != kBof || r.body.size() < 4 || U16(r.body, 0) != version
        || U16(r.body, 2) != kWorksheetBof)
        return false;

    // The sheet, up to its EOF; a chart embedded in it is a substream of its
    // own, skipped whole.
    int depth = 1;
    bool pending = false;   // a formula whose text result the next STRING holds
    unsigned pendingRow = 0, pendingColumn = 0;
    auto settlePending = [&] {
        if (pending)
            put(pendingRow, pendingColumn, Unreadable(QStringLiteral("a formula's text result, without the text")));
        pending = false;
    };
    while (depth > 0) {
        if (!r.next())
            return false;   // cut short: the sheet has no end
        const QByteArrayView b = r.body;
        if (r.id == kBof) {
            ++depth;
            continue;
        }
        if (r.id == kEof) {
            if (--depth == 0)
                settlePending();
            continue;
        }
        if (depth != 1)
            continue;
        switch (r.id) {
        case kFormula: {
            if (b.size() < 16)
                return false;
            settlePending();
            const unsigned row = U16(b, 0), column = U16(b, 2);
            if (quint8(b[12]) != 0xFF || quint8(b[13]) != 0xFF) {
                put(row, column, g.number(F64(b, 6), U16(b, 4)));
                break;
            }
            Cell cell;
            switch (quint8(b[6])) {
            case 0:
                pending = true;
                pendingRow = row;
                pendingColumn = column;
                continue;
            case 1:
                cell.kind = Cell::Boolean;
                cell.boolean = quint8(b[8]) != 0;
                break;
            case 2:
                cell.kind = Cell::Error;
                break;
            case 3:
                cell = TextCell(QString(""));
                break;
            default:
                cell = Unreadable(QStringLiteral("a formula result of unknown kind %1").arg(quint8(b[6])));
                break;
            }
            put(row, column, cell);
            break;
        }
        case kString: {
            if (!pending)
                break;
            pending = false;
            Cell cell;
            if (g.biff8) {
                const std::optional<QString> result = ReadResultText(r);
                cell = result ? TextCell(*result)
                              : Unreadable(QStringLiteral("a formula's text result that does not fit its records "
                                                          "in one way only"));
            } else {
                Cursor c(r, 0);
                // BIFF5: a byte count, then code-page text that goes on in
                // CONTINUE records past a record's 2,080 bytes.
                quint16 count = 0;
                QByteArray bytes;
                QString text;
                if (!c.u16(count) || !c.bytes(count, bytes))
                    cell = Unreadable(QStringLiteral("a formula's text result longer than its records"));
                else if (!CodePageText(bytes, g.codePage, text))
                    cell = Unreadable(CodePageProblem(g.codePage));
                else
                    cell = TextCell(text);
            }
            put(pendingRow, pendingColumn, cell);
            break;
        }
        case kNumber:
            if (b.size() < 14)
                return false;
            settlePending();
            put(U16(b, 0), U16(b, 2), g.number(F64(b, 6), U16(b, 4)));
            break;
        case kRk:
            if (b.size() < 10)
                return false;
            settlePending();
            put(U16(b, 0), U16(b, 2), g.number(RkNumber(U32(b, 6)), U16(b, 4)));
            break;
        case kMulRk: {
            // Row, first column, then format and RK value per cell, then the
            // last column.
            if (b.size() < 12 || (b.size() - 6) % 6 != 0)
                return false;
            settlePending();
            const unsigned row = U16(b, 0), first = U16(b, 2);
            const qsizetype count = (b.size() - 6) / 6;
            if (U16(b, b.size() - 2) != first + count - 1)
                return false;
            for (qsizetype i = 0; i < count; ++i)
                put(row, unsigned(first + i), g.number(RkNumber(U32(b, 6 + 6 * i)), U16(b, 4 + 6 * i)));
            break;
        }
        case kLabel:
        case kRString:
            if (b.size() < 8)
                return false;
            settlePending();
            put(U16(b, 0), U16(b, 2), g.text(r, 6));
            break;
        case kLabelSst: {
            if (b.size() < 10)
                return false;
            settlePending();
            const quint32 index = U32(b, 6);
            put(U16(b, 0), U16(b, 2),
                index < quint32(g.shared.size())
                    ? TextCell(g.shared.at(index))
                    : Unreadable(QStringLiteral("shared text %1, which the workbook does not hold").arg(index)));
            break;
        }
        case kBoolErr: {
            if (b.size() < 8)
                return false;
            settlePending();
            Cell cell;
            cell.kind = quint8(b[7]) ? Cell::Error : Cell::Boolean;
            cell.boolean = quint8(b[6]) != 0;
            // A boolean is 0 or 1; anything else is no value a writer meant.
            if (cell.kind == Cell::Boolean && quint8(b[6]) > 1)
                cell = Unreadable(QStringLiteral("a boolean of value %1, neither 0 nor 1").arg(quint8(b[6])));
            put(U16(b, 0), U16(b, 2), cell);
            break;
        }
        case kBlank:
        case kMulBlank:
            settlePending();
            break;
        default:
            break;
        }
    }
    return true;
}

const BiffCells::Cell *BiffCells::at(unsigned row, unsigned column) const
{
    if (row > 0xFFFF || column > 0xFFFF)
        return nullptr;
    const auto it = m_cells.constFind(Key(row, column));
    return it == m_cells.cend() ? nullptr : &*it;
}
