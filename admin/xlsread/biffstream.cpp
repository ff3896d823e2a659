/*
 * Provides the low-level readers for BIFF workbook streams: little-endian field readers on raw
 * byte views, RK number decoding, and a Records walker over the stream's records, each a 16-bit id
 * and a 16-bit length followed by the body. A Cursor reads fields from the current record body and
 * moves the shared Records into the following CONTINUE records when its part runs out, so reading
 * through a Cursor also advances the Records it was built on. CodePageText turns 8-bit text into a
 * QString, with Qt for ASCII and UTF-8 and with iconv for the other code pages.
 */
#include "biffstream.h"

#include <QStringDecoder>

#include <cstring>
#include <iconv.h>

namespace Biff {

// These readers do no bounds checks: callers must check the body size first. The byte at `at` is
// the low byte.
quint16 U16(QByteArrayView b, qsizetype at) { return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8)); }

quint32 U32(QByteArrayView b, qsizetype at) { return quint32(U16(b, at)) | (quint32(U16(b, at + 2)) << 16); }

// The eight bytes are assembled from the highest one down into a little-endian value, then their
// bits are copied into a double; for example, 00 00 00 00 00 00 F0 3F gives 1.0.
double F64(QByteArrayView b, qsizetype at)
{
    quint64 bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | quint8(b[at + i]);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Bit 1 chooses integer or float, and bit 0 divides the result by 100. For example, 0x0000000A
// gives 10>>2 = 2.0, and 0x0000000B gives 2/100 = 0.02.
double RkNumber(quint32 rk)
{
    double value;
    // The shift on qint32 is arithmetic, so the sign is kept: 0xFFFFFFFE gives -2>>2 = -1.
    if (rk & 0x02) {
        // A 30-bit signed integer.
        value = double(qint32(rk) >> 2);
    } else {
        // The high 30 bits of an IEEE double, the rest zero.
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100.0 : value;
}

bool Records::seek(qint64 pos)
{
    // The position may equal the size; a next() from there then fails.
    if (pos < 0 || pos > m_data.size())
        return false;
    m_pos = pos;
    return true;
}

// On a short header or an overlong body, the position and body stay unchanged. The body is a view
// into m_data and lives only as long as that data.
bool Records::next()
{
    if (m_pos + 4 > m_data.size())
        return false;
    id = U16(m_data, m_pos);
    const qint64 len = U16(m_data, m_pos + 2);
    if (m_pos + 4 + len > m_data.size())
        return false;
    body = QByteArrayView(m_data).sliced(m_pos + 4, len);
    m_pos += 4 + len;
    return true;
}

// Moves on only when the next record is CONTINUE; otherwise it restores position, id and body, so
// the caller's record stays current.
bool Records::nextContinue()
{
    const qint64 save = m_pos;
    const quint16 saveId = id;
    const QByteArrayView saveBody = body;
    if (next() && id == kContinue)
        return true;
    m_pos = save;
    id = saveId;
    body = saveBody;
    return false;
}

// Peeks at the next record's id without moving.
bool Records::continues() const { return m_pos + 4 <= m_data.size() && U16(m_data, m_pos) == kContinue; }

// Returns to a mark, so the same record can be parsed a second way.
void Records::reset(const Mark &m)
{
    m_pos = m.pos;
    id = m.id;
    body = m.body;
}

// An offset past the body is clamped to its end, so the first read goes straight into a CONTINUE
// record.
Cursor::Cursor(Records &records, qsizetype offset)
    : m_records(records), m_part(records.body), m_pos(qMin(offset, records.body.size()))
{
}

bool Cursor::more()
{
    if (!m_records.nextContinue())
        return false;
    m_part = m_records.body;
    m_pos = 0;
    return true;
}

bool Cursor::skip(qint64 count)
{
    while (count > 0) {
        if (m_pos == m_part.size() && !more())
            return false;
        const qint64 n = qMin<qint64>(count, m_part.size() - m_pos);
        m_pos += n;
        count -= n;
    }
    return true;
}

bool Cursor::u8(quint8 &out)
{
    if (m_pos == m_part.size() && !more())
        return false;
    out = quint8(m_part[m_pos++]);
    return true;
}

bool Cursor::u16(quint16 &out)
{
    quint8 lo, hi;
    if (!u8(lo) || !u8(hi))
        return false;
    out = quint16(lo | (hi << 8));
    return true;
}

bool Cursor::u32(quint32 &out)
{
    quint16 lo, hi;
    if (!u16(lo) || !u16(hi))
        return false;
    out = quint32(lo) | (quint32(hi) << 16);
    return true;
}

// The output is cleared first; on failure it holds only the bytes read so far.
bool Cursor::bytes(qint64 count, QByteArray &out)
{
    out.clear();
    while (count > 0) {
        if (m_pos == m_part.size() && !more())
            return false;
        const qint64 n = qMin<qint64>(count, m_part.size() - m_pos);
        out.append(m_part.sliced(m_pos, n));
        m_pos += n;
        count -= n;
    }
    return true;
}

// The count is in characters. Option bit 0x08 adds a 16-bit rich-text run count, and bit 0x04 adds
// a 32-bit phonetic size; both blocks follow the characters. Bit 0x01 means two bytes per
// character; for example, count 3 with 0x01 reads 6 bytes.
bool Cursor::unicode(int countBytes, QString &out)
{
    out.clear();
    quint16 count = 0;
    quint8 options = 0;
    if (countBytes == 1) {
        quint8 c8;
        if (!u8(c8))
            return false;
        count = c8;
    } else if (!u16(count)) {
        return false;
    }
    if (!u8(options))
        return false;
    quint16 runs = 0;
    quint32 phonetic = 0;
    if ((options & 0x08) && !u16(runs))
        return false;
    if ((options & 0x04) && !u32(phonetic))
        return false;
    bool wide = options & 0x01;
    out.reserve(count);
    int got = 0;
    while (got < count) {
        // Each CONTINUE that carries further characters starts with its own option byte, which can
        // change the width.
        if (m_pos == m_part.size()) {
            if (!more() || !u8(options))
                return false;
            wide = options & 0x01;
        }
        const qsizetype left = m_part.size() - m_pos;
        if (wide) {
            // A two-byte character is never split between records.
            if (left < 2)
                return false;
            const int n = int(qMin<qsizetype>(count - got, left / 2));
            for (int i = 0; i < n; ++i)
                out.append(QChar(U16(m_part, m_pos + 2 * i)));
            m_pos += 2 * n;
            got += n;
        } else {
            const int n = int(qMin<qsizetype>(count - got, left));
            for (int i = 0; i < n; ++i)
                out.append(QChar(quint8(m_part[m_pos + i])));
            m_pos += n;
            got += n;
        }
    }
    // Run entries take 4 bytes each, so 2 runs skip 8 bytes, and the phonetic block is skipped by
    // its byte size.
    return skip(qint64(runs) * 4) && skip(phonetic);
}

namespace {

// Other code pages map to "CP" plus their number; for example, 1252 gives "CP1252".
QByteArray IconvName(quint16 codePage)
{
    switch (codePage) {
    case 367:
        return "ASCII";
    case 10000:
    case 32768:
        return "MACINTOSH";
    case 32769:
        return "CP1252";
    case 1200:
    case 21010:
        // UTF-16 is no 8-bit code page.
        return {};
    default:
        return "CP" + QByteArray::number(codePage);
    }
}

} // namespace

bool CodePageText(QByteArrayView bytes, quint16 codePage, QString &out)
{
    bool ascii = true;
    for (char c : bytes)
        ascii = ascii && quint8(c) < 0x80;
    // Pure ASCII decodes the same way in every code page, so it succeeds even when the code page
    // is 0.
    if (ascii) {
        out = QString::fromLatin1(bytes);
        return true;
    }
    if (codePage == 65001) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        out = utf8(bytes);
        return !utf8.hasError();
    }
    const QByteArray name = IconvName(codePage);
    if (codePage == 0 || name.isEmpty())
        return false;
    iconv_t cd = iconv_open("UTF-8", name.constData());
    if (cd == iconv_t(-1))
        return false;
    // The bytes are copied because iconv takes a non-const input pointer.
    QByteArray in(bytes.data(), bytes.size());
    // No 8-bit code page needs more than four UTF-8 bytes a byte.
    QByteArray converted(in.size() * 4, Qt::Uninitialized);
    char *inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char *outPtr = converted.data();
    size_t outLeft = size_t(converted.size());
    const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // The conversion counts only when all input was consumed and the final call with no input,
    // which flushes any shift state, also succeeds.
    const bool whole = done != size_t(-1) && inLeft == 0 && iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != size_t(-1);
    iconv_close(cd);
    if (!whole)
        return false;
    // outLeft is the unused tail of the buffer, so it is cut off.
    converted.truncate(converted.size() - qsizetype(outLeft));
    QStringDecoder utf8(QStringDecoder::Utf8);
    out = utf8(converted);
    return !utf8.hasError();
}

} // namespace Biff
