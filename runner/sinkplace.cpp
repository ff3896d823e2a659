// Writing the bells into the stream: each placed at its moment over what
// is queued, the queue topped up as the server asks.
#include "sinkstream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

void SinkOutput::Stream::place(std::optional<Sound> bell, qint64 atUs, qint64 wallLessSteadyUs)
{
    if (!m_loop || !m_placer)
        return;
    pa_threaded_mainloop_lock(m_loop);
    // Silence asked for while nothing plays or waits is there already.
    const bool bellGiven = std::any_of(m_given.begin(), m_given.end(), [](const Given &g) { return g.bell.has_value(); });
    if (!bell && !m_bell && !(m_hasNext && m_next) && !bellGiven && SteadyUs() >= m_bellEndsAt) {
        pa_threaded_mainloop_unlock(m_loop);
        return;
    }
    // The sound thread finds the timing fresh, and never waits for it.
    if (ready())
        freshTiming();
    m_given.push_back({std::move(bell), atUs, wallLessSteadyUs});
    api()->defer_enable(m_placer, 1);
    pa_threaded_mainloop_unlock(m_loop);
}

void SinkOutput::Stream::holdPlacing(bool held)
{
    if (!m_loop || !m_placer)
        return;
    pa_threaded_mainloop_lock(m_loop);
    m_holdPlacing = held;
    if (!held && !m_given.empty())
        api()->defer_enable(m_placer, 1);
    pa_threaded_mainloop_unlock(m_loop);
}

void SinkOutput::Stream::rewrite()
{
    const qint64 rate = m_format.sampleRate();
    const int frameBytes = m_format.bytesPerFrame();
    if (frameBytes <= 0)
        return;
    const pa_timing_info *timing = pa_stream_get_timing_info(m_stream);
    // When what the server reads next is heard.
    const qint64 sinkUs = timing ? qint64(timing->sink_usec) : 0;
    const auto readHeardAt = [sinkUs] { return SteadyUs() + sinkUs; };
    const qint64 head = kRewriteHeadUs * rate / 1000000;
    cancelPlaceLater();
    // The bell playing is written only up to before the waiting one's
    // moment (it was placed a moment ago, and the server has not asked for
    // more of it yet). Beyond what was written lies the old queue: a head
    // written at the waiting bell's frame now would leave that inside the
    // bell playing, silence where it should go on. The server asks for the
    // rest at once, and the waiting bell is written at its moment as the
    // queue goes on, as far beyond the bell playing as it belongs.
    if (m_bell && m_writtenUntil < m_nextAt)
        return;
    if (placeByPosition(head))
        return;
    // A stream the sink has only just taken has given no account of
    // its timing yet: a bell still well ahead waits for the first.
    const qint64 lead = m_nextAt - SteadyUs();
    if (m_sinkClock.empty() && lead > 2 * kPositionMarginUs) {
        m_placeLater = timerIn(lead - kPositionMarginUs, &Stream::placeNow);
        if (m_placeLater)
            return;
    }
    const bool coverCopy = std::exchange(m_copyQueued, false);
    const qint64 from = std::max(m_nextAt, readHeardAt());
    m_buffer.resize(size_t(head * frameBytes));
    fill(m_buffer.data(), head, from);
    // Making the bell's first part took time of its own.
    const qint64 readAt = readHeardAt();
    const qint64 ahead = std::max<qint64>(0, from - readAt) * rate / 1000000;
    if (coverCopy && ahead > 0) {
        // A copy of this bell handed over before may lie anywhere from the
        // point read on: silence up to the bell's new place.
        std::vector<char> silence(size_t(ahead * frameBytes), silenceByte());
        pa_stream_write(m_stream, silence.data(), silence.size(), nullptr, 0, PA_SEEK_RELATIVE_ON_READ);
        pa_stream_write(m_stream, m_buffer.data(), m_buffer.size(), nullptr, 0, PA_SEEK_RELATIVE);
    } else {
        pa_stream_write(m_stream, m_buffer.data(), m_buffer.size(), nullptr, ahead * frameBytes,
                        PA_SEEK_RELATIVE_ON_READ);
    }
    m_copyQueued = m_bellSound.has_value();
    m_placedFrame = -1;
    m_writtenUntil = std::max(from, readAt) + head * 1000000 / rate;
    // The queue is ahead of the point being played again: what the
    // server asks for next follows the bell, not the read index.
    m_underflow = false;
}

bool SinkOutput::Stream::placeByPosition(qint64 headFrames)
{
    takeAccount();
    const std::optional<qint64> heard = m_sinkClock.streamTimeAt(m_nextAt);
    const pa_timing_info *timing = pa_stream_get_timing_info(m_stream);
    if (!heard || !timing || m_nextAt - SteadyUs() < kPositionMarginUs)
        return false;
    const qint64 rate = m_format.sampleRate();
    const int frameBytes = m_format.bytesPerFrame();
    const qint64 frame = *heard * rate / 1000000;
    const qint64 readFrame = timing->read_index / frameBytes;
    if (frame <= readFrame)
        return false;
    // A copy of this bell handed over before is written over with silence:
    // from its frame, or from the point read when it was placed by that.
    qint64 first = frame;
    if (std::exchange(m_copyQueued, false))
        first = std::max(readFrame, std::min(frame, m_placedFrame >= 0 ? m_placedFrame : readFrame));
    const qint64 frames = frame - first + headFrames;
    m_buffer.resize(size_t(frames * frameBytes));
    fill(m_buffer.data(), frames, m_nextAt - (frame - first) * 1000000 / rate);
    pa_stream_write(m_stream, m_buffer.data(), m_buffer.size(), nullptr, first * frameBytes, PA_SEEK_ABSOLUTE);
    m_placedFrame = frame;
    m_copyQueued = m_bellSound.has_value();
    m_writtenUntil = m_nextAt + headFrames * 1000000 / rate;
    m_underflow = false;
    return true;
}

void SinkOutput::Stream::reviewPlacement(bool startedOver)
{
    // Only a bell handed over whose moment is still ahead; one waiting to
    // be placed is placed by the model as it stands then.
    if (!m_bellSound || m_hasNext || m_placeLater || !m_copyQueued || m_bellAt <= SteadyUs())
        return;
    if (!startedOver) {
        // Near its moment a small correction is not worth a write that may
        // arrive after the server has read past it.
        if (m_bellAt - SteadyUs() < kPositionMarginUs)
            return;
        const std::optional<qint64> heard = m_sinkClock.streamTimeAt(m_bellAt);
        if (!heard)
            return;
        const qint64 rate = m_format.sampleRate();
        if (m_placedFrame >= 0 && std::llabs(*heard * rate / 1000000 - m_placedFrame) <= kReplaceUs * rate / 1000000)
            return;
    }
    handBack();
    rewrite();
}

void SinkOutput::Stream::handBack()
{
    if (!m_hasNext && m_bellSound && m_bellAt > SteadyUs()) {
        m_next = std::move(m_bellSound);
        m_nextAt = m_bellAt;
        m_nextWallLessSteady = m_bellWallLessSteady;
        m_hasNext = true;
    }
    m_bell.reset();
    m_bellSound.reset();
}

bool SinkOutput::Stream::takenBack(qint64 atUs) const
{
    if (!m_loop)
        return false;
    pa_threaded_mainloop_lock(m_loop);
    const bool back = std::find(m_takenBack.begin(), m_takenBack.end(), atUs) != m_takenBack.end();
    pa_threaded_mainloop_unlock(m_loop);
    return back;
}

void SinkOutput::Stream::checkWallClock()
{
    const qint64 reading = WallLessSteadyUs();
    const std::optional<qint64> before = std::exchange(m_wallLessSteady, reading);
    if (before && std::llabs(reading - *before) > kClockSetUs)
        takeBackForClockSet(reading);
}

void SinkOutput::Stream::takeBackForClockSet(qint64 wallLessSteadyUs)
{
    const qint64 now = SteadyUs();
    const auto takeBack = [&](std::optional<Sound> &bell, qint64 atUs, qint64 reading) {
        if (!bell || atUs <= now || std::llabs(reading - wallLessSteadyUs) <= kClockSetUs)
            return false;
        bell.reset();
        m_takenBack.push_back(atUs);
        while (m_takenBack.size() > 8)
            m_takenBack.pop_front();
        return true;
    };
    for (Given &g : m_given)
        takeBack(g.bell, g.atUs, g.wallLessSteady);
    if (m_hasNext && takeBack(m_next, m_nextAt, m_nextWallLessSteady) && ready())
        rewrite();
    // A bell already written into the queue is written over with silence.
    if (m_copyQueued && takeBack(m_bellSound, m_bellAt, m_bellWallLessSteady) && !m_hasNext) {
        m_next.reset();
        m_nextAt = m_bellAt;
        m_nextWallLessSteady = wallLessSteadyUs;
        m_hasNext = true;
        m_bell.reset();
        if (ready())
            rewrite();
    }
}

void SinkOutput::Stream::cancelPlaceLater()
{
    if (m_placeLater) {
        api()->time_free(m_placeLater);
        m_placeLater = nullptr;
    }
}

void SinkOutput::Stream::placeNow(pa_mainloop_api *a, pa_time_event *e, const timeval *, void *self)
{
    auto *s = static_cast<Stream *>(self);
    a->time_free(e);
    s->m_placeLater = nullptr;
    if (s->m_hasNext && s->ready())
        s->rewrite();
}

void SinkOutput::Stream::placeGiven(pa_mainloop_api *a, pa_defer_event *e, void *self)
{
    a->defer_enable(e, 0);
    auto *s = static_cast<Stream *>(self);
    if (s->m_holdPlacing)
        return;
    std::vector<Given> given;
    given.swap(s->m_given);
    // A bell given before the one waiting has begun replaces it.
    for (Given &g : given) {
        // A bell given anew replaces the one playing at its own moment:
        // nothing of that one is written over before.
        s->m_copyQueued = false;
        s->m_next = std::move(g.bell);
        s->m_nextAt = g.atUs;
        s->m_nextWallLessSteady = g.wallLessSteady;
        s->m_hasNext = true;
        if (s->ready())
            s->rewrite();
    }
}

void SinkOutput::Stream::writeRequested(pa_stream *stream, size_t bytes, void *self)
{
    static_cast<Stream *>(self)->write(stream, bytes);
}

void SinkOutput::Stream::write(pa_stream *stream, size_t bytes)
{
    checkWallClock();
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
    const qint64 now = SteadyUs();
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

char SinkOutput::Stream::silenceByte() const
{
    return m_format.sampleFormat() == QAudioFormat::UInt8 ? char(0x80) : char(0);
}

void SinkOutput::Stream::fill(char *out, qint64 frames, qint64 startUs)
{
    const int frameBytes = m_format.bytesPerFrame();
    const char silence = silenceByte();
    const qint64 rate = m_format.sampleRate();
    qint64 pos = 0;
    while (pos < frames) {
        qint64 until = frames;
        if (m_hasNext && !m_placeLater) {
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
                // A short bell written whole ahead of its moment is kept,
                // to be placed again until it begins.
                if (m_bellAt <= SteadyUs())
                    m_bellSound.reset();
            }
        }
        std::memset(out + (pos + got) * frameBytes, silence, size_t((until - pos - got) * frameBytes));
        pos = until;
    }
}

void SinkOutput::Stream::begin(qint64 atUs)
{
    m_hasNext = false;
    m_bellSound = std::move(m_next);
    m_next.reset();
    m_bellAt = m_nextAt;
    m_bellWallLessSteady = m_nextWallLessSteady;
    m_bellEndsAt = 0;
    m_placedFrame = -1;
    m_copyQueued = false;
    m_bell.reset();
    if (m_bellSound && atUs - m_nextAt <= kLatestStartUs)
        m_bell = std::make_unique<SoundStream>(*m_bellSound, m_format);
    else
        m_bellSound.reset();
}
