#include "waveplayer.h"
#include "apperror.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QFileInfo>
#include <QIODevice>
#include <QMediaDevices>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

QString systemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QString quotedFullPath(const QString &path)
{
    return QLatin1Char('"') + QFileInfo(path).absoluteFilePath() + QLatin1Char('"');
}

[[noreturn]] void cannotOpen(const QString &path, const QString &reason)
{
    throw AppError(QStringLiteral("Cannot open file ") + quotedFullPath(path) + QStringLiteral(". ") + reason);
}

[[noreturn]] void cannotOpen(const QString &path, int err)
{
    cannotOpen(path, systemReason(err));
}

const QString kTooLarge = QStringLiteral("It is larger than the %1 MB a sound file may have")
                              .arg(kMaxSoundFileBytes / (1024 * 1024));

// A file read off the window's thread. One that hangs (a share that went
// away, a device that never ends) is left to its thread, which ends with the
// read; the tick goes on without it.
struct FileRead
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int err = 0;             // the system's error, or 0
    QString why;             // our own reason, when not the system's
    QByteArray bytes;
};

std::atomic<int> g_hangingReads{0};
// Reads that may hang at one time; beyond this a read is refused at once, so
// a file that always hangs does not pile up threads ring after ring.
constexpr int kMaxHangingReads = 8;

void readInto(const QByteArray &name, FileRead &r)
{
    auto fail = [&r](int err, const QString &why = {}) {
        r.err = err;
        r.why = why;
    };
    // Not blocking on open: a FIFO without a writer would otherwise wait
    // for one for good. Regular files read the same either way.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return fail(errno);
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        fail(errno);
    } else if (S_ISDIR(st.st_mode)) {
        fail(EISDIR);
    } else if (!S_ISREG(st.st_mode)) {
        // A FIFO, a socket or a device such as /dev/zero: nothing says when
        // or whether it ends.
        fail(0, QStringLiteral("It is not a regular file"));
    } else if (st.st_size > kMaxSoundFileBytes) {
        fail(0, kTooLarge);
    } else {
        QByteArray bytes;
        bytes.reserve(qsizetype(st.st_size));
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail(errno);
                break;
            }
            if (n == 0)
                break;
            // The file may grow while it is read.
            if (bytes.size() + n > kMaxSoundFileBytes) {
                fail(0, kTooLarge);
                break;
            }
            bytes.append(buf, n);
        }
        if (r.err == 0 && r.why.isEmpty())
            r.bytes = std::move(bytes);
    }
    ::close(fd);
}

QByteArray readWholeFile(const QString &path)
{
    if (g_hangingReads.load() >= kMaxHangingReads)
        cannotOpen(path, QStringLiteral("Earlier sound files are still being read"));
    auto r = std::make_shared<FileRead>();
    const QByteArray name = QFile::encodeName(path);
    ++g_hangingReads;
    std::thread([r, name] {
        FileRead scratch;
        readInto(name, scratch);
        {
            std::lock_guard lock(r->mutex);
            r->err = scratch.err;
            r->why = std::move(scratch.why);
            r->bytes = std::move(scratch.bytes);
            r->finished = true;
        }
        r->done.notify_all();
        --g_hangingReads;
    }).detach();
    std::unique_lock lock(r->mutex);
    if (!r->done.wait_for(lock, std::chrono::milliseconds(kReadTimeLimitMs), [&] { return r->finished; }))
        cannotOpen(path, QStringLiteral("It could not be read within %1 s").arg(kReadTimeLimitMs / 1000.0));
    if (r->err != 0)
        cannotOpen(path, r->err);
    if (!r->why.isEmpty())
        cannotOpen(path, r->why);
    return std::move(r->bytes);
}

} // namespace

void WavePlayer::LoadFromFile(const QString &path)
{
    const QByteArray bytes = readWholeFile(path);
    Sound sound;
    QString why;
    switch (ReadWave(bytes, sound, &why)) {
    case WaveRead::Sound:
        sound.source = path;
        m_output->stop();
        m_sound = std::move(sound);
        return;
    case WaveRead::TooShort:
        throw AppError(QStringLiteral("Cannot read file ") + quotedFullPath(path)
                       + QStringLiteral(". The file is too short for a WAV header"));
    case WaveRead::Unplayable:
        // A WAVE that would ring silently is said, not passed over: the bell
        // would otherwise be missed without a trace.
        m_output->stop();
        m_sound.reset();
        throw AppError(QStringLiteral("Cannot play file ") + quotedFullPath(path) + QStringLiteral(". ") + why);
    case WaveRead::Empty:
    case WaveRead::NotWave:
        m_sound.reset();
        return;
    }
}

void WavePlayer::Play()
{
    if (m_sound && m_output->hasDevice())
        m_output->play(*m_sound);
}

// Yields the current bell, then silence, and never runs dry, so the stream
// stays open between bells. The bell is decoded here, in the sound thread, as
// the stream asks for it.
class BellSource : public QIODevice
{
public:
    explicit BellSource(const QAudioFormat &format)
        : m_frameBytes(format.bytesPerFrame()),
          m_silence(format.sampleFormat() == QAudioFormat::UInt8 ? char(0x80) : char(0))
    {
    }

    void setBell(std::unique_ptr<SoundStream> bell)
    {
        QMutexLocker lock(&m_mutex);
        m_bell.swap(bell);
        // The old bell is freed outside the lock below, as `bell` leaves.
        lock.unlock();
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return (qint64(1) << 20) + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxlen) override
    {
        // Whole frames only, so a bell never starts in the middle of a frame.
        const qint64 frames = m_frameBytes > 0 ? maxlen / m_frameBytes : 0;
        const qint64 len = frames * m_frameBytes;
        qint64 n = 0;
        std::unique_ptr<SoundStream> ended;
        {
            QMutexLocker lock(&m_mutex);
            if (m_bell) {
                n = m_bell->read(data, frames) * m_frameBytes;
                if (m_bell->atEnd())
                    ended.swap(m_bell);
            }
        }
        std::memset(data + n, m_silence, size_t(len - n));
        return len;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const int m_frameBytes;
    const char m_silence;
    QMutex m_mutex;
    std::unique_ptr<SoundStream> m_bell;
};

SinkOutput::SinkOutput() : m_thread(new QThread), m_context(new QObject)
{
    m_thread->setObjectName(QStringLiteral("sound"));
    m_context->moveToThread(m_thread);
    m_thread->start();
}

SinkOutput::~SinkOutput()
{
    QMetaObject::invokeMethod(m_context, [this] { closeInThread(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_context;
    delete m_thread;
}

bool SinkOutput::hasDevice() const
{
    return !QMediaDevices::audioOutputs().isEmpty();
}

bool SinkOutput::open()
{
    if (!hasDevice())
        return false;
    QMetaObject::invokeMethod(m_context, [this] { openInThread(); }, Qt::BlockingQueuedConnection);
    return m_source != nullptr;
}

void SinkOutput::openInThread()
{
    // A stream that still runs is kept; one that stopped (its device went
    // away, the server restarted) is made again.
    if (m_sink && m_sink->state() != QAudio::StoppedState && m_sink->error() == QAudio::NoError)
        return;
    closeInThread();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;
    QAudioFormat format = device.preferredFormat();
    if (format.sampleRate() <= 0 || format.channelCount() <= 0 || format.sampleFormat() == QAudioFormat::Unknown
        || !device.isFormatSupported(format)) {
        format.setSampleRate(44100);
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Int16);
    }
    m_format = format;
    m_source = new BellSource(format);
    m_source->open(QIODevice::ReadOnly);
    m_sink = new QAudioSink(device, format);
    // Small enough that a bell starts promptly, large enough to ride out a
    // busy moment of this thread.
    m_sink->setBufferSize(format.bytesForDuration(150000));
    m_sink->start(m_source);
}

void SinkOutput::closeInThread()
{
    if (m_sink) {
        m_sink->stop();
        delete m_sink;
        m_sink = nullptr;
    }
    delete m_source;
    m_source = nullptr;
}

void SinkOutput::play(const Sound &sound)
{
    if (!open())
        return;
    m_source->setBell(std::make_unique<SoundStream>(sound, m_format));
}

void SinkOutput::stop()
{
    if (m_source)
        m_source->setBell(nullptr);
}
