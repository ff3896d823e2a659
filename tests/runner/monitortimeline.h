#pragma once
// A recording of a sink's monitor that knows when each of its samples was
// made, on the wall clock (CLOCK_REALTIME) and on the monotonic clock, so
// that a test can say "the sound that starts at p seconds into the
// recording was heard at W" and hold W against the second it was due.
//
// The rule: parec records the monitor (2 ms latency unless told otherwise)
// and its output is read on a thread of its own in reads of 256 bytes; each
// read notes both clocks as it returns and how many samples had then
// arrived. A sample cannot arrive before the sink made it, and a read that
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
// clocks moved on; samples lost on the way do the same. So where the earliest
// arrivals of the next four seconds of samples all lie more than 20 ms above
// the lowest of the four seconds before (the sample clock and the system's
// parted for good, not a reader held up and catching up), a new piece
// begins, and each sample is mapped through the line of its own piece. A
// wall clock that is set moves against the monotonic one: a change of more
// than 20 ms between them over eight reads in a row begins a piece too.
// Samples that were made before such a jump and delivered only after it are
// counted after it: nothing in their arrival tells them apart.
//
// A sink makes its sound in blocks, whose last sample arrives with the
// block; the line goes through the blocks' ends, so a sample is put up to a
// block before its block was made (blockFrames() says how long that is). The
// short latency keeps blocks short. On PipeWire it also makes the whole graph
// run in the shortest blocks the server allows (256 samples at 48 kHz, where
// a stream asking for 25 ms gets 1024), which a test of what plays into the
// sink may have to take into account.
// The recording is made at the server's own rate unless told otherwise: on
// PipeWire at any other, its blocks are resampled into counts that wobble by
// some 5 ms against the clock, and the line holds no better than that.
// Where the process may (as root), the reader and parec run at real-time
// priority, so that on a busy machine their reads still come promptly now
// and then.
//
// Depends on Qt Core and POSIX only, for the tests and the benchmarks alike.
#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

inline qint64 ClockUs(clockid_t clock)
{
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// A measuring thread (or process, by its id) raised above the load it
// measures, when allowed: real time first, else nice -15. Says whether it was.
inline bool RaiseMeasuring(pid_t id = 0)
{
    sched_param p{};
    p.sched_priority = 10;
    if (id == 0 ? ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &p) == 0
                : ::sched_setscheduler(id, SCHED_FIFO, &p) == 0)
        return true;
    const id_t who = id_t(id == 0 ? pid_t(::syscall(SYS_gettid)) : id);
    return ::setpriority(PRIO_PROCESS, who, -15) == 0;
}

// A program whose standard output we read, or whose standard input we
// write, through a pipe. Ended with SIGTERM, then SIGKILL if it lingers.
class PipedChild
{
public:
    enum Direction { ReadItsOutput, WriteItsInput };

    PipedChild() = default;
    ~PipedChild() { end(); }
    PipedChild(const PipedChild &) = delete;
    PipedChild &operator=(const PipedChild &) = delete;

    bool start(const QStringList &argv, Direction direction)
    {
        int fds[2];
        if (argv.isEmpty() || ::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        const int ours = direction == ReadItsOutput ? fds[0] : fds[1];
        const int theirs = direction == ReadItsOutput ? fds[1] : fds[0];
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, theirs, direction == ReadItsOutput ? 1 : 0);
        if (direction == ReadItsOutput)
            ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        QList<QByteArray> args;
        for (const QString &a : argv)
            args << a.toLocal8Bit();
        std::vector<char *> cargs;
        for (QByteArray &a : args)
            cargs.push_back(a.data());
        cargs.push_back(nullptr);
        pid_t pid = -1;
        const int failed = ::posix_spawnp(&pid, cargs[0], &actions, nullptr, cargs.data(), environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(theirs);
        if (failed) {
            ::close(ours);
            return false;
        }
        m_pid = pid;
        m_fd = ours;
        return true;
    }

    int fd() const { return m_fd; }
    pid_t pid() const { return m_pid; }

    // Ends the program and closes our end of the pipe.
    void end(int graceMs = 3000)
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
            while (::waitpid(m_pid, nullptr, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > until) {
                    ::kill(m_pid, SIGKILL);
                    ::waitpid(m_pid, nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            m_pid = -1;
        }
        closeFd();
    }
    void closeFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
};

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
    static constexpr double kPartedUs = 20000;    // the sample clock and a system clock parted
    static constexpr double kForGoodSeconds = 4;  // ... for this many seconds of samples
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
        const auto longest = std::max_element(t.m_pieces.begin(), t.m_pieces.end(), [](const Piece &x, const Piece &y) {
            return x.mono.span < y.mono.span;
        });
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
    // For a failure message or a measurement's log.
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

    // The arrival of a read against the sample clock: its time less that of
    // its last sample on the nominal rate (µs).
    static double offset(const MonitorArrival &a, int rate, Clock clock)
    {
        return double(a.*clock) - double(a.frames - 1) * 1e6 / rate;
    }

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

    // The reads that begin a piece: the first, and each from which the
    // earliest arrivals parted from those before for good.
    static std::vector<size_t> pieceStarts(const std::vector<MonitorArrival> &a, int rate)
    {
        const size_t n = a.size();
        const qint64 forGood = qint64(kForGoodSeconds * rate);
        // The earliest arrival from each read over the next four seconds of
        // samples, and whether that much was recorded after it.
        std::vector<double> ahead(n);
        std::vector<bool> known(n);
        std::deque<size_t> lows;   // candidates for the minimum, latest at the back
        for (size_t k = n; k-- > 0;) {
            const double y = offset(a[k], rate, &MonitorArrival::monoUs);
            while (!lows.empty() && offset(a[lows.front()], rate, &MonitorArrival::monoUs) >= y)
                lows.pop_front();
            lows.push_front(k);
            while (a[lows.back()].frames > a[k].frames + forGood)
                lows.pop_back();
            ahead[k] = offset(a[lows.back()], rate, &MonitorArrival::monoUs);
            known[k] = a[n - 1].frames - a[k].frames >= qint64(kLeastForGoodSeconds * rate);
        }
        std::vector<size_t> starts{0};
        // The current piece's last four seconds of samples, as candidates for
        // their lowest arrival: the lowest at the front.
        std::deque<size_t> before;
        for (size_t k = 0; k < n; ++k) {
            while (!before.empty() && a[before.front()].frames + forGood < a[k].frames)
                before.pop_front();
            bool parted = !before.empty() && known[k]
                && ahead[k] > offset(a[before.front()], rate, &MonitorArrival::monoUs) + kPartedUs;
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
            const double y = offset(a[k], rate, &MonitorArrival::monoUs);
            while (!before.empty() && offset(a[before.back()], rate, &MonitorArrival::monoUs) >= y)
                before.pop_back();
            before.push_back(k);
        }
        return starts;
    }

    // The lower envelope of reads [from, to) on one clock; with a slope
    // given, or too short for one, a line of that slope (else the nominal
    // one) through the earliest read.
    static Line fitLine(const std::vector<MonitorArrival> &a, size_t from, size_t to, qint64 first, int rate, Clock clock,
                        double slope = 0)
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

// Records a sink's monitor (s16le, stereo) and fits its timeline.
class MonitorTimeline
{
public:
    // Records at `rate`, or at the server's own default rate when 0, asking
    // the server for `latencyMs` (see the header).
    explicit MonitorTimeline(int rate = 0, int latencyMs = 2) : m_rate(rate), m_latencyMs(latencyMs) {}
    ~MonitorTimeline() { stop(); }
    MonitorTimeline(const MonitorTimeline &) = delete;
    MonitorTimeline &operator=(const MonitorTimeline &) = delete;

    // Starts recording `sink`'s monitor on `server` (a PULSE_SERVER
    // address; the default server when empty); returns once samples arrive.
    // A recorder records once.
    bool start(const QString &sink, const QString &server = {}, int timeoutMs = 15000)
    {
        if (m_rate <= 0)
            m_rate = ServerRate(server);
        QStringList argv = {QStringLiteral("parec"), QStringLiteral("-d"), sink + QStringLiteral(".monitor"),
                            QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(m_rate),
                            QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=%1").arg(m_latencyMs)};
        if (!server.isEmpty())
            argv << QStringLiteral("-s") << server;
        if (!m_parec.start(argv, PipedChild::ReadItsOutput))
            return false;
        m_raised = RaiseMeasuring(m_parec.pid());
        m_thread = std::thread([this] { run(); });
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_arrivals.empty() || m_ended; });
        const bool flowing = !m_arrivals.empty();
        lock.unlock();
        if (!flowing)
            stop();
        return flowing;
    }

    // Ends the recording; what was recorded stays.
    void stop()
    {
        m_parec.end();
        if (m_thread.joinable())
            m_thread.join();
        m_parec.closeFd();
    }

    int rate() const { return m_rate; }
    // Whether the reader and parec run above the load (see the header).
    bool raised() const { return m_raised && m_readerRaised; }

    qint64 frames() const
    {
        std::lock_guard lock(m_mutex);
        return m_arrivals.empty() ? 0 : m_arrivals.back().frames;
    }
    double seconds() const { return double(frames()) / m_rate; }

    // The left channel recorded so far.
    QVector<float> left() const
    {
        QByteArray raw;
        {
            std::lock_guard lock(m_mutex);
            raw = m_raw;
        }
        QVector<float> x(raw.size() / 4);
        for (qsizetype i = 0; i < x.size(); ++i)
            x[i] = qFromLittleEndian<qint16>(raw.constData() + i * 4) / 32768.0f;
        return x;
    }

    // The timeline of what was recorded so far.
    SampleTimeline timeline() const
    {
        std::vector<MonitorArrival> arrivals;
        {
            std::lock_guard lock(m_mutex);
            if (m_fitted.frames() == (m_arrivals.empty() ? 0 : m_arrivals.back().frames) && !m_fitted.isEmpty())
                return m_fitted;
            arrivals = m_arrivals;
        }
        SampleTimeline fitted = SampleTimeline::fit(arrivals, m_rate);
        std::lock_guard lock(m_mutex);
        m_fitted = fitted;
        return fitted;
    }
    qint64 wallUsAt(double seconds) const { return timeline().wallUsAt(seconds); }
    qint64 monoUsAt(double seconds) const { return timeline().monoUsAt(seconds); }

    // Waits until the samples the sink made at the wall-clock moment `wallUs`
    // are in the recording. A caller on the application's thread keeps its
    // events going meanwhile.
    bool waitUntilMade(qint64 wallUs, int timeoutMs = 15000) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const SampleTimeline t = timeline();
            if (!t.isEmpty() && t.wallUsAt(double(t.frames() - 1) / m_rate) >= wallUs)
                return true;
            if (std::chrono::steady_clock::now() > until)
                return false;
            {
                std::unique_lock lock(m_mutex);
                if (m_ended)
                    return false;
                m_changed.wait_for(lock, std::chrono::milliseconds(20));
            }
            if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
                QCoreApplication::processEvents();
        }
    }

    // All reads so far, for a measurement that looks at them itself.
    std::vector<MonitorArrival> arrivals() const
    {
        std::lock_guard lock(m_mutex);
        return m_arrivals;
    }

private:
    void run()
    {
        m_readerRaised = RaiseMeasuring();
        char buf[256];
        qint64 bytes = 0;
        for (;;) {
            const ssize_t n = ::read(m_parec.fd(), buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            const qint64 mono = ClockUs(CLOCK_MONOTONIC);
            const qint64 wall = ClockUs(CLOCK_REALTIME);
            bytes += n;
            {
                std::lock_guard lock(m_mutex);
                m_raw.append(buf, n);
                if (m_arrivals.empty() || m_arrivals.back().frames < bytes / 4)
                    m_arrivals.push_back({bytes / 4, wall, mono});
            }
            m_changed.notify_all();
        }
        std::lock_guard lock(m_mutex);
        m_ended = true;
        m_changed.notify_all();
    }

    // The default sample rate `pactl info` reports; 44.1 kHz when it says none.
    static int ServerRate(const QString &server)
    {
        QStringList args;
        if (!server.isEmpty())
            args << QStringLiteral("-s") << server;
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), args << QStringLiteral("info"));
        if (pactl.waitForFinished(10000))
            for (const QByteArray &line : pactl.readAllStandardOutput().split('\n'))
                if (line.startsWith("Default Sample Specification:") && line.endsWith("Hz"))
                    if (const int rate = line.mid(line.lastIndexOf(' ') + 1).chopped(2).toInt(); rate > 0)
                        return rate;
        return 44100;
    }

    int m_rate;
    int m_latencyMs;
    PipedChild m_parec;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    QByteArray m_raw;
    std::vector<MonitorArrival> m_arrivals;
    mutable SampleTimeline m_fitted;
    bool m_ended = false;
    bool m_raised = false;
    std::atomic<bool> m_readerRaised{false};
};
