/*
 * Reads a file on a detached thread of its own into 256 KiB blocks kept in one Shared record that
 * both the thread and the FileSource hold, so it outlives whichever ends first. Readers (readAt,
 * waitReady) move the consumer position and may name a wanted block; the thread reads that block
 * first, otherwise the first missing block inside the read-ahead window, and both sides wake each
 * other through one condition variable under one mutex. The destructor sets closed, and the thread
 * stops at its next wait. abandon counts a thread whose read may hang in a per-name global tally
 * until that thread ends.
 */
#include "soundfile.h"

#include <QFile>

#include <algorithm>

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Guards the tally below. It is always taken after a Shared mutex (in abandon and at the thread's
// end), never before one, so the two locks cannot deadlock.
std::mutex g_hangingMutex;
// Keyed by the encoded name, as start and hangingReads both encode it; an entry is erased when it
// reaches zero.
std::map<QByteArray, int> g_hanging;   // file name -> reads given up, still running

} // namespace

struct FileSource::Shared
{
    QString path;
    QByteArray name;
    ReadHook hook;

    mutable std::mutex mutex;
    std::condition_variable changed;

    // Leaves Opening once, for Open or Failed; waitOpen waits only for that change.
    enum class State { Opening, Open, Failed } state = State::Opening;
    int err = 0;
    QString why;
    qint64 size = 0;

    struct Block
    {
        QByteArray bytes;
        // A kept block is never evicted. It is set when the block is stored or read while keep is
        // on.
        bool kept = false;
    };
    std::map<qint64, Block> blocks;   // by block number
    // readAt clears it only once its block is present, so after a timeout the thread still fetches
    // it first.
    qint64 wanted = -1;               // a block a reader waits for
    qint64 consumer = 0;              // where the last read began: read ahead of it
    bool endOfReads = false;          // a read failed or the file ended early
    bool keep = false;
    // Left at min(), readAt's wait_until is already past and only checks once: a missing block
    // ends the read at once and sets timedOut.
    Clock::time_point waitUntil = Clock::time_point::min();
    bool timedOut = false;
    bool closed = false;     // nobody reads any more
    bool abandoned = false;
    bool finished = false;   // the thread has ended

    // Rounds up. For example, 614400 bytes gives (614400 + 262143) / 262144 = 3 blocks, the last
    // holding 90112 bytes.
    qint64 blockCount() const { return (size + kBlockBytes - 1) / kBlockBytes; }

    bool has(qint64 block) const { return blocks.count(block) != 0; }

    // Once reads have ended nothing more will come, so every range counts as arrived.
    bool arrived(qint64 offset, qint64 n) const
    {
        if (endOfReads)
            return true;
        // The range is clamped to the size. Offset 300000 with n 100000 ends at 400000 and needs
        // only block 1, since block 2 starts at 524288.
        const qint64 end = std::min(size, offset + n);
        for (qint64 b = std::max<qint64>(offset, 0) / kBlockBytes; b * kBlockBytes < end; ++b)
            if (!has(b))
                return false;
        return true;
    }

    // The block to read next: the one a reader waits for, otherwise the
    // first missing one ahead of the reader; -1 when the window is full.
    qint64 next() const
    {
        if (wanted >= 0 && !has(wanted))
            return wanted;
        const qint64 first = consumer / kBlockBytes;
        // The window runs from the consumer's block through the block holding consumer + 16 MiB,
        // capped at the file's blocks. With consumer 0 that is blocks 0 to 64.
        const qint64 last = std::min(blockCount(), (consumer + kReadAheadBytes) / kBlockBytes + 1);
        for (qint64 b = first; b < last; ++b)
            if (!has(b))
                return b;
        return -1;
    }

    // Drops what lies behind the reader or far ahead of it, except the
    // blocks kept, so memory stays the read-ahead window.
    void evict()
    {
        // Keeps one block behind the consumer's block and one past the last block that next()
        // would fetch, so a small step back still finds its bytes.
        const qint64 first = consumer / kBlockBytes - 1;
        const qint64 last = (consumer + kReadAheadBytes) / kBlockBytes + 1;
        for (auto it = blocks.begin(); it != blocks.end();) {
            if (!it->second.kept && (it->first < first || it->first > last))
                it = blocks.erase(it);
            else
                ++it;
        }
    }
};

namespace {

// Notifies so that waitOpen wakes on the failure.
void fail(FileSource::Shared &s, int err, const QString &why = {})
{
    std::lock_guard lock(s.mutex);
    s.state = FileSource::Shared::State::Failed;
    s.err = err;
    s.why = why;
    s.changed.notify_all();
}

// Opens the file and reads blocks as they are wanted, until nobody reads.
void readFile(const std::shared_ptr<FileSource::Shared> &s)
{
    // An offset of -1 marks the open, before any read.
    if (s->hook)
        s->hook(s->path, -1, 0);
    // Not blocking on open: a FIFO without a writer would otherwise wait for
    // one for good. Regular files read the same either way.
    const int fd = ::open(s->name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // No descriptor exists here, so the thread returns without a close.
    if (fd < 0)
        return fail(*s, errno);
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        fail(*s, errno);
    } else if (S_ISDIR(st.st_mode)) {
        fail(*s, EISDIR);
    } else if (!S_ISREG(st.st_mode)) {
        // A FIFO, a socket or a device such as /dev/zero: nothing says when
        // or whether it ends.
        fail(*s, 0, QStringLiteral("It is not a regular file"));
    } else {
        {
            std::lock_guard lock(s->mutex);
            // The size is fixed at open. A file that grows later is read only up to this size; one
            // that shrinks gives a short read that ends the reads.
            s->size = st.st_size;
            s->state = FileSource::Shared::State::Open;
        }
        s->changed.notify_all();
        QByteArray block;
        for (;;) {
            qint64 b = -1;
            {
                std::unique_lock lock(s->mutex);
                // The predicate stores the chosen block in b as a side effect. closed and
                // endOfReads are tested first, so the thread stops even while blocks are still
                // missing. The lock is released before pread, so a slow disk never holds readers.
                s->changed.wait(lock, [&] { return s->closed || s->endOfReads || (b = s->next()) >= 0; });
                if (s->closed || s->endOfReads)
                    break;
            }
            const qint64 offset = b * FileSource::kBlockBytes;
            // The last block may be short. With 614400 bytes, block 2 starts at 524288 and wants
            // 90112.
            const qint64 want = std::min(FileSource::kBlockBytes, st.st_size - offset);
            if (s->hook)
                s->hook(s->path, offset, want);
            block.resize(want);
            qint64 got = 0;
            int err = 0;
            while (got < want) {
                // pread reads at an explicit offset, so there is no file position to share. EINTR
                // retries; 0 means the file ended before its recorded size.
                const ssize_t n = ::pread(fd, block.data() + got, size_t(want - got), off_t(offset + got));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    err = n < 0 ? errno : 0;
                    break;
                }
                got += n;
            }
            std::lock_guard lock(s->mutex);
            // A partial block is still stored, so readers get the bytes up to where the file
            // stopped.
            if (got > 0) {
                block.resize(got);
                s->blocks[b] = {block, s->keep};
                s->evict();
            }
            // A file cut short while it plays, or a disk error: the sound
            // ends where its bytes end.
            if (got < want || err != 0)
                s->endOfReads = true;
            s->changed.notify_all();
        }
    }
    ::close(fd);
}

} // namespace

std::shared_ptr<FileSource> FileSource::start(const QString &path, ReadHook hook)
{
    auto shared = std::make_shared<Shared>();
    shared->path = path;
    shared->name = QFile::encodeName(path);
    shared->hook = std::move(hook);
    // The lambda holds its own shared_ptr, and the thread is detached, never joined: a read that
    // hangs ties up only this thread and the Shared it keeps alive.
    std::thread([shared] {
        readFile(shared);
        std::lock_guard lock(shared->mutex);
        shared->finished = true;
        // Only a source that was abandoned was counted, so only its end takes one off the tally.
        if (shared->abandoned) {
            std::lock_guard hanging(g_hangingMutex);
            if (--g_hanging[shared->name] <= 0)
                g_hanging.erase(shared->name);
        }
        shared->changed.notify_all();
    }).detach();
    return std::shared_ptr<FileSource>(new FileSource(shared));
}

// The thread may keep Shared alive for a long time, so the blocks are freed here rather than when
// Shared dies.
FileSource::~FileSource()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->closed = true;
    m_shared->blocks.clear();
    m_shared->changed.notify_all();
}

bool FileSource::waitOpen(Clock::time_point until)
{
    std::unique_lock lock(m_shared->mutex);
    return m_shared->changed.wait_until(lock, until, [&] { return m_shared->state != Shared::State::Opening; });
}

int FileSource::error() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->err;
}

QString FileSource::reason() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->why;
}

qint64 FileSource::size() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->size;
}

// Clamps n to the size and moves the consumer to offset, so read-ahead follows the reader. It then
// copies block by block, waiting up to waitUntil for each missing block. Offset 262000 with n 400
// takes 144 bytes from block 0 and 256 from block 1. It returns fewer bytes on endOfReads, on a
// timeout, or at a block cut short.
qint64 FileSource::readAt(qint64 offset, char *dst, qint64 n)
{
    Shared &s = *m_shared;
    std::unique_lock lock(s.mutex);
    if (offset < 0 || n <= 0 || offset >= s.size)
        return 0;
    n = std::min(n, s.size - offset);
    s.consumer = offset;
    s.changed.notify_all();
    qint64 done = 0;
    while (done < n) {
        const qint64 at = offset + done;
        const qint64 b = at / kBlockBytes;
        auto it = s.blocks.find(b);
        if (it == s.blocks.end()) {
            if (s.endOfReads)
                break;
            s.wanted = b;
            s.changed.notify_all();
            // False means the deadline passed with the block still missing.
            if (!s.changed.wait_until(lock, s.waitUntil, [&] { return s.has(b) || s.endOfReads; })) {
                s.timedOut = true;
                break;
            }
            continue;
        }
        if (s.keep)
            it->second.kept = true;
        const QByteArray &bytes = it->second.bytes;
        const qint64 from = at - b * kBlockBytes;
        const qint64 take = std::min<qint64>(n - done, bytes.size() - from);
        // A stored block shorter than the offset within it, from a file cut short, ends the copy.
        if (take <= 0)
            break;
        std::memcpy(dst + done, bytes.constData() + from, size_t(take));
        done += take;
    }
    if (s.wanted >= 0 && s.has(s.wanted))
        s.wanted = -1;
    return done;
}

bool FileSource::ready(qint64 offset, qint64 n) const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->arrived(offset, n);
}

bool FileSource::waitReady(qint64 offset, qint64 n, Clock::time_point until)
{
    Shared &s = *m_shared;
    std::unique_lock lock(s.mutex);
    // Clamped into [0, size] so a bad offset cannot push the read-ahead window off the file.
    s.consumer = std::clamp<qint64>(offset, 0, s.size);
    s.changed.notify_all();
    return s.changed.wait_until(lock, until, [&] { return s.arrived(offset, n); });
}

void FileSource::waitUntil(Clock::time_point until)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->waitUntil = until;
}

bool FileSource::timedOut() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->timedOut;
}

void FileSource::keepBlocksRead(bool keep)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->keep = keep;
}

void FileSource::abandon()
{
    std::lock_guard lock(m_shared->mutex);
    // Each source is counted at most once, and never after its thread has ended, since nothing
    // would remove that count.
    if (m_shared->finished || m_shared->abandoned)
        return;
    m_shared->abandoned = true;
    std::lock_guard hanging(g_hangingMutex);
    ++g_hanging[m_shared->name];
}

int FileSource::hangingReads(const QString &path)
{
    std::lock_guard hanging(g_hangingMutex);
    const auto it = g_hanging.find(QFile::encodeName(path));
    return it == g_hanging.end() ? 0 : it->second;
}
