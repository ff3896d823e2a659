#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The record layer of a BIFF5/BIFF8 workbook stream: records checked to lie
// inside the stream, and values read across the CONTINUE records that carry
// whatever does not fit into one record.
namespace Biff {

enum Record : quint16 {
    kFormula = 0x0006,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kMulBlank = 0x00BE,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kBlank = 0x0201,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kFormat = 0x041E,
    kBof = 0x0809,
};

quint16 U16(QByteArrayView b, qsizetype at);
quint32 U32(QByteArrayView b, qsizetype at);
double F64(QByteArrayView b, qsizetype at);
// The number an RK value stands for.
double RkNumber(quint32 rk);

class Records
{
public:
    explicit Records(const QByteArray &stream) : m_data(stream) {}

    bool seek(qint64 pos);
    // False at the end of the stream or at a record cut short.
    bool next();
    // The next record, only if it is a CONTINUE; the position stays
    // otherwise.
    bool nextContinue();
    // Whether a CONTINUE record comes next.
    bool continues() const;

    // Where the walk stands, to read a record again another way.
    struct Mark
    {
        qint64 pos;
        quint16 id;
        QByteArrayView body;
    };
    Mark mark() const { return {m_pos, id, body}; }
    void reset(const Mark &m);

    quint16 id = 0;
    QByteArrayView body;

private:
    const QByteArray &m_data;
    qint64 m_pos = 0;
};

// Reads one record's body and, when it runs out, the CONTINUE records after
// it. Every read is false when the data ends first.
class Cursor
{
public:
    // Starts at `offset` in the body of the record `records` stands on.
    Cursor(Records &records, qsizetype offset);

    bool skip(qint64 count);
    bool u8(quint8 &out);
    bool u16(quint16 &out);
    bool u32(quint32 &out);
    // `count` bytes, across CONTINUE records as they are (BIFF5 text).
    bool bytes(qint64 count, QByteArray &out);
    // A BIFF8 string: its character count (`countBytes` 1 or 2), option
    // byte, rich-text and phonetic sizes, characters and then those runs,
    // which are skipped. Where the characters go on in a CONTINUE record,
    // it starts with an option byte of its own: the characters may change
    // between one and two bytes there.
    bool unicode(int countBytes, QString &out);
    // Whether the record and its CONTINUE records have all been read.
    bool atEnd() const { return m_pos == m_part.size() && !m_records.continues(); }

private:
    bool more();

    Records &m_records;
    QByteArrayView m_part;
    qsizetype m_pos;
};

// Text in a BIFF5 workbook's 8-bit code page, from its CODEPAGE record
// (0 when there is none). False when the code page is not known here or the
// bytes are not text in it: a guessed code page would stage other letters.
// Without a code page only ASCII is certain.
bool CodePageText(QByteArrayView bytes, quint16 codePage, QString &out);

} // namespace Biff
