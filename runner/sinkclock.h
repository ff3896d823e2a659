#pragma once
#include <QtGlobal>
#include <deque>
#include <optional>

// Where in the sound stream lies the sample heard at a given moment of the
// wall clock, worked out from the sound server's accounts of where it had
// read the stream to and when.
//
// One account alone can be wrong by tens of ms: a server whose sink thread
// was held up reads behind and catches up in a burst, so the account puts
// every later moment that much too early in the stream, and a bell placed
// by it begins early. Such accounts lie above the line through the others
// and are passed over. The line's slope takes up the drift between the
// sink's clock and the wall clock (seen at 1 ms a second), which over the
// second a bell is placed ahead would move it as much.
class SinkClock
{
public:
    // At wall time `atUs` the server had read the stream to `readUs`
    // (microseconds of sound from the stream's start), and what it read then
    // is heard `sinkUs` later. `wallLessSteadyUs` is the wall clock less a
    // steady one, then: it moves only when the wall clock is set.
    void add(qint64 atUs, qint64 readUs, qint64 sinkUs, qint64 wallLessSteadyUs);
    // A new stream counts from zero again.
    void clear() { m_points.clear(); }
    bool empty() const { return m_points.empty(); }
    // The stream time (microseconds from its start) heard at wall time
    // `wallUs`; nothing before the first account.
    std::optional<qint64> streamTimeAt(qint64 wallUs) const;

    // Accounts older than this are dropped: the drift they show is old.
    static constexpr qint64 kWindowUs = 30000000;
    // An account this far above the line is a sink that was held up.
    static constexpr qint64 kHeldUpUs = 2000;
    // A slope steeper than this is no clock's drift.
    static constexpr double kMaxDrift = 0.002;
    // The wall clock set by more than this (the time service stepping it
    // after a start, someone correcting it) makes the accounts before it
    // wrong by the step: they would place every bell that much off until
    // they aged out. Below it, the two clocks read a moment apart.
    static constexpr qint64 kClockSetUs = 20000;

private:
    struct Point
    {
        qint64 at;       // wall time of the account
        qint64 offset;   // wall time at which stream time 0 is heard
    };
    std::deque<Point> m_points;
    qint64 m_wallLessSteady = 0;
};
