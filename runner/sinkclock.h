#pragma once
#include <QtGlobal>
#include <deque>
#include <optional>
#include <vector>

// Where in the sound stream lies the sample heard at a given moment of the
// steady clock (CLOCK_MONOTONIC, which nobody sets), worked out from the
// sound server's accounts of where it had read the stream to and when.
//
// The model is a line through the accounts since it last started over:
// - One account alone can be wrong by tens of ms: a server whose sink thread
//   was held up reads behind and catches up in a burst, so the account puts
//   every later moment that much too early in the stream. Such accounts lie
//   above the line through the others and are passed over. (PipeWire reads
//   a whole block at a time, so its accounts lie up to a block above the
//   line: the line runs along the earliest of them.)
// - The line's slope takes up the drift between the sink's clock and the
//   steady clock (seen at 1 ms a second), which over the second a bell is
//   placed ahead would move it as much. Accounts older than the window go.
//   Until the accounts span enough time for their spread, the line is flat
//   through the earliest of the last few seconds'.
// - The one rule for starting over: when every account of the last
//   kRecentUs lies off the line through the ones before by more than
//   kShiftUs, all on the same side, the server's timeline has moved (a sink
//   suspended and resumed, a server that fell behind, a block jump): the
//   model starts over from those accounts. A held-up sink is late in one
//   account, not in all of a second's. The server's own events (suspended,
//   started, underflow, moved, a new stream) start it over at once (clear).
class SinkClock
{
public:
    // At steady time `atUs` the server had read the stream to `readUs`
    // (microseconds of sound from the stream's start), and what it read then
    // is heard `sinkUs` later. True when the model started over with it.
    bool add(qint64 atUs, qint64 readUs, qint64 sinkUs);
    void clear() { m_points.clear(); }
    bool empty() const { return m_points.empty(); }
    // Whether the reports since the model last started over span less than
    // kFlatUs.
    bool young() const { return m_points.empty() || m_points.back().at - m_points.front().at < kFlatUs; }
    // The stream time (microseconds from its start) heard at steady time
    // `steadyUs`; nothing before the first account.
    std::optional<qint64> streamTimeAt(qint64 steadyUs) const;

    // Accounts older than this are dropped: the drift they show is old.
    static constexpr qint64 kWindowUs = 30000000;
    // An account this far above the line is a sink that was held up.
    static constexpr qint64 kHeldUpUs = 2000;
    // A slope steeper than this is no clock's drift.
    static constexpr double kMaxDrift = 0.002;
    // The span whose accounts, all off the line, make a new timeline, and
    // how many it must hold: the server is asked every quarter second.
    static constexpr qint64 kRecentUs = 700000;
    static constexpr int kRecentAccounts = 3;
    // How far off the line all of them must lie, beyond how far above it
    // the server's accounts lie as a rule (most of them): more than its
    // jitter, less than a bell may be off.
    static constexpr qint64 kShiftUs = 4000;

    // A line needs this many accounts over this span: over a shorter one
    // the drift is not seen, and the earliest account is taken alone.
    static constexpr int kLineAccounts = 6;
    static constexpr qint64 kLineSpanUs = 2500000;
    // And the accounts' usual spread above it must be small against the
    // span: at most this much of it, or the slope would be the spread's.
    static constexpr double kSpreadPerSpan = 0.00025;
    // Without a line, the earliest account of this span is taken.
    static constexpr qint64 kFlatUs = 3000000;

    // The steady time at which stream time 0 is heard, over time.
    struct Line
    {
        double slope = 0;
        double at = 0;       // the line's value at `origin`
        qint64 origin = 0;
        double valueAt(qint64 t) const { return at + slope * double(t - origin); }
    };

private:
    struct Point
    {
        qint64 at;       // steady time of the account
        qint64 offset;   // steady time at which stream time 0 is heard
    };
    // The line through the points given, along the earliest of them.
    template <typename It>
    static Line lineOf(It first, It last);
    // How far above the line accounts lie as a rule: the 80th percentile.
    static double usualOf(std::vector<double> &above);
    // Whether the accounts of the last kRecentUs all lie off the line
    // through the ones before, on one side; their first when they do.
    std::optional<std::deque<Point>::iterator> newTimeline();

    std::deque<Point> m_points;
};
