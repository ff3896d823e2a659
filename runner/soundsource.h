#pragma once
#include <QByteArray>
#include <algorithm>
#include <cstring>

// Where the bytes of a sound come from: held in memory, or a file read ahead
// on a thread of its own (soundfile.h). The decoder reads through this, so a
// long song never has to be held whole.
class SoundSource
{
public:
    virtual ~SoundSource() = default;
    // The source's length in bytes.
    virtual qint64 size() const = 0;
    // Copies up to `n` bytes from `offset`; fewer only at the end, after a
    // read failure, or when the bytes did not arrive in the time the source
    // allows (FileSource::waitUntil).
    virtual qint64 readAt(qint64 offset, char *dst, qint64 n) = 0;
    // Whether the bytes from `offset` on, `n` of them or up to the end, can be
    // read at once. The sound thread asks before it decodes, so it never
    // waits for a disk.
    virtual bool ready(qint64 offset, qint64 n) const = 0;
};

class MemorySource : public SoundSource
{
public:
    explicit MemorySource(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    qint64 size() const override { return m_bytes.size(); }
    qint64 readAt(qint64 offset, char *dst, qint64 n) override
    {
        if (offset < 0 || n <= 0 || offset >= m_bytes.size())
            return 0;
        const qint64 got = std::min<qint64>(n, m_bytes.size() - offset);
        std::memcpy(dst, m_bytes.constData() + offset, size_t(got));
        return got;
    }
    bool ready(qint64, qint64) const override { return true; }

private:
    QByteArray m_bytes;
};
