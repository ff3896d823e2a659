#pragma once
#include "waveplayer.h"

#include <QAudioFormat>
#include <memory>
#include <optional>
#include <vector>

// One audio stream kept open for the program's life, silent between bells.
// Short sounds given to a fresh stream each time are often lost or clipped by
// the sound server; written into a stream that is already running they arrive
// whole and on time.
//
// The stream keeps seconds of sound queued on the server (the bell, or the
// silence after it), so a thread that is not scheduled for a while (a busy
// machine, an ordinary user who cannot raise its priority) breaks no bell.
// A bell still begins at its frame: the queued sound from that frame on is
// written over. The depth of the queue only says how long a stall a bell
// survives.
//
// A bell is placed by where the server plays, not by when the stream next
// asks for data. One given a second ahead (playAt) is written at its place
// in the stream, worked out from the server's accounts of its timing, and
// begins on its moment however late the threads that give and write it
// are scheduled within that second. One given in its own second (play)
// begins a fixed moment after that second's boundary, or at once when that
// moment has passed.
//
// Moments are given on the wall clock, which says which second a ring is
// due, and placed on the steady clock, which nobody sets: a bell given ahead
// lands a second later however the wall clock is set meanwhile (the ring
// loop takes it back when the setting moves its second).
//
// The stream takes the sound server's own sample format and is made again
// when the server restarts; bells are turned into that format only when they
// are written, so a server that comes back with another format plays them
// right.
class SinkOutput : public SoundOutput
{
public:
    SinkOutput();
    ~SinkOutput() override;
    SinkOutput(const SinkOutput &) = delete;
    SinkOutput &operator=(const SinkOutput &) = delete;

    // What the sound server says: its stream runs, or ran until a moment
    // ago (a server that restarts is back within the time a bell may wait).
    bool hasDevice() const override;
    // The sound replaces the one playing at the moment it starts.
    void play(const Sound &sound) override;
    // Begins exactly at `atUs`, placed by the stream's position while that
    // lies well ahead of what the server plays.
    void playAt(const Sound &sound, qint64 atUs) override;
    // Silence from `atUs` on instead of the bell given for then.
    void withdraw(qint64 atUs) override;
    // Ends the sound playing at the moment a bell given now would start.
    void stop() override;
    bool takenBack(qint64 atUs) const override;

    // Connects the stream, so the first bell does not wait for it; returns
    // whether the stream runs. Waits no longer than `waitMs` for the sound
    // server. Without one, it is looked for again and again from then on:
    // a server that starts after the runner is found.
    bool open(int waitMs = 2000);
    // Whether a bell given now begins at its moment: the stream flows and
    // the sink plays what it is given within a few ms. A sink that was idle
    // before the stream came may have played up to two seconds ahead, and a
    // bell given before that has passed is late.
    bool onTime();
    // The stream's format on the server; invalid while it does not run.
    QAudioFormat format() const;
    // While held, the sound thread leaves the bells given to it waiting, as
    // a busy machine may keep it from them for a moment. For tests.
    void holdPlacing(bool held);

    // How long after its second's boundary a bell given in that second
    // begins: time for the tick to give it and for the write to reach the
    // server before it plays. A bell given a second ahead (playAt) begins on
    // the boundary itself.
    static constexpr int kStartAfterSecondMs = 35;
    // How much sound the stream keeps queued.
    static constexpr int kQueuedMs = 2000;

    class Stream;

private:
    // The moments of the bells given ahead, on the wall clock as given and
    // on the steady clock they are placed by.
    struct Given
    {
        qint64 wallUs;
        qint64 steadyUs;
    };
    static constexpr size_t kGivenKept = 4;
    std::optional<qint64> givenAt(qint64 atUs) const;
    std::vector<Given> m_given;
    std::unique_ptr<Stream> m_stream;
};
