#include "sinkoutput.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>
#include <thread>
#include <vector>

#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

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

// The sample formats the bells can be coded in.
std::optional<QAudioFormat::SampleFormat> qtFormat(pa_sample_format_t f)
{
    switch (f) {
    case PA_SAMPLE_U8:
        return QAudioFormat::UInt8;
    case PA_SAMPLE_S16NE:
        return QAudioFormat::Int16;
    case PA_SAMPLE_S32NE:
        return QAudioFormat::Int32;
    case PA_SAMPLE_FLOAT32NE:
        return QAudioFormat::Float;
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
                return;
            }
            pa_threaded_mainloop_lock(m_loop);
            m_placer = api()->defer_new(api(), &Stream::placeGiven, this);
            if (m_placer)
                api()->defer_enable(m_placer, 0);
            pa_threaded_mainloop_unlock(m_loop);
        }
    }

    ~Stream()
    {
        if (!m_loop)
            return;
        pa_threaded_mainloop_lock(m_loop);
        m_closing = true;
        if (m_retry) {
            api()->time_free(m_retry);
            m_retry = nullptr;
        }
        if (m_placer) {
            api()->defer_free(m_placer);
            m_placer = nullptr;
        }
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
        if (failed())
            connect();
        // Waited for in steps rather than on the loop's signal, so a server
        // that never answers costs no more than the time given.
        while (m_context && !ready() && std::chrono::steady_clock::now() < until) {
            pa_threaded_mainloop_unlock(m_loop);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            pa_threaded_mainloop_lock(m_loop);
        }
        const bool ok = ready();
        pa_threaded_mainloop_unlock(m_loop);
        return ok;
    }

    // Hands a bell (none: silence) over to start at `atUs` on the wall clock.
    // While the stream is being made again, the bell waits for it.
    //
    // The sound thread places it, not the caller: the bell is placed by the
    // point the server reads when the write arrives, and worked out on the
    // thread that sends it, the write goes at once. Worked out here, it
    // would wait for that thread to be scheduled, on a busy machine 15 ms
    // and more, and the bell would be that much late.
    void place(std::optional<Sound> bell, qint64 atUs)
    {
        if (!m_loop || !m_placer)
            return;
        pa_threaded_mainloop_lock(m_loop);
        // Silence asked for while nothing plays or waits is there already.
        if (!bell && !m_bell && !(m_hasNext && m_next) && !(m_hasGiven && m_given) && wallClockUs() >= m_bellEndsAt) {
            pa_threaded_mainloop_unlock(m_loop);
            return;
        }
        // The sound thread finds the timing fresh, and never waits for it.
        if (ready())
            freshTiming();
        // A bell given before the one waiting has begun replaces it.
        m_given.swap(bell);
        m_givenAt = atUs;
        m_hasGiven = true;
        api()->defer_enable(m_placer, 1);
        pa_threaded_mainloop_unlock(m_loop);
        // A bell replaced before it was placed is freed here, outside the lock.
    }

    bool onTime()
    {
        if (!m_loop)
            return false;
        pa_threaded_mainloop_lock(m_loop);
        bool on = false;
        if (ready()) {
            freshTiming();
            on = ready() && heardAtOnce();
        }
        pa_threaded_mainloop_unlock(m_loop);
        return on;
    }

    QAudioFormat format() const
    {
        if (!m_loop)
            return {};
        pa_threaded_mainloop_lock(m_loop);
        const QAudioFormat f = ready() ? m_format : QAudioFormat();
        pa_threaded_mainloop_unlock(m_loop);
        return f;
    }

private:
    pa_mainloop_api *api() const { return pa_threaded_mainloop_get_api(m_loop); }

    bool ready() const
    {
        return m_context && m_stream && m_format.isValid() && pa_context_get_state(m_context) == PA_CONTEXT_READY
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
        m_context = pa_context_new(api(), "Sondrel");
        if (!m_context)
            return scheduleReconnect();
        pa_context_set_state_callback(m_context, &Stream::contextState, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            scheduleReconnect();
    }

    // Ends the stream without a word back from it.
    void dropStream()
    {
        if (!m_stream)
            return;
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }

    // What was queued on the old stream is gone with it. A bell that had
    // not begun yet is placed again, to be written for the new stream's
    // format; one already playing ends there.
    void disconnect()
    {
        dropStream();
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
        if (!m_hasNext && m_bellAt > wallClockUs()) {
            m_next = std::move(m_bellSound);
            m_nextAt = m_bellAt;
            m_hasNext = true;
        }
        m_bell.reset();
        m_bellSound.reset();
        m_bellAt = 0;
        m_bellEndsAt = 0;
        m_format = QAudioFormat();
        m_underflow = false;
        m_requests = 0;
        m_writtenUntil = 0;
    }

    // A server that went away is looked for again every quarter second, so
    // the stream runs again soon after it is back, before the next bell.
    void scheduleReconnect()
    {
        if (m_closing || m_retry)
            return;
        timeval tv{};
        pa_timeval_add(pa_gettimeofday(&tv), pa_usec_t(kRetryUs));
        m_retry = api()->time_new(api(), &tv, &Stream::retry, this);
    }

    static void retry(pa_mainloop_api *a, pa_time_event *e, const timeval *, void *self)
    {
        auto *s = static_cast<Stream *>(self);
        a->time_free(e);
        s->m_retry = nullptr;
        if (s->failed())
            s->connect();
    }

    static void contextState(pa_context *c, void *self)
    {
        auto *s = static_cast<Stream *>(self);
        const pa_context_state_t state = pa_context_get_state(c);
        if (state == PA_CONTEXT_READY && !s->m_stream)
            s->connectStream();
        else if (!PA_CONTEXT_IS_GOOD(state))
            s->scheduleReconnect();
    }

    static void streamState(pa_stream *stream, void *self)
    {
        auto *s = static_cast<Stream *>(self);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY)
            s->adoptFormat();
        else if (!PA_STREAM_IS_GOOD(state))
            s->scheduleReconnect();
    }

    void connectStream()
    {
        // A format the bells can be coded in; the server is asked for its
        // own, so it converts nothing, unless it is one they cannot be.
        pa_sample_spec spec{};
        spec.format = PA_SAMPLE_S16NE;
        spec.rate = 44100;
        spec.channels = 2;
        m_stream = pa_stream_new(m_context, "bell", &spec, nullptr);
        if (!m_stream)
            return scheduleReconnect();
        pa_stream_set_state_callback(m_stream, &Stream::streamState, this);
        pa_stream_set_write_callback(m_stream, &Stream::writeRequested, this);
        pa_stream_set_underflow_callback(m_stream, &Stream::underflow, this);
        // Seconds queued on the server, asked to be topped up every few ms;
        // early requests keep the sink's own buffer at that small size, so
        // the queued sound stays in the stream, where it can be written over.
        // No prebuffering, so the stream never pauses to refill after a late
        // write and never restarts.
        const pa_buffer_attr attr = bufferAttr(spec);
        auto flags = pa_stream_flags_t(PA_STREAM_EARLY_REQUESTS | PA_STREAM_INTERPOLATE_TIMING
                                       | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_NOT_MONOTONIC);
        if (m_serverFormat)
            flags = pa_stream_flags_t(flags | PA_STREAM_FIX_FORMAT | PA_STREAM_FIX_RATE | PA_STREAM_FIX_CHANNELS);
        if (pa_stream_connect_playback(m_stream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
            pa_stream_unref(m_stream);
            m_stream = nullptr;
            scheduleReconnect();
        }
    }

    // The format the server gave the stream. One the bells cannot be coded
    // in (24-bit, a-law) is refused: the stream is made again in 16 bits,
    // which the server converts.
    void adoptFormat()
    {
        const pa_sample_spec *spec = pa_stream_get_sample_spec(m_stream);
        const auto f = spec ? qtFormat(spec->format) : std::nullopt;
        if (!f) {
            m_serverFormat = false;
            dropStream();
            return connectStream();
        }
        m_format.setSampleFormat(*f);
        m_format.setSampleRate(int(spec->rate));
        m_format.setChannelCount(int(spec->channels));
        // The queue's sizes were asked for in the format first offered; they
        // are meant as times.
        const pa_buffer_attr attr = bufferAttr(*spec);
        const pa_buffer_attr *now = pa_stream_get_buffer_attr(m_stream);
        if (now && (now->tlength != attr.tlength || now->minreq != attr.minreq)) {
            if (pa_operation *op = pa_stream_set_buffer_attr(m_stream, &attr, nullptr, nullptr))
                pa_operation_unref(op);
        }
    }

    static pa_buffer_attr bufferAttr(const pa_sample_spec &spec)
    {
        const qint64 bytesPerSecond = qint64(pa_frame_size(&spec)) * spec.rate;
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(bytesPerSecond * kQueuedMs / 1000);
        attr.prebuf = 0;
        attr.minreq = uint32_t(bytesPerSecond * kRequestUs / 1000000);
        attr.fragsize = uint32_t(-1);
        return attr;
    }

    // The stream's latency as last reported, judged against what the queue
    // should hold; one that does not fit (seen on a server whose sink had
    // just woken) is asked for again, waiting a few ms at most.
    void freshTiming()
    {
        pa_usec_t latency = 0;
        int negative = 0;
        const pa_timing_info *timing = pa_stream_get_timing_info(m_stream);
        if (timing && pa_stream_get_latency(m_stream, &latency, &negative) == 0 && !negative
            && qint64(latency) - qint64(timing->sink_usec) > kQueuedMs * 1000 / 2 && timing->sink_usec < kMaxSinkUs)
            return;
        pa_operation *op = pa_stream_update_timing_info(m_stream, nullptr, nullptr);
        if (!op)
            return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimingWaitMs);
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && std::chrono::steady_clock::now() < until) {
            pa_threaded_mainloop_unlock(m_loop);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            pa_threaded_mainloop_lock(m_loop);
        }
        pa_operation_unref(op);
    }

    // Whether the stream flows and the sink holds no more than it was asked
    // to, so a bell placed now is heard at its frame.
    bool heardAtOnce() const
    {
        pa_usec_t latency = 0;
        int negative = 0;
        const pa_timing_info *timing = pa_stream_get_timing_info(m_stream);
        return !m_underflow && m_requests >= 2 && timing && pa_stream_get_latency(m_stream, &latency, &negative) == 0
            && !negative && timing->sink_usec < kMaxSinkUs;
    }

    // Queued sound from the waiting bell's moment on is written again, so
    // the bell begins at its frame rather than after all that is queued.
    // Only the head is written here; the server then asks for the rest of
    // the queue, and what follows is written over what was queued before.
    //
    // The head is placed relative to the point the server reads when the
    // write arrives: as far beyond it as the bell's frame lies beyond the
    // point read now, or right there once the frame has passed. A write placed by the end of the queue
    // instead loses the bell's first part whenever it arrives after the
    // server has read past the frame, and on a busy machine the sound
    // server, too, waits its turn. The sink holds only a few ms, so the
    // point the server reads is heard that much later, and a bell placed by
    // it lands within a few ms of its frame; a late one is late, never cut.
    void rewrite()
    {
        const qint64 rate = m_format.sampleRate();
        const int frameBytes = m_format.bytesPerFrame();
        if (frameBytes <= 0)
            return;
        const pa_timing_info *timing = pa_stream_get_timing_info(m_stream);
        // When what the server reads next is heard.
        const qint64 sinkUs = timing ? qint64(timing->sink_usec) : 0;
        const auto readHeardAt = [sinkUs] { return wallClockUs() + sinkUs; };
        const qint64 head = kRewriteHeadUs * rate / 1000000;
        const qint64 from = std::max(m_nextAt, readHeardAt());
        m_buffer.resize(size_t(head * frameBytes));
        fill(m_buffer.data(), head, from);
        // Making the bell's first part took time of its own.
        const qint64 readAt = readHeardAt();
        const qint64 ahead = std::max<qint64>(0, from - readAt) * rate / 1000000;
        pa_stream_write(m_stream, m_buffer.data(), m_buffer.size(), nullptr, ahead * frameBytes,
                        PA_SEEK_RELATIVE_ON_READ);
        m_writtenUntil = std::max(from, readAt) + head * 1000000 / rate;
        // The queue is ahead of the point being played again: what the
        // server asks for next follows the bell, not the read index.
        m_underflow = false;
    }

    // On the sound thread: the bell given last becomes the waiting one and
    // is written over the queue.
    static void placeGiven(pa_mainloop_api *a, pa_defer_event *e, void *self)
    {
        a->defer_enable(e, 0);
        auto *s = static_cast<Stream *>(self);
        if (!s->m_hasGiven)
            return;
        s->m_hasGiven = false;
        s->m_next = std::move(s->m_given);
        s->m_given.reset();
        s->m_nextAt = s->m_givenAt;
        s->m_hasNext = true;
        if (s->ready())
            s->rewrite();
    }

    static void underflow(pa_stream *, void *self) { static_cast<Stream *>(self)->m_underflow = true; }

    static void writeRequested(pa_stream *stream, size_t bytes, void *self)
    {
        static_cast<Stream *>(self)->write(stream, bytes);
    }

    void write(pa_stream *stream, size_t bytes)
    {
        // The first request fills the queue; a second one shows that the
        // server plays from it, so its latency can be counted on.
        if (m_requests < 2)
            ++m_requests;
        if (!m_format.isValid())
            adoptFormat();
        const int frameBytes = m_format.bytesPerFrame();
        qint64 frames = frameBytes > 0 ? qint64(bytes) / frameBytes : 0;
        if (frames <= 0 || !m_stream)
            return;
        // When what is written now will be heard. After a late write the
        // server has played past what was written (it reports an underflow,
        // or the latency is negative); the piece is then put at the point
        // being played, so nothing of a bell is skipped. After a bell placed
        // by where the server reads, the stream cannot tell its latency
        // until the server next reports its timing: the piece goes on
        // where the last one ended.
        const qint64 now = wallClockUs();
        pa_usec_t latency = 0;
        int negative = 0;
        qint64 startUs = now;
        pa_seek_mode_t seek = PA_SEEK_RELATIVE;
        const int known = m_underflow ? -1 : pa_stream_get_latency(stream, &latency, &negative);
        if (known == 0 && !negative)
            startUs = now + qint64(latency);
        else if (known != 0 && !m_underflow && m_writtenUntil > now)
            startUs = m_writtenUntil;
        else
            seek = PA_SEEK_RELATIVE_ON_READ;
        m_underflow = false;
        const qint64 rate = m_format.sampleRate();
        while (frames > 0) {
            void *data = nullptr;
            size_t size = size_t(frames * frameBytes);
            if (pa_stream_begin_write(stream, &data, &size) < 0 || !data || size < size_t(frameBytes))
                return;
            const qint64 n = std::min(frames, qint64(size) / frameBytes);
            fill(static_cast<char *>(data), n, startUs);
            pa_stream_write(stream, data, size_t(n * frameBytes), nullptr, 0, seek);
            seek = PA_SEEK_RELATIVE;
            startUs += n * 1000000 / rate;
            frames -= n;
        }
        m_writtenUntil = startUs;
    }

    // `frames` frames of the output, the first heard at `startUs`: the bell
    // playing, the waiting one from the frame of its moment on, silence
    // around them. A bell is coded for the stream's format only here.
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
                    begin(startUs + pos * 1000000 / rate);
                    continue;
                }
            }
            qint64 got = 0;
            if (m_bell) {
                // A file that has not delivered its next part yet leaves
                // silence here; the bell goes on where it stopped.
                got = m_bell->read(out + pos * frameBytes, until - pos);
                if (m_bell->atEnd()) {
                    // Written whole, yet heard until the queue has played.
                    m_bellEndsAt = startUs + (pos + got) * 1000000 / rate;
                    m_bell.reset();
                    m_bellSound.reset();
                }
            }
            std::memset(out + (pos + got) * frameBytes, silence, size_t((until - pos - got) * frameBytes));
            pos = until;
        }
    }

    // The waiting bell begins at `atUs`. One that could not begin near its
    // moment (no stream for a long while) is dropped: it would sound at
    // another second.
    void begin(qint64 atUs)
    {
        m_hasNext = false;
        m_bellSound = std::move(m_next);
        m_next.reset();
        m_bellAt = m_nextAt;
        m_bellEndsAt = 0;
        m_bell.reset();
        if (m_bellSound && atUs - m_nextAt <= kLatestStartUs)
            m_bell = std::make_unique<SoundStream>(*m_bellSound, m_format);
        else
            m_bellSound.reset();
    }

    static constexpr qint64 kRequestUs = 10000;
    // How much of a bell is written at once when it is placed: the sound
    // thread has that long to write the rest before the old queue plays.
    static constexpr qint64 kRewriteHeadUs = 500000;
    static constexpr qint64 kRetryUs = 250000;
    // A sink holding more than this has not taken the stream's request.
    static constexpr pa_usec_t kMaxSinkUs = 100000;
    static constexpr int kTimingWaitMs = 30;
    static constexpr qint64 kLatestStartUs = 2000000;

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    pa_time_event *m_retry = nullptr;
    bool m_closing = false;
    bool m_serverFormat = true;   // the stream takes the server's sample format
    QAudioFormat m_format;        // the running stream's; invalid before it runs
    bool m_underflow = false;
    int m_requests = 0;   // the server's requests for data, up to two
    std::vector<char> m_buffer;
    std::unique_ptr<SoundStream> m_bell;   // playing, in the stream's format
    std::optional<Sound> m_bellSound;      // what it plays, to make it again
    qint64 m_bellAt = 0;
    qint64 m_bellEndsAt = 0;               // when the last bell written whole ends
    qint64 m_writtenUntil = 0;             // when what was written last ends
    std::optional<Sound> m_next;           // to begin at m_nextAt; none: silence
    qint64 m_nextAt = 0;
    bool m_hasNext = false;
    pa_defer_event *m_placer = nullptr;    // places the bell given last
    std::optional<Sound> m_given;          // given, not placed yet
    qint64 m_givenAt = 0;
    bool m_hasGiven = false;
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

bool SinkOutput::onTime()
{
    return m_stream->onTime();
}

QAudioFormat SinkOutput::format() const
{
    return m_stream->format();
}

void SinkOutput::play(const Sound &sound)
{
    const qint64 at = startFor(wallClockUs());
    // A stream never made is begun now; one being made again after a
    // restart of the server is not waited for: the bell waits in it.
    m_stream->open(0);
    m_stream->place(sound, at);
}

void SinkOutput::stop()
{
    m_stream->place(std::nullopt, startFor(wallClockUs()));
}
