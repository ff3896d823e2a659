// Measures when the bell runner's bells start against the second they ring
// on: rings at consecutive seconds go through the real ring loop, the player
// and the sound server's sink, and the sink's monitor is recorded.
//
//   build/bench/sondrel-onset [rings=20] [sink=$VELMOR_TEST_SINK or the default sink] [--busy|--heavier]
//
// (With --case, the real Sondrel program on a sound server of the
// benchmark's own instead: see onsetcases.h.)
//
// --busy runs the busy-machine load beside it for the whole measurement:
// stress-ng --cpu <twice the cores> --hdd 2 --vm 2 --vm-bytes 512M; --heavier
// twice that: --cpu <4 x cores> --hdd 4 --vm 4.
//
// The recording is anchored on reference clicks that this program writes
// into the same sink through a pacat stream of its own, paced by the clock so
// that a click's first sample is handed over at a known moment: half-way
// through every second from two before the first ring to two after the
// last, away from the bells. A line through the clicks handed over on time
// maps wall-clock time onto the recording, its slope taking up the drift
// between the sound server's clock and the system's; the reference stream's
// requested latency is added to every onset, so the figures err late, never
// early. When allowed (as root) the measuring side, and only it, runs at a
// raised priority: the runner's threads keep an ordinary user's.
//
// Prints the median and worst onset, the worst error of the spacing of
// consecutive bells against one second, and whether every bell was heard
// whole: its full length, with no gap inside. Refuses to print figures, and
// ends with 2, when the anchoring does not hold together: the clicks in the
// recording are not the clicks handed over, too few were handed over on
// time, more than a few lie off the line through the others, a bell would
// begin before its second, or
// the line's slope is more than two clocks can drift. Ends with 1 when a bell is missing, split or not whole.
#include "bellgaps.h"
#include "benchdb.h"
#include "benchload.h"
#include "onsetcases.h"
#include "usondrel.h"
#include "sinkoutput.h"
#include "waveplayer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kClickLatencyMs = 5;
constexpr double kThreshold = 0.05;

// A short tone of 1 kHz at half scale, starting at full level: a clear onset.
void writeBell(const QString &path)
{
    QVector<qint16> tone(kRate / 5);
    for (qsizetype i = 0; i < tone.size(); ++i)
        tone[i] = qint16(std::lround(16383 * std::sin(2 * M_PI * 1000 * double(i) / kRate + M_PI / 2)));
    WriteBenchWave(path, kRate, tone);
}

void makeDatabase(const QString &programDir, int rows, QTime first)
{
    const QString bell = programDir + QStringLiteral("/bell.wav");
    writeBell(bell);
    MakeBenchDatabase(programDir, bell, rows, first);
}

// Raises a thread or process of the measuring side (the reference clicks,
// the recorder) when allowed: under load they would otherwise be late
// themselves, and the anchoring would be refused.
bool raise(pid_t id)
{
    return ::setpriority(PRIO_PROCESS, id_t(id), -15) == 0;
}

// Silence into a pacat stream in real time, with a 3 ms click at each of the
// given epoch times (ms). Each click is noted as handed over on time, late, or
// dropped (with the silence around it, while pacat lagged).
class ReferenceStream
{
public:
    enum Fate : char { Pending, OnTime, Late, Dropped };

    ReferenceStream(const QString &sink, std::vector<qint64> clickMs)
        : m_clicks(std::move(clickMs)), m_fates(m_clicks.size())
    {
        for (auto &f : m_fates)
            f = Pending;
        const QByteArray cmd = "exec nice -n -15 pacat --raw --format=s16le --rate=44100 --channels=1 --latency-msec="
            + QByteArray::number(kClickLatencyMs) + " -d " + sink.toUtf8() + " 2>/dev/null";
        m_pipe = popen(cmd.constData(), "w");
        if (m_pipe)
            m_thread = std::thread([this] { run(); });
    }
    ~ReferenceStream() { end(); }
    void end()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_pipe)
            pclose(m_pipe);
        m_pipe = nullptr;
    }
    bool ok() const { return m_pipe != nullptr || m_ended; }
    const std::vector<qint64> &clicks() const { return m_clicks; }
    Fate fate(size_t i) const { return Fate(m_fates[i].load()); }

private:
    // Each sample is handed to pacat at the wall-clock time it stands for;
    // while pacat's stream has not started to flow (or lags), the silence
    // due meanwhile is dropped rather than queued, so the queue never delays
    // a click. A click handed over more than 2 ms after its time is late.
    void run()
    {
        // The measuring side may run ahead of other work when it is allowed
        // to (as root); the runner's own threads never are.
        m_raised = raise(pid_t(::syscall(SYS_gettid)));
        const int fd = fileno(m_pipe);
        const qint64 t0 = QDateTime::currentMSecsSinceEpoch();
        qint64 done = 0;   // samples handed over or dropped
        std::vector<qint16> piece;
        auto sampleOf = [&](size_t k) { return (m_clicks[k] - t0) * kRate / 1000; };
        while (!m_stop) {
            const qint64 due = (QDateTime::currentMSecsSinceEpoch() - t0) * kRate / 1000;
            int queued = 0;
            if (::ioctl(fd, FIONREAD, &queued) != 0)
                queued = 0;
            if (queued > kRate * 2 / 1000) {
                for (size_t k = 0; k < m_clicks.size(); ++k)
                    if (sampleOf(k) >= done && sampleOf(k) < due)
                        m_fates[k] = Dropped;
                done = due;
            } else if (due > done) {
                piece.assign(size_t(due - done), 0);
                for (size_t k = 0; k < m_clicks.size(); ++k) {
                    // Nothing of a click whose start was dropped.
                    if (m_fates[k] == Dropped)
                        continue;
                    const qint64 first = sampleOf(k);
                    for (qint64 i = std::max(first, done); i < std::min(first + kRate * 3 / 1000, due); ++i)
                        piece[size_t(i - done)] = qint16((i - first) % 8 < 4 ? 16383 : -16383);
                    if (first >= done && first < due)
                        m_fates[k] = (due - first) * 1000 / kRate > 2 ? Late : OnTime;
                }
                if (::write(fd, piece.data(), piece.size() * 2) < 0)
                    return;
                done = due;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        m_ended = true;
    }

    std::vector<qint64> m_clicks;
    std::vector<std::atomic<char>> m_fates;
    FILE *m_pipe = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    bool m_ended = false;

public:
    std::atomic<bool> m_raised{false};
};

struct Onset
{
    double at;       // seconds into the recording
    double length;   // seconds the sound lasts
};

// Sounds in the recording's left channel: their first loud sample after at
// least 50 ms of quiet, and how long they last.
std::vector<Onset> findOnsets(const std::vector<float> &x)
{
    std::vector<Onset> out;
    const qsizetype quiet = kRate / 20;
    qsizetype last = -quiet - 1;
    for (qsizetype i = 0; i < qsizetype(x.size()); ++i) {
        if (std::fabs(x[size_t(i)]) < kThreshold)
            continue;
        if (i - last > quiet)
            out.push_back({double(i) / kRate, 0});
        last = i;
        out.back().length = double(i) / kRate - out.back().at;
    }
    return out;
}

constexpr double kBellSeconds = 0.2;
// Two clocks (the sound server's, the system's) differ by far less than
// this; more means the recording lost or gained samples.
constexpr double kMaxDriftPerSecond = 0.002;

// Gaps inside a bell, between its first and last loud sample.
int gapsIn(const std::vector<float> &x, const Onset &o)
{
    const qsizetype a = qsizetype(o.at * kRate), b = qsizetype((o.at + o.length) * kRate);
    return GapsInside(x.data(), qsizetype(x.size()), kRate, a, b + 1, float(kThreshold));
}

constexpr double kClickToleranceS = 0.002;
// How far before its true place the line may put a bell under load: the
// clicks that make it lie up to 2 ms off it, and the busy machine's bells
// were seen up to 3 ms before the runner's moment.
constexpr double kLineToleranceMs = 5;

// The line y = anchor + scale * x through the points, by least squares.
std::pair<double, double> fitLine(const std::vector<std::pair<double, double>> &points)
{
    double mx = 0, my = 0;
    for (const auto &[x, y] : points) {
        mx += x;
        my += y;
    }
    mx /= double(points.size());
    my /= double(points.size());
    double sxy = 0, sxx = 0;
    for (const auto &[x, y] : points) {
        sxy += (x - mx) * (y - my);
        sxx += (x - mx) * (x - mx);
    }
    const double scale = sxx > 0 ? sxy / sxx : 1.0;
    return {scale, my - scale * mx};
}

[[noreturn]] void refuse(const char *why)
{
    std::fprintf(stderr, "anchoring does not hold, no figures: %s\n", why);
    std::exit(2);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Sondrel"));
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--case")))
        return RunOnsetCase(args.mid(1));
    QStringList pos = args.mid(1);
    BenchLoad load(BenchLoad::take(pos));
    const int rings = pos.size() > 0 ? std::max(2, pos.at(0).toInt()) : 20;
    QString sink = pos.size() > 1 ? pos.at(1) : qEnvironmentVariable("VELMOR_TEST_SINK");
    if (sink.isEmpty())
        sink = QStringLiteral("@DEFAULT_SINK@");

    if (!load.start()) {
        std::fprintf(stderr, "stress-ng did not start\n");
        return 2;
    }

    // The rings are set once the runner is ready: it waits for its database
    // while this holds it, and its stream flows; then the first ring comes a
    // few seconds later. A runner started a few seconds before fixed rings
    // would be measured while it still starts, on a busy machine for
    // seconds: no promise is made for that.
    const QDateTime start = QDateTime::currentDateTime();
    if (start.time().secsTo(QTime(23, 59, 59)) < rings + 120) {
        std::fprintf(stderr, "too close to midnight for %d rings\n", rings);
        return 2;
    }
    QTemporaryDir dir;
    makeDatabase(dir.path(), rings, QTime(23, 0, 0));
    Connection hold;
    hold.setConnectionString(BuildConnectionString(dir.path() + QStringLiteral("/DBFile/DBVelmor2010.mdb")));
    hold.exec(QStringLiteral("BEGIN EXCLUSIVE"));

    QTemporaryDir recDir;
    const QString recPath = recDir.filePath(QStringLiteral("rec.raw"));
    QProcess parec;
    parec.setStandardOutputFile(recPath);
    const QString monitor = sink == QLatin1String("@DEFAULT_SINK@") ? QStringLiteral("@DEFAULT_MONITOR@")
                                                                     : sink + QStringLiteral(".monitor");
    parec.start(QStringLiteral("parec"), {QStringLiteral("-d"), monitor, QStringLiteral("--format=s16le"),
                                          QStringLiteral("--rate=44100"), QStringLiteral("--channels=2")});
    if (!parec.waitForStarted(5000)) {
        std::fprintf(stderr, "parec did not start\n");
        return 2;
    }
    const bool recorderRaised = raise(pid_t(parec.processId()));

    SinkOutput output;
    output.open();
    WavePlayer player(&output);
    Tfsondrel window(&player);
    window.loop.setProgramDir(dir.path());
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!output.onTime()) {
        if (waited.elapsed() > 60000) {
            std::fprintf(stderr, "the runner's sound stream did not flow within 60 s\n");
            return 2;
        }
        app.processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    const QTime now = QTime::currentTime();
    const QTime first = QTime(now.hour(), now.minute(), now.second()).addSecs(4);
    const qint64 firstEpoch = QDateTime(start.date(), first).toSecsSinceEpoch();
    MoveBenchRings(hold, first);
    hold.exec(QStringLiteral("COMMIT"));

    // A click half-way through each second from two before the first ring
    // to two after the last: far from the bells, which end within 0.3 s.
    std::vector<qint64> clickMs;
    for (qint64 sec = firstEpoch - 2; sec <= firstEpoch + rings + 1; ++sec)
        clickMs.push_back(sec * 1000 + 500);
    ReferenceStream reference(sink, clickMs);
    if (!reference.ok()) {
        std::fprintf(stderr, "pacat did not start\n");
        return 2;
    }

    const qint64 endMs = (firstEpoch + rings + 2) * 1000 + 700;
    QTimer::singleShot(int(endMs - QDateTime::currentMSecsSinceEpoch()), &app, &QCoreApplication::quit);
    app.exec();
    reference.end();
    parec.terminate();
    parec.waitForFinished(3000);
    load.stop();

    QFile f(recPath);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no recording\n");
        return 2;
    }
    const QByteArray raw = f.readAll();
    std::vector<float> left;
    left.reserve(size_t(raw.size() / 4));
    for (qsizetype at = 0; at + 4 <= raw.size(); at += 4)
        left.push_back(qFromLittleEndian<qint16>(raw.constData() + at) / 32768.0f);

    // Clicks last a few ms, bells 200 ms.
    std::vector<double> clicks;
    std::vector<Onset> bells;
    for (const Onset &o : findOnsets(left)) {
        if (o.length < 0.05)
            clicks.push_back(o.at);
        else
            bells.push_back(o);
    }
    // The clicks that reached pacat are the clicks in the recording, in
    // order; those handed over on time fix the timeline. Sound time
    // (seconds into the recording) = anchor + scale * (wall time - first
    // click's). Both come from a line through the on-time clicks; the
    // clicks must agree with it within 2 ms, or pacat's stream lagged.
    std::vector<size_t> sent;
    for (size_t k = 0; k < clickMs.size(); ++k)
        if (reference.fate(k) == ReferenceStream::OnTime || reference.fate(k) == ReferenceStream::Late)
            sent.push_back(k);
    if (clicks.size() != sent.size()) {
        const QByteArray why = QByteArray::number(qlonglong(sent.size())) + " reference clicks were handed over, "
            + QByteArray::number(qlonglong(clicks.size())) + " are in the recording";
        refuse(why.constData());
    }
    std::vector<std::pair<double, double>> points;   // (wall s since the first click, recording s)
    for (size_t j = 0; j < sent.size(); ++j)
        if (reference.fate(sent[j]) == ReferenceStream::OnTime)
            points.emplace_back(double(clickMs[sent[j]] - clickMs[0]) / 1000.0, clicks[j] - kClickLatencyMs / 1000.0);
    // A few clicks fix the line, if some lie near each end of the span.
    const double spanSeconds = double(clickMs.back() - clickMs.front()) / 1000.0;
    const auto nearStart = std::count_if(points.begin(), points.end(), [&](const auto &p) { return p.first < spanSeconds / 3; });
    const auto nearEnd = std::count_if(points.begin(), points.end(), [&](const auto &p) { return p.first > spanSeconds * 2 / 3; });
    if (points.size() < 4 || nearStart == 0 || nearEnd == 0) {
        const QByteArray why = "only " + QByteArray::number(qlonglong(points.size())) + " of "
            + QByteArray::number(qlonglong(clickMs.size())) + " reference clicks were handed over on time ("
            + QByteArray::number(qlonglong(nearStart)) + " in the first third, " + QByteArray::number(qlonglong(nearEnd))
            + " in the last)";
        refuse(why.constData());
    }
    // A click that reached the sink late (pacat's own stream lagged) lies
    // off the line through the others and is left out; more than a few of
    // them, and the timeline is not to be trusted.
    const size_t onTime = points.size();
    double scale = 1, anchor = 0, worstResidual = 0;
    for (int pass = 0; pass < 2; ++pass) {
        std::tie(scale, anchor) = fitLine(points);
        worstResidual = 0;
        std::vector<std::pair<double, double>> kept;
        for (const auto &[x, y] : points) {
            const double off = std::fabs(y - (anchor + scale * x));
            if (off <= kClickToleranceS)
                kept.emplace_back(x, y);
            if (pass == 1)
                worstResidual = std::max(worstResidual, off);
        }
        if (pass == 0)
            points = kept;
    }
    const QByteArray leftOut = QByteArray::number(qlonglong(onTime - points.size())) + " of "
        + QByteArray::number(qlonglong(onTime)) + " reference clicks handed over on time lie more than 2 ms off the line";
    if (points.size() < 4 || points.size() * 4 < onTime * 3) {
        const QByteArray why = leftOut + " through the others: more than a quarter, the line is not to be trusted";
        refuse(why.constData());
    }
    if (worstResidual > kClickToleranceS) {
        const QByteArray why = leftOut + " and were left out; the line through the rest still leaves a click "
            + QByteArray::number(worstResidual * 1000, 'f', 2) + " ms off it";
        refuse(why.constData());
    }
    const double span = double(clickMs.back() - clickMs.front()) / 1000.0;
    const double drift = (scale - 1.0) * span;
    if (std::fabs(scale - 1.0) > kMaxDriftPerSecond) {
        const QByteArray why = "the recording runs " + QByteArray::number(drift * 1000, 'f', 1) + " ms off over "
            + QByteArray::number(span, 'f', 0) + " s: more than two clocks drift";
        refuse(why.constData());
    }

    // Each bell belongs to the ring whose second it follows.
    std::vector<double> late(size_t(rings), std::nan(""));
    std::vector<int> heard(size_t(rings), 0);
    int whole = 0, gaps = 0, stray = 0;
    QByteArray broken;
    for (const Onset &b : bells) {
        // Seconds after the first ring's second; the first click lies 1.5 s before it.
        const double onset = (b.at - anchor) / scale - 1.5;
        const long ring = std::lround(std::floor(onset + 0.5));
        if (ring < 0 || ring >= rings) {
            ++stray;
            continue;
        }
        const double ms = (onset - double(ring)) * 1000.0;
        // The runner never begins a bell before its moment after the second:
        // one recorded earlier than the line's own error allows means the
        // recording lost or gained sound on the way.
        if (ms < -kLineToleranceMs) {
            const QByteArray why = "bell " + QByteArray::number(qlonglong(ring + 1)) + " would begin "
                + QByteArray::number(-ms, 'f', 1) + " ms before its second";
            refuse(why.constData());
        }
        if (heard[size_t(ring)]++ == 0)
            late[size_t(ring)] = ms;
        const int g = gapsIn(left, b);
        gaps += g;
        if (g == 0 && std::fabs(b.length - kBellSeconds) < 0.002)
            ++whole;
        else
            broken += QByteArray(broken.isEmpty() ? "" : ", ") + "bell " + QByteArray::number(qlonglong(ring + 1)) + ": "
                + QByteArray::number(b.length * 1000, 'f', 1) + " ms, " + QByteArray::number(g) + " gaps";
    }
    std::vector<double> sorted;
    int missing = 0, split = 0;
    for (int i = 0; i < rings; ++i) {
        if (heard[size_t(i)] == 0)
            ++missing;
        else
            sorted.push_back(late[size_t(i)]);
        if (heard[size_t(i)] > 1)
            ++split;
    }
    double worstSpacing = 0;
    for (int i = 1; i < rings; ++i)
        if (heard[size_t(i)] && heard[size_t(i - 1)])
            worstSpacing = std::max(worstSpacing, std::fabs(late[size_t(i)] - late[size_t(i - 1)]));
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    const double worst = sorted.empty() ? 0 : sorted.back();

    std::printf("measuring side raised:  %s (the runner's threads: never)\n",
                recorderRaised && reference.m_raised ? "yes, nice -15" : "no");
    std::printf("load:                   %s\n", load.describe());
    std::printf("rings:                  %d, bells heard: %d, missing: %d, split: %d, stray sounds: %d\n", rings,
                rings - missing, missing, split, stray);
    std::printf("bells whole:            %d of %d (%d gaps of 1 ms or more inside bells)\n", whole, rings, gaps);
    if (!broken.isEmpty())
        std::printf("not whole:              %s\n", broken.constData());
    std::printf("onset median:           %.1f ms after the second\n", median);
    std::printf("onset worst:            %.1f ms (earliest %.1f ms)\n", worst, sorted.empty() ? 0 : sorted.front());
    std::printf("spacing error worst:    %.1f ms\n", worstSpacing);
    std::printf("each bell (ms):        ");
    for (double l : late)
        std::printf(" %.0f", l);
    std::printf("\n");
    std::printf("reference:              %zu of %zu clicks anchor the timeline, worst off their line %.2f ms, drift %.1f ms over %.0f s\n",
                points.size(), clickMs.size(), worstResidual * 1000, drift * 1000.0, span);
    return (missing == 0 && split == 0 && whole == rings) ? 0 : 1;
}
