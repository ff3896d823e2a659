#pragma once
#include "soundsource.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

// Called on the reader thread before the file is opened (offset -1) and
// before each read, with the offset and length about to be read. Tests slow
// the reader down or hold it here, as a slow disk or a share that went away
// would.
using ReadHook = std::function<void(const QString &path, qint64 offset, qint64 bytes)>;

// A sound file read on a thread of its own, ahead of the point being
// decoded, in blocks: memory stays a few megabytes whatever the file's size,
// and the first part plays while the rest still arrives. The file stays open
// while it is read, so a file deleted or replaced by rename meanwhile plays
// on as it was. A read that hangs (a share that went away) holds only its own
// thread, which ends with the read.
class FileSource : public SoundSource
{
public:
    using Clock = std::chrono::steady_clock;

    // Starts opening and reading the file.
    static std::shared_ptr<FileSource> start(const QString &path, ReadHook hook = {});
    ~FileSource() override;

    // Waits until the file is open or has failed, `until` at most; false
    // when it has not answered by then.
    bool waitOpen(Clock::time_point until);
    // After a failure to open: the system's error, or 0 with our own reason.
    int error() const;
    QString reason() const;

    qint64 size() const override;
    qint64 readAt(qint64 offset, char *dst, qint64 n) override;
    bool ready(qint64 offset, qint64 n) const override;

    // Reads ahead from `offset` and waits until the `n` bytes from there (or
    // up to the end) have arrived, `until` at most; false when they have not.
    bool waitReady(qint64 offset, qint64 n, Clock::time_point until);
    // How long readAt waits for bytes not yet read; without it, not at all.
    void waitUntil(Clock::time_point until);
    // Whether a read ended at that moment without its bytes.
    bool timedOut() const;
    // While set, the blocks read are kept for good: the header, which every
    // decoder of this sound reads again.
    void keepBlocksRead(bool keep);
    // Gives the file up: counted as a read still hanging until its thread
    // ends.
    void abandon();

    // Reads of this file given up and still hanging.
    static int hangingReads(const QString &path);

    static constexpr qint64 kBlockBytes = 256 * 1024;
    static constexpr qint64 kReadAheadBytes = 16 * 1024 * 1024;

    struct Shared;

private:
    explicit FileSource(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    std::shared_ptr<Shared> m_shared;
};
