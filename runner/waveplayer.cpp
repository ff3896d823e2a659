#include "waveplayer.h"
#include "apperror.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>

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
#include <sys/resource.h>
#include <sys/syscall.h>
#include <ctime>
#include <algorithm>

#include <pulse/context.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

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

namespace {

qint64 wallClockUs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// When a bell given at `nowUs` begins: the fixed moment after the boundary
// of the clock second it was given in. Zones differ from UTC by whole
// seconds, so the boundary is the same in local time.
qint64 startFor(qint64 nowUs)
{
    return nowUs - nowUs % 1000000 + qint64(SinkOutput::kStartAfterSecondMs) * 1000;
}

std::optional<pa_sample_format_t> paFormat(QAudioFormat::SampleFormat f)
{
    switch (f) {
    case QAudioFormat::UInt8:
        return PA_SAMPLE_U8;
    case QAudioFormat::Int16:
        return PA_SAMPLE_S16NE;
    case QAudioFormat::Int32:
        return PA_SAMPLE_S32NE;
    case QAudioFormat::Float:
        return PA_SAMPLE_FLOAT32NE;
    default:
        return std::nullopt;
    }
}

} // namespace

// The stream on the sound server. Everything below runs under the threaded
// main loop's lock, which is also what guards the bells: the server's
// requests for data are answered in the main loop's thread.
class SinkOutput::Stream
{
public:
    Stream()
    {
        m_loop = pa_threaded_mainloop_new();
        if (m_loop) {
            pa_threaded_mainloop_set_name(m_loop, "sound");
            if (pa_threaded_mainloop_start(m_loop) != 0) {
                pa_threaded_mainloop_free(m_loop);
                m_loop = nullptr;
            }
        }
    }

    ~Stream()
    {
        if (!m_loop)
            return;
        pa_threaded_mainloop_lock(m_loop);
        disconnect();
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }

    bool open(int waitMs)
    {
        if (!m_loop)
            return false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        pa_threaded_mainloop_lock(m_loop);
        // A connection still being made is waited for, not begun again.
        if (failed() || (!m_stream && pa_context_get_state(m_context) == PA_CONTEXT_READY))
            connect();
        // Waited for in steps rather than on the loop's signal, so a server
        // that never answers costs no more than the time given.
        while (m_context && !ready() && !failed() && std::chrono::steady_clock::now() < until) {
            pa_threaded_mainloop_unlock(m_loop);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            pa_threaded_mainloop_lock(m_loop);
        }
        const bool ok = ready();
        pa_threaded_mainloop_unlock(m_loop);
        return ok;
    }

    // Hands a bell (none: silence) over to start at `atUs` on the wall clock.
    void place(std::unique_ptr<SoundStream> bell, qint64 atUs)
    {
        if (!m_loop)
            return;
        pa_threaded_mainloop_lock(m_loop);
        // A bell given before the one waiting has begun replaces it.
        m_next.swap(bell);
        m_nextAt = atUs;
        m_hasNext = true;
        if (ready())
            rewrite();
        pa_threaded_mainloop_unlock(m_loop);
        // The bell replaced, if any, is freed here, outside the lock.
    }

    QAudioFormat format() const { return m_format; }

private:
    bool ready() const
    {
        return m_context && m_stream && pa_context_get_state(m_context) == PA_CONTEXT_READY
            && pa_stream_get_state(m_stream) == PA_STREAM_READY;
    }
    bool failed() const
    {
        return !m_context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))
            || (m_stream && !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)));
    }

    void connect()
    {
        disconnect();
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        QAudioFormat format = device.preferredFormat();
        if (format.sampleRate() <= 0 || format.channelCount() <= 0 || format.channelCount() > int(PA_CHANNELS_MAX)
            || !paFormat(format.sampleFormat())) {
            format.setSampleRate(44100);
            format.setChannelCount(2);
            format.setSampleFormat(QAudioFormat::Int16);
        }
        m_format = format;
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Sondrel");
        if (!m_context)
            return;
        pa_context_set_state_callback(m_context, &Stream::contextState, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            disconnect();
    }

    void disconnect()
    {
        if (m_stream) {
            pa_stream_set_write_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
    }

    static void contextState(pa_context *c, void *self)
    {
        auto *s = static_cast<Stream *>(self);
        if (pa_context_get_state(c) == PA_CONTEXT_READY && !s->m_stream)
            s->connectStream();
    }

    void connectStream()
    {
        pa_sample_spec spec{};
        spec.format = *paFormat(m_format.sampleFormat());
        spec.rate = uint32_t(m_format.sampleRate());
        spec.channels = uint8_t(m_format.channelCount());
        m_stream = pa_stream_new(m_context, "bell", &spec, nullptr);
        if (!m_stream)
            return;
        pa_stream_set_write_callback(m_stream, &Stream::writeRequested, this);
        pa_stream_set_underflow_callback(m_stream, &Stream::underflow, this);
        // Little queued, so a bell waits behind little silence; no
        // prebuffering, so the stream never pauses to refill after a late
        // write and never restarts.
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(m_format.bytesForDuration(kTargetUs));
        attr.prebuf = 0;
        attr.minreq = uint32_t(m_format.bytesForDuration(kRequestUs));
        attr.fragsize = uint32_t(-1);
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING
                                             | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_NOT_MONOTONIC);
        if (pa_stream_connect_playback(m_stream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
    }

    // The stream holds a little sound written ahead. When the waiting bell's
    // moment lies within it, that part is written again from the moment on,
    // so the bell need not wait until all of it has played. Only what lies
    // safely beyond the point the server is playing is written again.
    void rewrite()
    {
        pa_usec_t latency = 0;
        int negative = 0;
        const pa_timing_info *timing = pa_stream_get_timing_info(m_stream);
        if (m_underflow || !timing || pa_stream_get_latency(m_stream, &latency, &negative) != 0 || negative)
            return;
        const qint64 now = wallClockUs();
        const qint64 writtenUntil = now + qint64(latency);
        const qint64 from = std::max(m_nextAt, now + qint64(timing->sink_usec) + kRewriteMarginUs);
        const qint64 rate = m_format.sampleRate();
        const qint64 frames = (writtenUntil - from) * rate / 1000000;
        const int frameBytes = m_format.bytesPerFrame();
        if (frames <= 0 || frameBytes <= 0)
            return;
        void *data = nullptr;
        size_t size = size_t(frames * frameBytes);
        if (pa_stream_begin_write(m_stream, &data, &size) < 0 || !data || size < size_t(frames * frameBytes)) {
            // Not written again: the bell begins where writing goes on.
            if (data)
                pa_stream_cancel_write(m_stream);
            return;
        }
        m_bell = std::move(m_next);
        m_hasNext = false;
        fill(static_cast<char *>(data), frames, from);
        pa_stream_write(m_stream, data, size_t(frames * frameBytes), nullptr, -frames * frameBytes, PA_SEEK_RELATIVE);
    }

    static void underflow(pa_stream *, void *self) { static_cast<Stream *>(self)->m_underflow = true; }

    static void writeRequested(pa_stream *stream, size_t bytes, void *self)
    {
        static_cast<Stream *>(self)->write(stream, bytes);
    }

    void write(pa_stream *stream, size_t bytes)
    {
        if (!m_raised) {
            // The thread that feeds the stream runs ahead of ordinary work,
            // as the sound server's own threads do. Without the right to
            // raise it, it runs as it is.
            m_raised = true;
            errno = 0;
            const int nice = ::getpriority(PRIO_PROCESS, 0);
            if (errno == 0)
                ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), std::max(-11, nice - 11));
        }
        const int frameBytes = m_format.bytesPerFrame();
        const qint64 frames = frameBytes > 0 ? qint64(bytes) / frameBytes : 0;
        if (frames <= 0)
            return;
        // When what is written now will be heard. After a late write the
        // server has played past what was written (it reports an underflow,
        // or the latency is negative); the piece is then put at the point
        // being played, so nothing of a bell is skipped.
        const qint64 now = wallClockUs();
        pa_usec_t latency = 0;
        int negative = 0;
        qint64 startUs = now;
        pa_seek_mode_t seek = PA_SEEK_RELATIVE;
        if (m_underflow || pa_stream_get_latency(stream, &latency, &negative) != 0 || negative)
            seek = PA_SEEK_RELATIVE_ON_READ;
        else
            startUs = now + qint64(latency);
        m_underflow = false;
        void *data = nullptr;
        size_t size = size_t(frames * frameBytes);
        if (pa_stream_begin_write(stream, &data, &size) < 0 || !data)
            return;
        const qint64 n = qMin(frames, qint64(size) / frameBytes);
        fill(static_cast<char *>(data), n, startUs);
        pa_stream_write(stream, data, size_t(n * frameBytes), nullptr, 0, seek);
    }

    // `frames` frames of the output, the first heard at `startUs`: the bell
    // playing, the waiting one from the frame of its moment on, silence
    // around them.
    void fill(char *out, qint64 frames, qint64 startUs)
    {
        const int frameBytes = m_format.bytesPerFrame();
        const char silence = m_format.sampleFormat() == QAudioFormat::UInt8 ? char(0x80) : char(0);
        const qint64 rate = m_format.sampleRate();
        qint64 pos = 0;
        while (pos < frames) {
            qint64 until = frames;
            if (m_hasNext) {
                // Rounded up, so a bell never begins before its moment.
                const qint64 fromStart = m_nextAt - startUs;
                const qint64 at = fromStart <= 0 ? 0 : (fromStart * rate + 999999) / 1000000;
                until = std::clamp(at, pos, frames);
                if (until == pos) {
                    m_bell = std::move(m_next);
                    m_hasNext = false;
                    continue;
                }
            }
            qint64 got = 0;
            if (m_bell) {
                got = m_bell->read(out + pos * frameBytes, until - pos);
                if (m_bell->atEnd())
                    m_bell.reset();
            }
            std::memset(out + (pos + got) * frameBytes, silence, size_t((until - pos - got) * frameBytes));
            pos = until;
        }
    }

    static constexpr qint64 kTargetUs = 40000;
    static constexpr qint64 kRequestUs = 10000;
    // Time for a write to reach the server before the point it covers plays.
    static constexpr qint64 kRewriteMarginUs = 15000;

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    QAudioFormat m_format;
    bool m_raised = false;
    bool m_underflow = false;
    std::unique_ptr<SoundStream> m_bell;   // playing
    std::unique_ptr<SoundStream> m_next;   // to begin at m_nextAt
    qint64 m_nextAt = 0;
    bool m_hasNext = false;
};

SinkOutput::SinkOutput() : m_stream(std::make_unique<Stream>()) {}

SinkOutput::~SinkOutput() = default;

bool SinkOutput::hasDevice() const
{
    return !QMediaDevices::audioOutputs().isEmpty();
}

bool SinkOutput::open(int waitMs)
{
    return hasDevice() && m_stream->open(waitMs);
}

QAudioFormat SinkOutput::format() const
{
    return m_stream->format();
}

void SinkOutput::play(const Sound &sound)
{
    const qint64 at = startFor(wallClockUs());
    // A stream that stopped (the server restarted) is made again; a server
    // that does not answer soon costs this bell, not the tick.
    if (!open(250))
        return;
    m_stream->place(std::make_unique<SoundStream>(sound, m_stream->format()), at);
}

void SinkOutput::stop()
{
    m_stream->place(nullptr, startFor(wallClockUs()));
}
