// Making the stream and keeping it: the connection to the sound server,
// made again when the server goes away, the stream's format, and the
// server's accounts of its timing.
#include "sinkstream.h"

#include <chrono>
#include <thread>

namespace {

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

SinkOutput::Stream::Stream()
{
    // The loop runs the server's callbacks on its own thread; if it cannot be made or started,
    // m_loop stays null and every public method below answers false or an empty format.
    m_loop = pa_threaded_mainloop_new();
    if (m_loop) {
        pa_threaded_mainloop_set_name(m_loop, "sound");
        if (pa_threaded_mainloop_start(m_loop) != 0) {
            pa_threaded_mainloop_free(m_loop);
            m_loop = nullptr;
            return;
        }
        pa_threaded_mainloop_lock(m_loop);
        // Made under the loop lock and left disabled, so placeGiven does not run until the event
        // is enabled.
        m_placer = api()->defer_new(api(), &Stream::placeGiven, this);
        if (m_placer)
            api()->defer_enable(m_placer, 0);
        pa_threaded_mainloop_unlock(m_loop);
    }
}

SinkOutput::Stream::~Stream()
{
    if (!m_loop)
        return;
    pa_threaded_mainloop_lock(m_loop);
    // Set under the lock, so a callback that still runs after the unlock and before the loop stops
    // arms no new retry or timing timer.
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
    // Stopping waits for the loop thread, which needs the lock; so the lock is given up first.
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

bool SinkOutput::Stream::open(int waitMs)
{
    if (!m_loop)
        return false;
    // The deadline is fixed before taking the lock, so time spent waiting for the lock counts
    // against waitMs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    pa_threaded_mainloop_lock(m_loop);
    // A connection still being made is waited for, not begun again.
    if (failed())
        connect();
    // Waited for in steps rather than on the loop's signal, so a server
    // that never answers costs no more than the time given.
    while (m_context && !ready() && !failed() && std::chrono::steady_clock::now() < until) {
        // The lock is dropped while sleeping so the loop thread can run the callbacks that bring
        // the context and stream to ready; with waitMs 0 the loop never runs and only the present
        // state is told.
        pa_threaded_mainloop_unlock(m_loop);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pa_threaded_mainloop_lock(m_loop);
    }
    const bool ok = ready();
    pa_threaded_mainloop_unlock(m_loop);
    return ok;
}

bool SinkOutput::Stream::hasDevice() const
{
    if (!m_loop)
        return false;
    pa_threaded_mainloop_lock(m_loop);
    // A device lost from a ready stream still counts for kLatestStartUs after m_lostAt, so a
    // server that comes back within that time does not read as having no device; adoptFormat
    // clears m_lostAt.
    const bool has = ready() || (m_lostAt > 0 && SteadyUs() - m_lostAt < kLatestStartUs);
    pa_threaded_mainloop_unlock(m_loop);
    return has;
}

bool SinkOutput::Stream::onTime()
{
    if (!m_loop)
        return false;
    pa_threaded_mainloop_lock(m_loop);
    bool on = false;
    if (ready()) {
        // freshTiming may drop the lock while it waits, and the stream can go away meanwhile, so
        // ready() is asked again.
        freshTiming();
        on = ready() && heardAtOnce();
    }
    pa_threaded_mainloop_unlock(m_loop);
    return on;
}

QAudioFormat SinkOutput::Stream::format() const
{
    if (!m_loop)
        return {};
    pa_threaded_mainloop_lock(m_loop);
    const QAudioFormat f = ready() ? m_format : QAudioFormat();
    pa_threaded_mainloop_unlock(m_loop);
    return f;
}

bool SinkOutput::Stream::ready() const
{
    // m_format is set only by adoptFormat, after the stream reached READY with a format qtFormat
    // knows, so a ready stream always has a usable format.
    return m_context && m_stream && m_format.isValid() && pa_context_get_state(m_context) == PA_CONTEXT_READY
        && pa_stream_get_state(m_stream) == PA_STREAM_READY;
}

bool SinkOutput::Stream::failed() const
{
    // A good context whose stream is not made yet, or is still connecting, is not failed: open()
    // then waits instead of connecting again.
    return !m_context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))
        || (m_stream && !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)));
}

void SinkOutput::Stream::connect()
{
    // Always starts from nothing; disconnect() unhooks the old context's callbacks, so none of
    // them reaches this object afterwards.
    disconnect();
    m_context = pa_context_new(api(), "Sondrel");
    if (!m_context)
        return scheduleReconnect();
    pa_context_set_state_callback(m_context, &Stream::contextState, this);
    // With NOAUTOSPAWN no server is started; when none runs, the connect fails and a retry follows
    // kRetryUs later.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        scheduleReconnect();
}

void SinkOutput::Stream::dropStream()
{
    if (!m_stream)
        return;
    // Every callback is unhooked before the stream goes, so none fires on a stream this object no
    // longer holds.
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
    pa_stream_set_latency_update_callback(m_stream, nullptr, nullptr);
    pa_stream_set_suspended_callback(m_stream, nullptr, nullptr);
    pa_stream_set_started_callback(m_stream, nullptr, nullptr);
    pa_stream_set_moved_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
    // A new stream has its own timeline: its accounts start from nothing.
    m_sinkClock.clear();
    m_accountWallAt = 0;
    cancelPlaceLater();
    if (m_timingTimer) {
        api()->time_free(m_timingTimer);
        m_timingTimer = nullptr;
    }
}

void SinkOutput::Stream::disconnect()
{
    // m_lostAt is taken only when a ready connection is lost, which is what hasDevice measures
    // from.
    if (ready())
        m_lostAt = SteadyUs();
    dropStream();
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    handBack();
    m_bellAt = 0;
    m_placedFrame = -1;
    m_copyQueued = false;
    m_bellEndsAt = 0;
    m_format = QAudioFormat();
    m_underflow = false;
    m_requests = 0;
    m_writtenUntil = 0;
}

pa_time_event *SinkOutput::Stream::timerIn(qint64 us, pa_time_event_cb_t fire)
{
    timeval tv{};
    // The loop's time events take an absolute wall time, so the delay is added to the present one.
    pa_timeval_add(pa_gettimeofday(&tv), pa_usec_t(us));
    return api()->time_new(api(), &tv, fire, this);
}

void SinkOutput::Stream::scheduleReconnect()
{
    // At most one retry is pending at a time, and none once the stream is closing.
    if (m_closing || m_retry)
        return;
    m_retry = timerIn(kRetryUs, &Stream::retry);
}

void SinkOutput::Stream::retry(pa_mainloop_api *a, pa_time_event *e, const timeval *, void *self)
{
    auto *s = static_cast<Stream *>(self);
    // The event is freed in its own callback and the pointer cleared, so a later failure can arm a
    // new one; a connection that recovered in the meantime is not rebuilt.
    a->time_free(e);
    s->m_retry = nullptr;
    if (s->failed())
        s->connect();
}

void SinkOutput::Stream::contextState(pa_context *c, void *self)
{
    auto *s = static_cast<Stream *>(self);
    const pa_context_state_t state = pa_context_get_state(c);
    // The stream is made once per context, the first time it is ready; a context that goes bad is
    // rebuilt by the retry, since failed() then holds.
    if (state == PA_CONTEXT_READY && !s->m_stream)
        s->connectStream();
    else if (!PA_CONTEXT_IS_GOOD(state))
        s->scheduleReconnect();
}

void SinkOutput::Stream::streamState(pa_stream *stream, void *self)
{
    auto *s = static_cast<Stream *>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY)
        s->adoptFormat();
    else if (!PA_STREAM_IS_GOOD(state))
        s->scheduleReconnect();
}

void SinkOutput::Stream::connectStream()
{
    // A format the bells can be coded in; the server is asked for its
    // own, so it converts nothing, unless it is one they cannot be.
    pa_sample_spec spec{};
    // The spec offered: 16-bit stereo at 44100 Hz. With m_serverFormat the FIX flags let the
    // server put the sink's own format, rate and channels in its place.
    spec.format = PA_SAMPLE_S16NE;
    spec.rate = 44100;
    spec.channels = 2;
    m_stream = pa_stream_new(m_context, "bell", &spec, nullptr);
    if (!m_stream)
        return scheduleReconnect();
    pa_stream_set_state_callback(m_stream, &Stream::streamState, this);
    pa_stream_set_write_callback(m_stream, &Stream::writeRequested, this);
    pa_stream_set_underflow_callback(m_stream, &Stream::underflow, this);
    pa_stream_set_latency_update_callback(m_stream, &Stream::timingUpdated, this);
    pa_stream_set_suspended_callback(m_stream, &Stream::suspendedChanged, this);
    pa_stream_set_started_callback(m_stream, &Stream::timelineMoved, this);
    pa_stream_set_moved_callback(m_stream, &Stream::timelineMoved, this);
    // Seconds queued on the server, asked to be topped up every 25 ms;
    // early requests keep the sink's own buffer at that small size, so
    // the queued sound stays in the stream, where it can be written over.
    // No prebuffering, so the stream never pauses to refill after a late
    // write and never restarts.
    const pa_buffer_attr attr = bufferAttr(spec);
    // AUTO_TIMING_UPDATE makes the server send timing updates on its own, each of which calls
    // timingUpdated.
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

void SinkOutput::Stream::adoptFormat()
{
    // A stream that reached ready means the device is back.
    m_lostAt = 0;
    const pa_sample_spec *spec = pa_stream_get_sample_spec(m_stream);
    const auto f = spec ? qtFormat(spec->format) : std::nullopt;
    // A format the bells cannot be coded in: asking for the server's own is given up, and the
    // stream is made again with the fixed 16-bit spec, which qtFormat knows.
    if (!f) {
        m_serverFormat = false;
        dropStream();
        return connectStream();
    }
    m_format.setSampleFormat(*f);
    m_format.setSampleRate(int(spec->rate));
    m_format.setChannelCount(int(spec->channels));
    // Starts the chain of timing requests that feed the sink clock.
    askTimingSoon();
    // The queue's sizes were asked for in the format first offered; they
    // are meant as times.
    const pa_buffer_attr attr = bufferAttr(*spec);
    const pa_buffer_attr *now = pa_stream_get_buffer_attr(m_stream);
    // Example: a server that put 48000 Hz float stereo (8-byte frames, 384000 bytes a second) in
    // place of 44100 Hz 16-bit (176400 bytes a second) would otherwise hold less than half the
    // queue time asked for.
    if (now && (now->tlength != attr.tlength || now->minreq != attr.minreq)) {
        if (pa_operation *op = pa_stream_set_buffer_attr(m_stream, &attr, nullptr, nullptr))
            pa_operation_unref(op);
    }
}

pa_buffer_attr SinkOutput::Stream::bufferAttr(const pa_sample_spec &spec)
{
    // Example: 16-bit stereo at 44100 Hz has 4-byte frames, 176400 bytes a second; minreq is that
    // times kRequestUs over a million.
    const qint64 bytesPerSecond = qint64(pa_frame_size(&spec)) * spec.rate;
    pa_buffer_attr attr{};
    // -1 leaves the size to the server's own choice.
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(bytesPerSecond * kQueuedMs / 1000);
    attr.prebuf = 0;
    attr.minreq = uint32_t(bytesPerSecond * kRequestUs / 1000000);
    attr.fragsize = uint32_t(-1);
    return attr;
}

void SinkOutput::Stream::freshTiming()
{
    pa_usec_t latency = 0;
    int negative = 0;
    const pa_timing_info *timing = pa_stream_get_timing_info(m_stream);
    // Fresh enough when the interpolated latency shows more than half the queue still ahead of the
    // sink and the sink's own latency is below kMaxSinkUs; otherwise the server is asked and
    // waited for, at most kTimingWaitMs, in 0.5 ms steps with the lock dropped.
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

bool SinkOutput::Stream::heardAtOnce() const
{
    pa_usec_t latency = 0;
    int negative = 0;
    const pa_timing_info *timing = pa_stream_get_timing_info(m_stream);
    // Heard at once only with no underflow pending, at least two write requests served, a known
    // non-negative latency and a sink latency below kMaxSinkUs.
    return !m_underflow && m_requests >= 2 && timing && pa_stream_get_latency(m_stream, &latency, &negative) == 0
        && !negative && timing->sink_usec < kMaxSinkUs;
}

bool SinkOutput::Stream::takeAccount()
{
    const pa_timing_info *t = pa_stream_get_timing_info(m_stream);
    // A sink that does not play (suspended, not started yet) reads nothing:
    // its accounts tell no timeline.
    if (!t || !t->playing || t->read_index_corrupt || t->sink_usec >= kMaxSinkUs || !m_format.isValid())
        return false;
    // The same account, looked at again before a bell is placed, counts once.
    const qint64 wallAt = qint64(t->timestamp.tv_sec) * 1000000 + t->timestamp.tv_usec;
    // The account's timestamp tells whether it is new.
    if (wallAt == m_accountWallAt)
        return false;
    m_accountWallAt = wallAt;
    // Example: read_index 192000 bytes at 4-byte frames and 48000 Hz gives 48000 frames, 1000000
    // µs of stream; the wall timestamp is moved onto the steady clock before it is added.
    const qint64 frames = t->read_index / m_format.bytesPerFrame();
    return m_sinkClock.add(wallAt - WallLessSteadyUs(), frames * 1000000 / m_format.sampleRate(), qint64(t->sink_usec));
}

void SinkOutput::Stream::timingUpdated(pa_stream *, void *self)
{
    auto *s = static_cast<Stream *>(self);
    s->checkWallClock();
    const bool startedOver = s->takeAccount();
    // A placement held back for a fresh account, with a next bell waiting, is written now;
    // otherwise the placement is looked at again, told whether the model started over.
    if (s->m_placeLater && s->m_hasNext)
        s->rewrite();
    else
        s->reviewPlacement(startedOver);
}

void SinkOutput::Stream::suspendedChanged(pa_stream *stream, void *self)
{
    auto *s = static_cast<Stream *>(self);
    // Only a resume of the present, ready stream drops what was queued; a suspend, like any
    // timeline move, only starts the model over.
    if (stream == s->m_stream && !pa_stream_is_suspended(stream) && s->ready())
        s->dropQueued();
    timelineMoved(stream, self);
}

void SinkOutput::Stream::dropQueued()
{
    if (pa_operation *op = pa_stream_flush(m_stream, nullptr, nullptr))
        pa_operation_unref(op);
    m_copyQueued = false;
    m_placedFrame = -1;
    m_writtenUntil = 0;
    // What the server asks for next goes where it reads.
    m_underflow = true;
    // A bell whose moment passed while the sink slept is not heard late;
    // one still ahead waits to be placed again.
    handBack();
}

void SinkOutput::Stream::timelineMoved(pa_stream *stream, void *self)
{
    auto *s = static_cast<Stream *>(self);
    // Events of a stream already dropped are ignored.
    if (stream != s->m_stream)
        return;
    s->m_sinkClock.clear();
    // A fresh account is asked for at once rather than at the next timing request.
    if (pa_operation *op = pa_stream_update_timing_info(stream, nullptr, nullptr))
        pa_operation_unref(op);
    if (!s->ready())
        return;
    // A next bell is written again on the new timeline; otherwise the placement is looked at as
    // after a start-over.
    if (s->m_hasNext)
        s->rewrite();
    else
        s->reviewPlacement(true);
}

void SinkOutput::Stream::askTimingSoon()
{
    if (m_closing || m_timingTimer)
        return;
    // One timing timer at a time; a model whose accounts span less than kFlatUs is asked more
    // often (kTimingYoungUs) than a settled one (kTimingEveryUs).
    m_timingTimer = timerIn(m_sinkClock.young() ? kTimingYoungUs : kTimingEveryUs, &Stream::askTiming);
}

void SinkOutput::Stream::askTiming(pa_mainloop_api *a, pa_time_event *e, const timeval *, void *self)
{
    auto *s = static_cast<Stream *>(self);
    a->time_free(e);
    s->m_timingTimer = nullptr;
    // The chain ends when the stream is not ready; adoptFormat starts it again on the next ready
    // stream.
    if (!s->ready())
        return;
    if (pa_operation *op = pa_stream_update_timing_info(s->m_stream, nullptr, nullptr))
        pa_operation_unref(op);
    // Re-armed each time, so the interval follows young() as the model ages.
    s->askTimingSoon();
}
