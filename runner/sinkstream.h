#pragma once
// The sound output's stream on the sound server, shared by the files that
// make it (sinkconnect.cpp) and write the bells into it (sinkplace.cpp).
#include "sinkclock.h"
#include "sinkoutput.h"
#include "wavesound.h"

#include <QAudioFormat>
#include <ctime>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

// The wall clock in microseconds: it only says which second a ring is due.
inline qint64 WallClockUs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// The steady clock in microseconds: the moments bells are placed at are kept
// by it, since nobody sets it. A wall clock that is set while a bell waits
// moves the second the bell belongs to, which the ring loop decides again.
inline qint64 SteadyUs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// The wall clock less a steady one. It is read between two readings of the
// wall clock, and the closest pair of a few is taken: this thread held up
// between the readings must not look like the clock being set.
inline qint64 WallLessSteadyUs()
{
    const auto us = [](clockid_t id) {
        timespec ts{};
        ::clock_gettime(id, &ts);
        return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
    };
    qint64 best = 0;
    qint64 bestSpan = -1;
    for (int i = 0; i < 3 && bestSpan != 0; ++i) {
        const qint64 before = us(CLOCK_REALTIME);
        const qint64 steady = us(CLOCK_MONOTONIC);
        const qint64 after = us(CLOCK_REALTIME);
        if (bestSpan < 0 || after - before < bestSpan) {
            bestSpan = after - before;
            best = before + (after - before) / 2 - steady;
        }
    }
    return best;
}

// The stream on the sound server. Everything below runs under the threaded
// main loop's lock, which is also what guards the bells: the server's
// requests for data are answered in the main loop's thread.
class SinkOutput::Stream
{
public:
    Stream();
    ~Stream();
    bool open(int waitMs);

    // Hands a bell (none: silence) over to start at `atUs` on the steady clock.
    // While the stream is being made again, the bell waits for it.
    //
    // The sound thread places it, not the caller: worked out on the thread
    // that sends it, the write goes at once. Worked out here, it would wait
    // for that thread to be scheduled, on a busy machine 15 ms and more, and
    // a bell placed by the point the server reads would be that much late.
    // `wallLessSteadyUs` is the reading the moment was taken onto the
    // steady clock by: a bell given under a reading the wall clock has left
    // since is taken back (takenBack), as its second has moved.
    void place(std::optional<Sound> bell, qint64 atUs, qint64 wallLessSteadyUs);
    // Whether the bell given for `atUs` was taken back because the wall
    // clock was set before it began.
    bool takenBack(qint64 atUs) const;
    void holdPlacing(bool held);

    // Whether the server offers an output: the stream runs, or it ran a
    // moment ago and is being made again (a bell given meanwhile waits).
    bool hasDevice() const;
    bool onTime();
    QAudioFormat format() const;

private:
    pa_mainloop_api *api() const { return pa_threaded_mainloop_get_api(m_loop); }
    // A one-time event of the sound thread, `us` from now.
    pa_time_event *timerIn(qint64 us, pa_time_event_cb_t fire);
    bool ready() const;
    bool failed() const;
    void connect();

    // Ends the stream without a word back from it.
    void dropStream();

    // What was queued on the old stream is gone with it. A bell that had
    // not begun yet is placed again, to be written for the new stream's
    // format; one already playing ends there.
    void disconnect();

    // A server that went away is looked for again every quarter second, so
    // the stream runs again soon after it is back, before the next bell.
    void scheduleReconnect();

    static void retry(pa_mainloop_api *a, pa_time_event *e, const timeval *, void *self);
    static void contextState(pa_context *c, void *self);
    static void streamState(pa_stream *stream, void *self);
    void connectStream();

    // The format the server gave the stream. One the bells cannot be coded
    // in (24-bit, a-law) is refused: the stream is made again in 16 bits,
    // which the server converts.
    void adoptFormat();

    static pa_buffer_attr bufferAttr(const pa_sample_spec &spec);

    // The stream's latency as last reported, judged against what the queue
    // should hold; one that does not fit (seen on a server whose sink had
    // just woken) is asked for again, waiting a few ms at most.
    void freshTiming();

    // Whether the stream flows and the sink holds no more than it was asked
    // to, so a bell placed now is heard at its frame.
    bool heardAtOnce() const;

    // Queued sound from the waiting bell's moment on is written again, so
    // the bell begins at its frame rather than after all that is queued.
    // Only the head is written here; the server then asks for the rest of
    // the queue, and what follows is written over what was queued before.
    //
    // A bell a second ahead is written at its place in the stream
    // (placeByPosition). One given in its own second, or before the server
    // has told its timing, is placed relative to the point the server reads
    // when the write arrives: as far beyond it as the bell's frame lies
    // beyond the point read now, or right there once the frame has passed.
    // A write placed by the end of the queue instead loses the bell's first
    // part whenever it arrives after the server has read past the frame, and
    // on a busy machine the sound server, too, waits its turn. The sink holds
    // only a few ms, so the point the server reads is heard that much later,
    // and a bell placed by it lands within a few ms of its frame; a late one
    // is late, never cut.
    void rewrite();

    // A bell whose frame lies well ahead of what the server plays is
    // written at that frame's place in the stream: where it lands then does
    // not depend on when the write reaches the server, and a bell given a
    // second ahead begins on its frame however late this thread and the
    // server's are scheduled within that second. Closer than the margin, a
    // write could arrive after the frame was played and lose the bell's
    // start: it is placed by the point read instead (false).
    bool placeByPosition(qint64 headFrames);

    void cancelPlaceLater();
    // No account came in time: the bell is placed by the point read.
    static void placeNow(pa_mainloop_api *a, pa_time_event *e, const timeval *, void *self);

    // On the sound thread: each bell given becomes the waiting one in turn
    // and is written over the queue, as if this thread had taken each the
    // moment it was given. Two given within a moment (a tick's own bell,
    // then the next second's given ahead) must both be heard, however late
    // this thread comes.
    static void placeGiven(pa_mainloop_api *a, pa_defer_event *e, void *self);

    // Each account of the server's timing, while the sink plays, tells
    // where the stream is heard when. Its moment, on the server's wall
    // clock (or, where the two clocks differ, the client's estimate of it),
    // is taken onto the steady clock as it reads now.
    static void timingUpdated(pa_stream *stream, void *self);
    // The latest account into the model; true when the model started over.
    bool takeAccount();

    // The server says its timeline moved: the sink was suspended or resumed,
    // the stream started after an underflow or moved to another sink. The
    // model of its clock starts over, the server is asked for its timing at
    // once, and the bell handed over is placed again.
    static void timelineMoved(pa_stream *stream, void *self);
    // A sink that resumes plays on from where it stopped: what was queued
    // then belongs to seconds that have passed, and is dropped. A bell that
    // was due meanwhile is not heard late; the bell handed over is placed
    // again.
    static void suspendedChanged(pa_stream *stream, void *self);
    void dropQueued();

    // A bell handed over that has not begun is placed again when the model
    // started over or now puts its moment elsewhere in the stream: by the
    // new model while its moment lies far enough ahead, else at once by the
    // point read. Its old copy in the queue is written over.
    void reviewPlacement(bool startedOver);
    // The bell handed over, when its moment is still ahead, becomes the one
    // waiting to be placed again; what of it was written stays in the queue
    // until it is written over.
    void handBack();

    // The server reports its timing by itself only every second and a half
    // once the stream runs; bells are placed by accounts a quarter second
    // apart.
    void askTimingSoon();

    static void askTiming(pa_mainloop_api *a, pa_time_event *e, const timeval *, void *self);

    static void underflow(pa_stream *stream, void *self)
    {
        static_cast<Stream *>(self)->m_underflow = true;
        timelineMoved(stream, self);
    }
    // Looked at each time the server asks for data and at each account:
    // a wall clock set by more than kClockSetUs takes back every bell given
    // under the old reading that has not begun.
    void checkWallClock();
    void takeBackForClockSet(qint64 wallLessSteadyUs);

    static void writeRequested(pa_stream *stream, size_t bytes, void *self);
    void write(pa_stream *stream, size_t bytes);

    // `frames` frames of the output, the first heard at `startUs`: the bell
    // playing, the waiting one from the frame of its moment on, silence
    // around them. A bell is coded for the stream's format only here.
    void fill(char *out, qint64 frames, qint64 startUs);
    char silenceByte() const;

    // The waiting bell begins at `atUs`. One that could not begin near its
    // moment (no stream for a long while) is dropped: it would sound at
    // another second.
    void begin(qint64 atUs);

    // How much the server asks for at a time. PipeWire runs its whole graph
    // in blocks no longer than the shortest asked for: at 10 ms (256 samples)
    // a busy machine broke bells up into 5 ms gaps; at 25 ms (1024) none.
    static constexpr qint64 kRequestUs = 25000;
    // How much of a bell is written at once when it is placed: the sound
    // thread has that long to write the rest before the old queue plays.
    static constexpr qint64 kRewriteHeadUs = 500000;
    static constexpr qint64 kRetryUs = 250000;
    // A sink holding more than this has not taken the stream's request.
    static constexpr pa_usec_t kMaxSinkUs = 100000;
    static constexpr int kTimingWaitMs = 30;
    static constexpr qint64 kLatestStartUs = 2000000;
    // How far ahead of the point played a bell must lie to be written at
    // its place in the stream: more than a busy server takes to handle the
    // write.
    static constexpr qint64 kPositionMarginUs = 250000;
    static constexpr qint64 kTimingEveryUs = 250000;
    // While the model is young (a new stream, a start over), every 50 ms:
    // on a busy machine many reports come late, and the earliest of more of
    // them lies nearer the truth.
    static constexpr qint64 kTimingYoungUs = 50000;
    // A bell handed over is placed again when the model moves its moment
    // by more than this.
    static constexpr qint64 kReplaceUs = 2000;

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
    qint64 m_lostAt = 0;                   // when a running stream was lost
    SinkClock m_sinkClock;                 // where the stream is heard when
    qint64 m_accountWallAt = 0;            // the latest account's own moment
    pa_time_event *m_timingTimer = nullptr;
    pa_time_event *m_placeLater = nullptr; // places the waiting bell once the timing is known
    qint64 m_bellAt = 0;
    // The frame the bell handed over was written at by position; -1 when
    // it was placed by the point read, or began.
    qint64 m_placedFrame = -1;
    // A copy of that bell lies in the server's queue, to be written over
    // when it is placed again.
    bool m_copyQueued = false;
    qint64 m_bellEndsAt = 0;               // when the last bell written whole ends
    qint64 m_writtenUntil = 0;             // when what was written last ends
    std::optional<Sound> m_next;           // to begin at m_nextAt; none: silence
    qint64 m_nextAt = 0;
    qint64 m_nextWallLessSteady = 0;
    qint64 m_bellWallLessSteady = 0;
    std::optional<qint64> m_wallLessSteady;   // as last looked at
    std::deque<qint64> m_takenBack;        // moments of bells taken back, the latest few
    bool m_hasNext = false;
    pa_defer_event *m_placer = nullptr;    // places the bells given
    struct Given
    {
        std::optional<Sound> bell;         // none: silence
        qint64 atUs = 0;
        qint64 wallLessSteady = 0;         // the reading atUs was taken by
    };
    std::vector<Given> m_given;            // given, not placed yet, in order
    bool m_holdPlacing = false;
};
