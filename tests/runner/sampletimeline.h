#pragma once
// When each sample of a recording of a sink's monitor was made, on the wall
// clock (CLOCK_REALTIME) and on the monotonic clock, from when its reads
// arrived: each read notes both clocks as it returns and how many samples
// had then arrived (MonitorTimeline makes them).
//
// The rule: a sample cannot arrive before the sink made it, and a read that
// finds its data waiting arrives late, so the earliest arrivals fix the
// timeline: for every half second of samples the read that arrived earliest
// against the sample clock is kept, and the line that runs under all of
// those and closest to them (the edge of their lower hull over their middle)
// maps a sample's index to its time. A window whose every read came late
// lies above the line and does not move it. The slope takes up the drift
// between the sound server's clock and the system's (about 1 ms a second
// was seen on a PulseAudio null sink). A piece (below) shorter than two
// seconds is too short for a slope of its own and takes the longest piece's,
// through its earliest arrival: the clocks drift alike all through. How well
// the line holds: the windows within 2 ms of it, and the farthest of those.
//
// The timeline is made of pieces. A sink that is suspended delivers nothing
// until it resumes, and then its samples continue their count while the
// clocks moved on; samples lost on the way do the same (PipeWire's monitor
// loses blocks of 128 samples on a busy machine). So where the earliest
// arrivals of the next four seconds of samples all lie more than 2 ms above
// the earliest of the two seconds before, the drift taken out (the sample
// clock and the system's parted for good, not a reader held up and catching
// up), a new piece begins, and each sample is mapped through the line of its
// own piece. A read that came late just before lies below the reads after
// and stays with the piece before. A wall clock that is set moves against
// the monotonic one: a change of more than 2 ms between them over eight
// reads in a row begins a piece too. Samples that were made before such a
// jump and delivered only after it are counted after it: nothing in their
// arrival tells them apart.
//
// A sink makes its sound in blocks, whose last sample arrives with the
// block; the line goes through the blocks' ends, so a sample is put up to a
// block before its block was made (blockFrames() says how long that is).
//
// Qt Core only, for the tests and the benchmarks alike.
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

// One read of the recording: how many whole samples (frames) had arrived
// once it returned, and the two clocks then (µs).
struct MonitorArrival
{
    qint64 frames;
    qint64 wallUs;
    qint64 monoUs;
};

// The fitted timeline of a recording's arrivals: pieces, each with a line
// per clock from a sample's index to the moment it was made.
class SampleTimeline
{
public:
    static constexpr double kWindowSeconds = 0.5;
    static constexpr double kAboveUs = 2000;      // a window farther above the line than this is not on it
    static constexpr double kPartedUs = 2000;     // the sample clock and a system clock parted
    static constexpr double kForGoodSeconds = 4;  // ... for this many seconds of samples
    static constexpr double kBehindSeconds = 2;   // ... from the earliest of this many before
    static constexpr double kLeastForGoodSeconds = 0.2;   // too little recorded after it to say yet
    static constexpr double kShortSeconds = 2;    // a piece too short for a slope of its own

    // A clock's line through a piece: the moment its first sample was made
    // and how long a sample lasts (µs).
    struct Line
    {
        double atUs = 0;
        double usPerFrame = 0;
        int windows = 0;
        int kept = 0;
        double worstUs = 0;   // the kept window farthest from the line
        double span = 0;      // samples from the first window's earliest read to the last's
        bool sloped = false;  // whether the slope is the piece's own
    };
    struct Piece
    {
        qint64 first = 0;   // index of its first sample
        Line wall, mono;
    };

    static SampleTimeline fit(const std::vector<MonitorArrival> &a, int rate)
    {
        SampleTimeline t;
        t.m_rate = rate;
        if (a.empty())
            return t;
        t.m_frames = a.back().frames;
        t.m_block = blockOf(a);
        const std::vector<size_t> starts = pieceStarts(a, rate);
        for (size_t s = 0; s < starts.size(); ++s) {
            const size_t from = starts[s], to = s + 1 < starts.size() ? starts[s + 1] : a.size();
            Piece p;
            // The samples the first read of a piece brought belong to it.
            p.first = from == 0 ? 0 : a[from - 1].frames;
            p.wall = fitLine(a, from, to, p.first, rate, &MonitorArrival::wallUs);
            p.mono = fitLine(a, from, to, p.first, rate, &MonitorArrival::monoUs);
            t.m_pieces.push_back(p);
        }
        // The clocks drift alike all through: a piece too short for a slope
        // of its own takes the longest piece's.
        const auto longest = std::max_element(t.m_pieces.begin(), t.m_pieces.end(),
                                              [](const Piece &x, const Piece &y) { return x.mono.span < y.mono.span; });
        for (size_t s = 0; s < starts.size(); ++s) {
            Piece &p = t.m_pieces[s];
            if (p.mono.sloped || !longest->mono.sloped)
                continue;
            const size_t from = starts[s], to = s + 1 < starts.size() ? starts[s + 1] : a.size();
            p.wall = fitLine(a, from, to, p.first, rate, &MonitorArrival::wallUs, longest->wall.usPerFrame);
            p.mono = fitLine(a, from, to, p.first, rate, &MonitorArrival::monoUs, longest->mono.usPerFrame);
        }
        return t;
    }

    bool isEmpty() const { return m_pieces.empty(); }
    int rate() const { return m_rate; }
    // How many samples the arrivals it was fitted on cover.
    qint64 frames() const { return m_frames; }
    const std::vector<Piece> &pieces() const { return m_pieces; }

    // The sink's block as it came: the samples that most often arrived
    // together. A sample is put up to this much before its block was made.
    qint64 blockFrames() const { return m_block; }
    double blockUs() const { return double(m_block) * 1e6 / m_rate; }

    // The moment the sample `seconds` into the recording was made (µs).
    qint64 wallUsAt(double seconds) const { return at(seconds, &Piece::wall); }
    qint64 monoUsAt(double seconds) const { return at(seconds, &Piece::mono); }
    // Where in the recording the sample made at `wallUs` lies (seconds);
    // of the pieces that cover that moment, the latest.
    double secondsAtWall(qint64 wallUs) const
    {
        for (auto p = m_pieces.rbegin(); p != m_pieces.rend(); ++p) {
            const double frame = double(p->first) + (double(wallUs) - p->wall.atUs) / p->wall.usPerFrame;
            if (frame >= double(p->first) || std::next(p) == m_pieces.rend())
                return frame / m_rate;
        }
        return 0;
    }

    // How well the lines hold: windows in all, windows on their lines, and
    // the kept window farthest from its line, of either clock (µs).
    int windows() const { return sum(&Line::windows); }
    int windowsKept() const { return sum(&Line::kept); }
    double worstResidualUs() const
    {
        double worst = 0;
        for (const Piece &p : m_pieces)
            worst = std::max({worst, p.wall.worstUs, p.mono.worstUs});
        return worst;
    }
    // For a failure message or a measurement's log. The drift is how much
    // longer than a second a second of samples lasts on the monotonic clock.
    QString describe() const
    {
        QStringList pieces;
        for (const Piece &p : m_pieces)
            pieces << QStringLiteral("from %1 s: %2 of %3 windows on the line, worst %4 ms off, drift %5 ms/s")
                          .arg(double(p.first) / m_rate, 0, 'f', 3)
                          .arg(p.mono.kept).arg(p.mono.windows)
                          .arg(std::max(p.wall.worstUs, p.mono.worstUs) / 1000, 0, 'f', 2)
                          .arg((p.mono.usPerFrame * m_rate / 1e6 - 1) * 1000, 0, 'f', 2);
        return QStringLiteral("%1 s recorded in blocks of %2 ms, %3 piece(s): ")
                   .arg(double(m_frames) / m_rate, 0, 'f', 3).arg(blockUs() / 1000, 0, 'f', 1).arg(m_pieces.size())
            + pieces.join(QStringLiteral("; "));
    }

private:
    using Clock = qint64 MonitorArrival::*;

    // The median count of samples that arrived together: reads that come
    // within 0.3 ms of the one before are one block read in pieces.
    static qint64 blockOf(const std::vector<MonitorArrival> &a)
    {
        std::vector<qint64> blocks;
        qint64 from = 0;
        for (size_t k = 1; k < a.size(); ++k)
            if (a[k].monoUs - a[k - 1].monoUs > 300) {
                blocks.push_back(a[k - 1].frames - from);
                from = a[k - 1].frames;
            }
        if (blocks.empty())
            return a.empty() ? 0 : a.back().frames;
        std::nth_element(blocks.begin(), blocks.begin() + qsizetype(blocks.size() / 2), blocks.end());
        return blocks[blocks.size() / 2];
    }

    // How long a sample lasts on the monotonic clock, roughly: the median
    // slope of the earliest arrivals of windows a second apart, which a jump
    // between them does not move.
    static double roughUsPerFrame(const std::vector<MonitorArrival> &a, int rate)
    {
        const double nominal = 1e6 / rate;
        const qint64 window = qint64(kWindowSeconds * rate);
        std::vector<std::pair<double, double>> lows;
        qint64 current = -1;
        for (const MonitorArrival &r : a) {
            const double x = double(r.frames - 1), y = double(r.monoUs) - x * nominal;
            if ((r.frames - 1) / window != current) {
                lows.emplace_back(x, y);
                current = (r.frames - 1) / window;
            } else if (y < lows.back().second) {
                lows.back() = {x, y};
            }
        }
        std::vector<double> slopes;
        for (size_t w = 2; w < lows.size(); ++w)
            slopes.push_back((lows[w].second - lows[w - 2].second) / (lows[w].first - lows[w - 2].first));
        if (slopes.empty())
            return nominal;
        std::nth_element(slopes.begin(), slopes.begin() + qsizetype(slopes.size() / 2), slopes.end());
        return nominal + slopes[slopes.size() / 2];
    }

    // The reads that begin a piece: the first, and each from which the
    // earliest arrivals parted from those before for good.
    static std::vector<size_t> pieceStarts(const std::vector<MonitorArrival> &a, int rate)
    {
        const size_t n = a.size();
        const qint64 forGood = qint64(kForGoodSeconds * rate), behind = qint64(kBehindSeconds * rate);
        // Arrivals against the sample clock, the drift taken out.
        const double usPerFrame = roughUsPerFrame(a, rate);
        std::vector<double> y(n);
        for (size_t k = 0; k < n; ++k)
            y[k] = double(a[k].monoUs) - double(a[k].frames - 1) * usPerFrame;
        // The earliest arrival from each read over the next four seconds of
        // samples, and whether enough was recorded after it to tell.
        std::vector<double> ahead(n);
        std::vector<bool> known(n);
        std::deque<size_t> lows;   // candidates for the minimum, latest at the back
        for (size_t k = n; k-- > 0;) {
            while (!lows.empty() && y[lows.front()] >= y[k])
                lows.pop_front();
            lows.push_front(k);
            while (a[lows.back()].frames > a[k].frames + forGood)
                lows.pop_back();
            ahead[k] = y[lows.back()];
            known[k] = a[n - 1].frames - a[k].frames >= qint64(kLeastForGoodSeconds * rate);
        }
        std::vector<size_t> starts{0};
        // The current piece's last two seconds of samples, as candidates for
        // their earliest arrival: the earliest at the front.
        std::deque<size_t> before;
        for (size_t k = 0; k < n; ++k) {
            while (!before.empty() && a[before.front()].frames + behind < a[k].frames)
                before.pop_front();
            // Later for good: samples lost, or a sink suspended. A read that
            // came late just before is no part of it: it lies below every
            // read after.
            bool parted = !before.empty() && known[k] && ahead[k] > y[before.front()] + kPartedUs
                && (k + 1 == n || y[k] >= ahead[k + 1] - kPartedUs);
            // The wall clock set: wall less monotonic moved and stays moved
            // over the next reads (one read preempted between its two clocks
            // does not).
            if (!parted && k > starts.back()) {
                const double was = double(a[k - 1].wallUs - a[k - 1].monoUs);
                size_t j = k;
                while (j < n && j < k + 8 && std::fabs(double(a[j].wallUs - a[j].monoUs) - was) > kPartedUs)
                    ++j;
                parted = j == k + 8;
            }
            if (parted) {
                starts.push_back(k);
                before.clear();
            }
            while (!before.empty() && y[before.back()] >= y[k])
                before.pop_back();
            before.push_back(k);
        }
        return starts;
    }

    // The lower envelope of reads [from, to) on one clock; with a slope
    // given, or too short for one, a line of that slope (else the nominal
    // one) through the earliest read.
    static Line fitLine(const std::vector<MonitorArrival> &a, size_t from, size_t to, qint64 first, int rate,
                        Clock clock, double slope = 0)
    {
        const double nominal = 1e6 / rate;
        // Each window's earliest read: (sample index from the piece's
        // first, time from the piece's first read).
        const double t0 = double(a[from].*clock);
        const qint64 window = qint64(kWindowSeconds * rate);
        std::vector<std::pair<double, double>> lows;
        qint64 current = -1;
        for (size_t k = from; k < to; ++k) {
            const double x = double(a[k].frames - 1 - first);
            const double y = double(a[k].*clock) - t0;
            const qint64 w = (a[k].frames - 1 - first) / window;
            if (w != current) {
                lows.emplace_back(x, y);
                current = w;
            } else if (y - x * nominal < lows.back().second - lows.back().first * nominal) {
                lows.back() = {x, y};
            }
        }
        Line line;
        line.windows = int(lows.size());
        line.span = lows.back().first - lows.front().first;
        if (slope > 0 || lows.size() < 3 || line.span < kShortSeconds * rate) {
            if (slope <= 0)
                slope = nominal;
            double low = lows.front().second - lows.front().first * slope;
            for (const auto &[x, y] : lows)
                low = std::min(low, y - x * slope);
            line.atUs = t0 + low;
            line.usPerFrame = slope;
            line.kept = line.windows;
            for (const auto &[x, y] : lows)
                line.worstUs = std::max(line.worstUs, y - x * slope - low);
            return line;
        }
        // The line under every window's earliest read that lies closest to
        // them all: the edge of their lower hull over their middle. The
        // hull is taken against the nominal rate, which it does not change.
        line.sloped = true;
        std::vector<std::pair<double, double>> hull;
        double middle = 0;
        for (const auto &[x, y] : lows) {
            const std::pair<double, double> p{x, y - x * nominal};
            while (hull.size() >= 2) {
                const auto &[x0, y0] = hull[hull.size() - 2];
                const auto &[x1, y1] = hull.back();
                if ((x1 - x0) * (p.second - y0) - (y1 - y0) * (p.first - x0) > 0)
                    break;
                hull.pop_back();
            }
            hull.push_back(p);
            middle += x;
        }
        middle /= double(lows.size());
        size_t edge = 0;
        while (edge + 2 < hull.size() && hull[edge + 1].first < middle)
            ++edge;
        const auto &[x0, y0] = hull[edge];
        const auto &[x1, y1] = hull[edge + 1];
        const double rise = (y1 - y0) / (x1 - x0);
        line.usPerFrame = nominal + rise;
        line.atUs = t0 + y0 - x0 * rise;
        for (const auto &[x, y] : lows) {
            const double above = y - (line.atUs - t0) - x * line.usPerFrame;
            if (above <= kAboveUs) {
                ++line.kept;
                line.worstUs = std::max(line.worstUs, above);
            }
        }
        return line;
    }

    qint64 at(double seconds, Line Piece::*clock) const
    {
        if (m_pieces.empty())
            return 0;
        const double frame = seconds * m_rate;
        auto p = std::upper_bound(m_pieces.begin(), m_pieces.end(), frame,
                                  [](double f, const Piece &piece) { return f < double(piece.first); });
        const Piece &piece = p == m_pieces.begin() ? *p : *std::prev(p);
        const Line &line = piece.*clock;
        return qint64(std::llround(line.atUs + (frame - double(piece.first)) * line.usPerFrame));
    }

    int sum(int Line::*field) const
    {
        int total = 0;
        for (const Piece &p : m_pieces)
            total += p.wall.*field + p.mono.*field;
        return total;
    }

    std::vector<Piece> m_pieces;
    qint64 m_frames = 0;
    qint64 m_block = 0;
    int m_rate = 44100;
};
