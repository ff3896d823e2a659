/*
 * Turns timetable rows into a line-based byte stream and reads that stream back as it arrives.
 * Header, Row and End build the writer's lines. Decoder keeps the fed bytes in one buffer, and
 * take() parses from m_pos, returning NeedMore without consuming anything while an item is
 * incomplete. The magic line must come first, then the rows line, then row lines until "end". Any
 * malformed byte stops the decoder for good.
 */
#include "xlsprotocol.h"

#include <QString>

namespace {

const QByteArray kMagic = QByteArrayLiteral("VELMOR-XLS 1");
// No cell of a timetable comes near this; a longer one is a broken stream.
constexpr qsizetype kMaxCellBytes = 1 << 20;

// The length counts UTF-8 bytes, so spaces and line breaks in the text need no escaping: "Senin"
// becomes " s5:Senin".
void AppendCell(QByteArray &line, const QVariant &v)
{
    line += ' ';
    if (!v.isValid()) {
        line += '-';
        return;
    }
    const QByteArray text = v.toString().toUtf8();
    line += 's' + QByteArray::number(text.size()) + ':' + text;
}

// Reads a decimal number of at most 10 digits at pos; -1 when there is none.
qint64 Number(const QByteArray &b, qsizetype &pos)
{
    // Ten digits keep n far inside qint64. An eleventh digit is left at pos for the caller's next
    // check to reject.
    qint64 n = 0;
    const qsizetype start = pos;
    while (pos < b.size() && b[pos] >= '0' && b[pos] <= '9' && pos - start < 10)
        n = n * 10 + (b[pos++] - '0');
    return pos == start ? -1 : n;
}

} // namespace

bool TimetableSheetRow::isBlank() const
{
    for (const QVariant *v : {&kategori, &hari, &jam, &jambunyi})
        if (v->isValid() && !v->toString().trimmed().isEmpty())
            return false;
    return true;
}

namespace SheetStream {

QByteArray Header(unsigned rows) { return kMagic + "\nrows " + QByteArray::number(rows) + '\n'; }

QByteArray Row(unsigned row, const TimetableSheetRow &cells)
{
    QByteArray line = "row " + QByteArray::number(row);
    for (const QVariant *v : {&cells.kategori, &cells.hari, &cells.jam, &cells.jambunyi})
        AppendCell(line, *v);
    return line + '\n';
}

QByteArray End() { return QByteArrayLiteral("end\n"); }

Decoder::Item Decoder::fail()
{
    // Dropping the buffer frees what was fed; m_done makes every later take() return Bad.
    m_done = true;
    m_buffer.clear();
    m_pos = 0;
    return Bad;
}

Decoder::Item Decoder::take(unsigned &rows, unsigned &rowNumber, TimetableSheetRow &cells)
{
    if (m_done)
        return Bad;
    // Whole lines only; a cell's text may itself hold a line break, so a row
    // is parsed by its lengths and only then known to be complete.
    const QByteArray &b = m_buffer;
    qsizetype pos = m_pos;
    auto needMore = [&] {
        // The consumed prefix is removed only once it passes half the buffer, so compaction cost
        // stays spread over many items.
        if (m_pos > 0 && m_pos > b.size() / 2) {
            m_buffer.remove(0, m_pos);
            m_pos = 0;
        }
        return NeedMore;
    };
    if (!m_sawMagic) {
        const qsizetype nl = b.indexOf('\n', pos);
        // A longer unterminated line can never equal the magic, so it fails instead of buffering
        // without end.
        if (nl < 0)
            return b.size() - pos > kMagic.size() ? fail() : needMore();
        if (b.mid(pos, nl - pos) != kMagic)
            return fail();
        m_sawMagic = true;
        pos = m_pos = nl + 1;
    }
    const qsizetype nl = b.indexOf('\n', pos);
    if (!m_sawRows) {
        if (nl < 0)
            return b.size() - pos > 20 ? fail() : needMore();
        const QByteArray line = b.mid(pos, nl - pos);
        if (!line.startsWith("rows "))
            return fail();
        qsizetype at = 5;
        const qint64 n = Number(line, at);
        if (n < 0 || at != line.size() || n > 0xFFFFFFFFLL)
            return fail();
        rows = unsigned(n);
        m_sawRows = true;
        m_pos = nl + 1;
        return Rows;
    }
    if (b.size() - pos < 4)
        return needMore();
    if (b.mid(pos, 4) == "end\n") {
        m_done = true;
        return End;
    }
    if (b.mid(pos, 4) != "row ")
        return fail();
    pos += 4;
    const qint64 r = Number(b, pos);
    // Digits that reach the buffer's end may go on in the next chunk.
    if (pos >= b.size())
        return needMore();
    if (r < 0)
        return fail();
    TimetableSheetRow out;
    for (QVariant *v : {&out.kategori, &out.hari, &out.jam, &out.jambunyi}) {
        if (pos + 2 > b.size())
            return needMore();
        if (b[pos] != ' ')
            return fail();
        ++pos;
        if (b[pos] == '-') {
            ++pos;
            *v = QVariant();
            continue;
        }
        if (b[pos] != 's')
            return fail();
        ++pos;
        const qint64 len = Number(b, pos);
        if (pos >= b.size())
            return needMore();
        // The 1 MiB bound is checked before waiting for the text, so a huge length fails at once
        // rather than buffering.
        if (len < 0 || len > kMaxCellBytes || b[pos] != ':')
            return fail();
        ++pos;
        if (pos + len > b.size())
            return needMore();
        *v = QString::fromUtf8(b.constData() + pos, len);
        pos += len;
    }
    if (pos >= b.size())
        return needMore();
    if (b[pos] != '\n')
        return fail();
    // m_pos moves only after the whole row has parsed, so a NeedMore midway restarts the row from
    // its beginning.
    m_pos = pos + 1;
    rowNumber = unsigned(r);
    cells = out;
    return Row;
}

} // namespace SheetStream
