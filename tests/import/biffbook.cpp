/*
 * Builds a legacy binary spreadsheet workbook in memory and wraps it in a compound file, so a test
 * can write cells no ordinary program would. Number formats, cell formats and worksheet records go
 * into three separate lists in the order callers add them. stream() lays those lists out in a
 * fixed order: the globals first, then one sheet entry whose byte offset is computed from the
 * globals' size, then the worksheet. file() and save() hand that stream to libgsf, which stores it
 * under the stream name the version expects.
 */
#include "biffbook.h"

#include <QFile>

#include <cstring>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf.h>

namespace {

// Each record is a 16-bit id, a 16-bit body length, then the body. For example, an empty body
// gives four bytes: the id, low byte first, then two zero bytes.
QByteArray Record(quint16 id, const QByteArray &body)
{
    return BiffBook::U16(id) + BiffBook::U16(int(body.size())) + body;
}

QByteArray Bof(int version, int type)
{
    // Both BIFF8 and BIFF5 take the same first four fields; only BIFF8 appends the two extra
    // 32-bit fields.
    QByteArray body = BiffBook::U16(version == 8 ? 0x0600 : 0x0500) + BiffBook::U16(type) + BiffBook::U16(0x0DBB)
                      + BiffBook::U16(1996);
    if (version == 8)
        body += BiffBook::U32(0) + BiffBook::U32(0x0600);
    return Record(0x0809, body);
}

} // namespace

// Cell format 0 (format 0, General) is added at once, so the first addXf() a caller makes returns
// 1, and the text cells can always use index 0.
BiffBook::BiffBook(int version) : m_version(version) { addXf(0); }

// Low byte first, keeping only the low 16 bits; 0x0809 becomes the bytes 09 08.
QByteArray BiffBook::U16(int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); }

QByteArray BiffBook::U32(quint32 v) { return U16(int(v & 0xFFFF)) + U16(int(v >> 16)); }

// The double's bits are split by shifts rather than copied as memory, so the output is
// little-endian whatever the host's byte order.
QByteArray BiffBook::F64(double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    return U32(quint32(bits)) + U32(quint32(bits >> 32));
}

QByteArray BiffBook::CellHead(int row, int column, int xf) { return U16(row) + U16(column) + U16(xf); }

void BiffBook::setCodePage(quint16 codePage) { m_codePage = codePage; }

QByteArray BiffBook::shortText(const QString &text) const
{
    // BIFF8: a character count, an option byte (one or two bytes a
    // character), the characters; BIFF5: a byte count and the bytes.
    if (m_version == 5)
        return U16(int(text.size())) + text.toLatin1();
    // One character above 0xFF makes the whole string two bytes a character; "Jam" gives 03 00 00
    // followed by 'J' 'a' 'm'. The count is in UTF-16 units, so a lone surrogate counts as one
    // character.
    bool wide = false;
    for (QChar c : text)
        wide = wide || c.unicode() > 0xFF;
    QByteArray out = U16(int(text.size())) + char(wide ? 1 : 0);
    for (QChar c : text)
        out += wide ? U16(c.unicode()) : QByteArray(1, char(c.unicode()));
    return out;
}

int BiffBook::addFormat(const QString &format)
{
    // Custom format numbers start at 164 and grow by one per call: 164, then 165, and so on.
    const int index = m_nextFormat++;
    const QByteArray text = m_version == 5 ? QByteArray(1, char(format.size())) + format.toLatin1()
                                           : shortText(format);
    m_formats << Record(0x041E, U16(index) + text);
    return index;
}

int BiffBook::addXf(int format)
{
    // Font, format, then protection, alignment and borders, all zero.
    const int size = m_version == 8 ? 20 : 16;
    // The body is font 0, the format number, then zero padding, so it totals 20 bytes in BIFF8 and
    // 16 in BIFF5.
    m_xfs << Record(0x00E0, U16(0) + U16(format) + QByteArray(size - 4, '\0'));
    return int(m_xfs.size()) - 1;
}

void BiffBook::text(int row, int column, const QString &text)
{
    record(0x0204, CellHead(row, column, 0) + shortText(text));
}

void BiffBook::textBytes(int row, int column, const QByteArray &bytes)
{
    // The bytes are written unchanged in the BIFF5 layout: a byte count, then the bytes, with no
    // option byte and no conversion.
    record(0x0204, CellHead(row, column, 0) + U16(int(bytes.size())) + bytes);
}

void BiffBook::number(int row, int column, double value, int xf)
{
    record(0x0203, CellHead(row, column, xf) + F64(value));
}

// Records are appended in call order, so writing the same cell twice leaves two records for it.
void BiffBook::record(quint16 id, const QByteArray &body) { m_cells += Record(id, body); }

QByteArray BiffBook::stream() const
{
    QByteArray globals = Bof(m_version, 0x0005);
    // The code page is read here, not when it is set, so setting it while cells are being written
    // still puts it into the globals.
    if (m_codePage != 0)
        globals += Record(0x0042, U16(m_codePage));
    for (const QByteArray &f : m_formats)
        globals += f;
    for (const QByteArray &xf : m_xfs)
        globals += xf;
    const QByteArray name = m_version == 5 ? QByteArray("\x06Jadwal", 7) : QByteArray("\x06\x00Jadwal", 8);
    // The sheet's offset is the size of the globals: this record, with its
    // four-byte offset, and the EOF after it.
    const qsizetype sheetAt = globals.size() + 4 + 6 + name.size() + 4;
    globals += Record(0x0085, U32(quint32(sheetAt)) + char(0) + char(0) + name);
    globals += Record(0x000A, {});
    return globals + Bof(m_version, 0x0010) + m_cells + Record(0x000A, {});
}

QByteArray BiffBook::file() const { return InCompoundFile(stream(), m_version); }

QByteArray BiffBook::InCompoundFile(const QByteArray &bytes, int version)
{
    // The static's initializer runs once per process, so libgsf is initialised on the first call
    // only.
    static const bool once = [] {
        gsf_init();
        return true;
    }();
    (void)once;
    GsfOutput *memory = gsf_output_memory_new();
    GsfOutfile *ole = gsf_outfile_msole_new(memory);
    // Excel 5/95 named the stream "Book", later versions "Workbook".
    GsfOutput *child = gsf_outfile_new_child(ole, version == 5 ? "Book" : "Workbook", FALSE);
    gsf_output_write(child, size_t(bytes.size()), reinterpret_cast<const guint8 *>(bytes.constData()));
    // The child must be closed before the outfile, and the outfile closed before the memory buffer
    // is read. Closing the outfile is what writes the compound file into that buffer.
    gsf_output_close(child);
    g_object_unref(child);
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    // QByteArray copies the buffer's bytes, so the memory output can be released right after.
    const QByteArray out(reinterpret_cast<const char *>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory))),
                         qsizetype(gsf_output_size(memory)));
    g_object_unref(memory);
    return out;
}

bool BiffBook::save(const QString &path) const
{
    const QByteArray bytes = file();
    QFile f(path);
    // This returns false if the file cannot be opened or if fewer bytes are written than the
    // workbook holds.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
