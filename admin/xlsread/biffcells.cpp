#include "biffcells.h"

#include <QFile>
#include <QStringDecoder>
#include <QVector>

#include <cstring>
#include <gsf/gsf.h>

namespace {

// A workbook stream larger than this is not a timetable; reading it would
// only tie up memory.
constexpr gsf_off_t kMaxStream = 256 * 1024 * 1024;

enum Record : quint16 {
    kFormula = 0x0006,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kXf = 0x00E0,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kFormat = 0x041E,
    kBof = 0x0809,
};

quint32 Key(unsigned row, unsigned column) { return (quint32(row) << 16) | (column & 0xFFFF); }

// The records of a stream, each checked to lie inside it.
class Records
{
public:
    explicit Records(const QByteArray &stream) : m_data(stream) {}

    bool seek(qint64 pos)
    {
        if (pos < 0 || pos > m_data.size())
            return false;
        m_pos = pos;
        return true;
    }

    // False at the end of the stream or at a record cut short.
    bool next()
    {
        if (m_pos + 4 > m_data.size())
            return false;
        id = u16(m_pos);
        const qint64 len = u16(m_pos + 2);
        if (m_pos + 4 + len > m_data.size())
            return false;
        body = QByteArrayView(m_data).sliced(m_pos + 4, len);
        m_pos += 4 + len;
        return true;
    }

    // The next record, only if it is a CONTINUE; the position stays
    // otherwise.
    bool nextContinue()
    {
        const qint64 save = m_pos;
        if (next() && id == kContinue)
            return true;
        m_pos = save;
        return false;
    }

    quint16 id = 0;
    QByteArrayView body;

private:
    quint16 u16(qint64 at) const
    {
        return quint16(quint8(m_data[at]) | (quint8(m_data[at + 1]) << 8));
    }

    const QByteArray &m_data;
    qint64 m_pos = 0;
};

quint16 U16(QByteArrayView b, qsizetype at) { return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8)); }

quint32 U32(QByteArrayView b, qsizetype at) { return quint32(U16(b, at)) | (quint32(U16(b, at + 2)) << 16); }

double F64(QByteArrayView b, qsizetype at)
{
    quint64 bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | quint8(b[at + i]);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Text in the workbook's 8-bit code page (BIFF5 strings).
QString CodePageText(QByteArrayView bytes, quint16 codePage)
{
    if (codePage == 65001)
        return QString::fromUtf8(bytes);
    if (codePage != 0 && codePage != 1200 && codePage != 367 && codePage != 32768) {
        QStringDecoder decoder(QByteArray("windows-") + QByteArray::number(codePage));
        if (decoder.isValid()) {
            QString text = decoder(bytes);
            if (!decoder.hasError())
                return text;
        }
    }
    return QString::fromLatin1(bytes);
}

// Appends up to `count` characters of a BIFF8 string body that starts with
// its option byte; returns the number of characters read.
int AppendUnicode(QString &out, QByteArrayView part, int count)
{
    if (part.isEmpty())
        return 0;
    const bool wide = quint8(part[0]) & 0x01;
    const QByteArrayView chars = part.sliced(1);
    const int have = int(wide ? chars.size() / 2 : chars.size());
    const int n = qMin(count, have);
    for (int i = 0; i < n; ++i)
        out.append(wide ? QChar(U16(chars, 2 * i)) : QChar(quint8(chars[i])));
    return n;
}

} // namespace

BiffCells::NumberKind BiffCells::KindOfBuiltinFormat(int index)
{
    switch (index) {
    case 14: case 15: case 16: case 17:
        return NumberKind::Date;
    case 18: case 19: case 20: case 21: case 45: case 46: case 47:
        return NumberKind::Time;
    case 22:
        return NumberKind::DateTime;
    default:
        return NumberKind::General;
    }
}

BiffCells::NumberKind BiffCells::KindOfFormat(const QString &format)
{
    // Only the first section (positive numbers) decides; quoted text, escaped
    // characters and bracketed colours or conditions show no date or time,
    // while [h], [m] and [s] are elapsed time.
    bool date = false, time = false, month = false;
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
                time = true;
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
    // "m" next to hours or seconds is minutes; alone it is the month.
    if (month && !time)
        date = true;
    if (date && time)
        return NumberKind::DateTime;
    if (time)
        return NumberKind::Time;
    return date ? NumberKind::Date : NumberKind::General;
}

bool BiffCells::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxStream)
        return false;
    return readMemory(file.readAll());
}

bool BiffCells::readMemory(const QByteArray &bytes)
{
    m_cells.clear();
    m_1904 = false;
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
    return found && readStream(stream);
}

bool BiffCells::readStream(const QByteArray &stream)
{
    Records r(stream);
    if (!r.next() || r.id != kBof || r.body.size() < 2)
        return false;
    const bool biff8 = U16(r.body, 0) == 0x0600;

    // The workbook globals: number formats, cell formats, the date system and
    // where the first sheet begins.
    QHash<int, QString> formats;
    QVector<int> xfFormat;
    quint16 codePage = 1252;
    qint64 firstSheet = -1;
    bool ended = false;
    while (r.next()) {
        const QByteArrayView b = r.body;
        switch (r.id) {
        case kEof:
            ended = true;
            break;
        case kDateMode:
            if (b.size() >= 2)
                m_1904 = U16(b, 0) == 1;
            break;
        case kCodePage:
            if (b.size() >= 2)
                codePage = U16(b, 0);
            break;
        case kXf:
            if (b.size() >= 4)
                xfFormat.append(U16(b, 2));
            break;
        case kBoundSheet:
            if (firstSheet < 0 && b.size() >= 4)
                firstSheet = U32(b, 0);
            break;
        case kFormat:
            if (biff8 && b.size() >= 5) {
                QString text;
                AppendUnicode(text, b.sliced(4), U16(b, 2));
                formats.insert(U16(b, 0), text);
            } else if (!biff8 && b.size() >= 3) {
                const int n = qMin<int>(quint8(b[2]), int(b.size()) - 3);
                formats.insert(U16(b, 0), CodePageText(b.sliced(3, n), codePage));
            }
            break;
        default:
            break;
        }
        if (ended)
            break;
    }
    if (!ended || firstSheet < 0 || !r.seek(firstSheet) || !r.next() || r.id != kBof)
        return false;

    auto kindOfXf = [&](int xf) {
        if (xf < 0 || xf >= xfFormat.size())
            return NumberKind::General;
        const int fmt = xfFormat.at(xf);
        const auto custom = formats.constFind(fmt);
        return custom != formats.cend() ? KindOfFormat(*custom) : KindOfBuiltinFormat(fmt);
    };

    // The first sheet, up to its EOF; a chart embedded in it is a substream
    // of its own, skipped whole.
    int depth = 1;
    qint64 pendingText = -1;   // the cell whose text result the next STRING holds
    while (depth > 0 && r.next()) {
        const QByteArrayView b = r.body;
        if (r.id == kBof) {
            ++depth;
            continue;
        }
        if (r.id == kEof) {
            --depth;
            continue;
        }
        if (depth != 1)
            continue;
        if (r.id == kFormula && b.size() >= 14) {
            pendingText = -1;
            Cell cell;
            const quint32 key = Key(U16(b, 0), U16(b, 2));
            if (quint8(b[12]) == 0xFF && quint8(b[13]) == 0xFF) {
                switch (quint8(b[6])) {
                case 0:
                    pendingText = key;
                    continue;
                case 1:
                    cell.kind = Cell::Boolean;
                    cell.boolean = quint8(b[8]) != 0;
                    break;
                case 2:
                    cell.kind = Cell::Error;
                    break;
                case 3:
                    cell.kind = Cell::Text;
                    break;
                default:
                    cell.kind = Cell::Error;
                    break;
                }
            } else {
                cell.number = F64(b, 6);
                cell.numberKind = kindOfXf(U16(b, 4));
            }
            m_cells.insert(key, cell);
        } else if (r.id == kString && pendingText >= 0) {
            Cell cell;
            cell.kind = Cell::Text;
            if (biff8 && b.size() >= 3) {
                const int count = U16(b, 0);
                int got = AppendUnicode(cell.text, b.sliced(2), count);
                // A long text goes on in CONTINUE records, each with an option
                // byte of its own.
                while (got < count && r.nextContinue()) {
                    const int more = AppendUnicode(cell.text, r.body, count - got);
                    if (more == 0)
                        break;
                    got += more;
                }
            } else if (!biff8 && b.size() >= 2) {
                const int n = qMin<int>(U16(b, 0), int(b.size()) - 2);
                cell.text = CodePageText(b.sliced(2, n), codePage);
            }
            m_cells.insert(quint32(pendingText), cell);
            pendingText = -1;
        } else if (r.id == kBoolErr && b.size() >= 8) {
            Cell cell;
            cell.kind = quint8(b[7]) ? Cell::Error : Cell::Boolean;
            cell.boolean = quint8(b[6]) != 0;
            m_cells.insert(Key(U16(b, 0), U16(b, 2)), cell);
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
