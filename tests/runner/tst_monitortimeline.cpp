#include "monitortimeline.h"
#include "ownserver.h"
#include "pipedchild.h"
#include "sampletimeline.h"

#include <QtTest>
#include <atomic>
#include <random>
#include <sys/ioctl.h>

// The recording of a sink's monitor with the moment each sample was made:
// on arrivals made up here, the line follows the earliest ones through held
// up reads, drift, a suspended sink and a wall clock that is set; on real
// servers, clicks handed to a stream of their own at known moments are put
// just after those moments, also after the sink was suspended.

namespace {

// Clicks into a sink through a pacat stream of their own (5 ms latency),
// one on every quarter second while on. Each sample is handed to pacat at
// the wall-clock time it stands for; while pacat's stream lags, the silence
// due meanwhile is dropped rather than queued, so that no click waits
// behind it. A click's hand-over is the moment the write that carries it
// began, plus the samples ahead of it in that write: it cannot be heard
// before.
class ClickWriter
{
public:
    struct Click
    {
        qint64 wallUs, monoUs;   // handed over
    };

    ClickWriter(const QString &server, const QString &sink, int rate) : m_rate(rate)
    {
        m_ok = m_pacat.start({QStringLiteral("pacat"), QStringLiteral("-s"), server, QStringLiteral("-d"), sink,
                              QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                              QStringLiteral("--rate=%1").arg(rate), QStringLiteral("--channels=1"),
                              QStringLiteral("--latency-msec=5")},
                             PipedChild::WriteItsInput);
        if (m_ok) {
            RaiseMeasuring(m_pacat.pid());
            m_thread = std::thread([this] { run(); });
        }
    }
    ~ClickWriter()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool ok() const { return m_ok; }
    void clicking(bool on) { m_clicking = on; }
    std::vector<Click> clicks() const
    {
        std::lock_guard lock(m_mutex);
        return m_clicks;
    }
    // The clicks handed over after `wallUs`, once there are `count`.
    bool waitForClicks(qint64 wallUs, int count, int timeoutMs = 30000) const
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeoutMs) {
            const std::vector<Click> all = clicks();
            if (std::count_if(all.begin(), all.end(), [&](const Click &c) { return c.wallUs > wallUs; }) >= count)
                return true;
            QTest::qWait(20);
        }
        return false;
    }

private:
    void run()
    {
        // A pacat that went away must end this thread, not the test.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        RaiseMeasuring();
        constexpr qint64 kQuarterUs = 250000;
        const int clickFrames = m_rate * 3 / 1000;
        const qint64 t0 = ClockUs(CLOCK_REALTIME);
        // The frame a moment falls on, the first at or after it.
        auto frameOf = [&](qint64 wallUs) { return ((wallUs - t0) * m_rate + 999999) / 1000000; };
        qint64 quarter = (t0 / kQuarterUs + 1) * kQuarterUs;   // the next quarter second
        qint64 done = 0;          // frames handed over or dropped
        qint64 clickFrom = -1;    // the current click's first frame
        std::vector<qint16> piece;
        while (!m_stop) {
            const qint64 due = (ClockUs(CLOCK_REALTIME) - t0) * m_rate / 1000000;
            int queued = 0;
            if (::ioctl(m_pacat.fd(), FIONREAD, &queued) != 0)
                queued = 0;
            const bool lagging = queued > m_rate * 2 * 2 / 1000;
            qint64 startsAt = -1;
            for (; frameOf(quarter) < due; quarter += kQuarterUs)
                if (!lagging && m_clicking && frameOf(quarter) >= done)
                    startsAt = clickFrom = frameOf(quarter);
            if (!lagging && due > done) {
                piece.assign(size_t(due - done), 0);
                const qint64 clickEnd = clickFrom >= 0 ? std::min(clickFrom + clickFrames, due) : 0;
                for (qint64 i = std::max(clickFrom, done); i < clickEnd; ++i)
                    piece[size_t(i - done)] = qint16((i - clickFrom) % 8 < 4 ? 16383 : -16383);
                const qint64 wall = ClockUs(CLOCK_REALTIME), mono = ClockUs(CLOCK_MONOTONIC);
                if (::write(m_pacat.fd(), piece.data(), piece.size() * 2) < 0)
                    return;
                if (startsAt >= 0) {
                    const qint64 ahead = (startsAt - done) * 1000000 / m_rate;
                    std::lock_guard lock(m_mutex);
                    m_clicks.push_back({wall + ahead, mono + ahead});
                }
            }
            done = due;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    int m_rate;
    PipedChild m_pacat;
    bool m_ok = false;
    std::thread m_thread;
    std::atomic<bool> m_stop{false}, m_clicking{false};
    mutable std::mutex m_mutex;
    std::vector<Click> m_clicks;
};

} // namespace

// Reads of a recording as a reader sees them. The sink makes blocks of 88
// samples, each at the moment of its last sample, and the reader takes up to
// 64 at a time of what is there, mostly at once, now and then a little late.
struct MadeUp
{
    double seconds = 20;
    double drift = 0.0011;   // the sample clock's rate against the monotonic one, less 1
    double wallSlew = 0;     // the wall clock's rate against the monotonic one, less 1
    QVector<QPointF> stalls{};      // the reader held up: (monotonic s, for s)
    QVector<QPointF> suspended{};   // the sink made nothing: (at its own s, for s)
    QVector<QPointF> wallSteps{};   // the wall clock set: (monotonic s, by s)
};
Q_DECLARE_METATYPE(MadeUp)

class TstMonitorTimeline : public QObject
{
    Q_OBJECT

    static constexpr int kRate = 44100;
    static constexpr qint64 kMono0 = 5'000'000'000;
    static constexpr qint64 kWall0 = 1'700'000'000'000'000;

    static constexpr int kBlock = 88;

    // When sample `i` of a made-up recording was made (µs, monotonic). A
    // block is made whole before or after a suspension.
    static double madeMono(const MadeUp &m, qint64 i)
    {
        double us = double(i) / kRate * (1 + m.drift) * 1e6;
        for (const QPointF &s : m.suspended)
            if (i / kBlock * kBlock >= qint64(s.x() * kRate))
                us += s.y() * 1e6;
        return double(kMono0) + us;
    }
    static double wallAt(const MadeUp &m, double monoUs)
    {
        double us = (monoUs - double(kMono0)) * (1 + m.wallSlew);
        for (const QPointF &s : m.wallSteps)
            if (monoUs >= double(kMono0) + s.x() * 1e6)
                us += s.y() * 1e6;
        return double(kWall0) + us;
    }
    // Whether the wall clock was set within 10 ms of a moment: a sample
    // made just before and read just after is put after, as nothing tells.
    static bool nearStep(const MadeUp &m, double monoUs)
    {
        return std::any_of(m.wallSteps.begin(), m.wallSteps.end(),
                           [&](const QPointF &s) { return std::fabs(monoUs - double(kMono0) - s.x() * 1e6) < 10000; });
    }

    static std::vector<MonitorArrival> arrivals(const MadeUp &m)
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> prompt(20, 80), late(200, 3000), chance(0, 1);
        std::vector<MonitorArrival> out;
        const qint64 total = qint64(m.seconds * kRate);
        qint64 got = 0, made = 0;   // samples read, samples made by `now`
        double now = kMono0;
        while (got < total) {
            if (made == got)
                now = std::max(now, madeMono(m, got + kBlock - 1));
            for (const QPointF &s : m.stalls) {
                const double from = double(kMono0) + s.x() * 1e6;
                if (now >= from && now < from + s.y() * 1e6)
                    now = from + s.y() * 1e6;
            }
            while (made < total && madeMono(m, made + kBlock - 1) <= now)
                made += kBlock;
            got += std::min<qint64>(64, made - got);
            now += chance(random) < 0.9 ? prompt(random) : late(random);
            out.push_back({got, qint64(wallAt(m, now)), qint64(now)});
        }
        return out;
    }

    // The first loud samples after 50 ms of quiet (seconds into the recording).
    static QVector<double> onsets(const QVector<float> &x, int rate)
    {
        QVector<double> out;
        qsizetype last = -rate;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (std::fabs(x[i]) < 0.1f)
                continue;
            if (i - last > rate / 20)
                out << double(i) / rate;
            last = i;
        }
        return out;
    }

private slots:
    void followsTheEarliestArrivals_data()
    {
        QTest::addColumn<MadeUp>("made");
        QTest::addColumn<int>("pieces");
        QTest::newRow("steady") << MadeUp{.drift = 0} << 1;
        QTest::newRow("a sink clock 1.1 ms a second slow") << MadeUp{} << 1;
        QTest::newRow("a sink clock 1.1 ms a second fast") << MadeUp{.drift = -0.0011} << 1;
        QTest::newRow("a wall clock slewed by the time service") << MadeUp{.wallSlew = 0.0005} << 1;
        QTest::newRow("a reader held up now and then") << MadeUp{.stalls = {{3, 0.3}, {7.2, 0.05}, {11, 0.8}}} << 1;
        QTest::newRow("a reader held up for 2.5 s") << MadeUp{.stalls = {{5, 2.5}}} << 1;
        QTest::newRow("a sink suspended for 3 s") << MadeUp{.suspended = {{8, 3}}} << 2;
        QTest::newRow("suspended twice, 40 ms lost, a reader held up between")
            << MadeUp{.stalls = {{14, 0.4}}, .suspended = {{4, 3}, {9.5, 0.5}, {12, 0.04}}} << 4;
        // PipeWire's monitor under load: a block of 128 samples lost, later
        // four at once.
        QTest::newRow("2.9 ms of samples lost, then 11.6 ms") << MadeUp{.suspended = {{6, 0.0029}, {13, 0.0116}}} << 3;
        QTest::newRow("resumed 0.6 s before the end") << MadeUp{.suspended = {{19.4, 3}}} << 2;
        QTest::newRow("the wall clock set back 10 s") << MadeUp{.wallSteps = {{10, -10}}} << 2;
        QTest::newRow("set an hour on, then suspended")
            << MadeUp{.suspended = {{12, 3}}, .wallSteps = {{6, 3600}}} << 3;
        QTest::newRow("too short for a slope") << MadeUp{.seconds = 1.5} << 1;
    }
    void followsTheEarliestArrivals()
    {
        QFETCH(MadeUp, made);
        QFETCH(int, pieces);
        const SampleTimeline t = SampleTimeline::fit(arrivals(made), kRate);
        QVERIFY2(int(t.pieces().size()) == pieces, qPrintable(t.describe()));
        // Drift not taken up over a short recording costs its span's worth.
        const double tolerance = made.seconds < SampleTimeline::kShortSeconds ? 2000 : 200;
        double worst = 0;
        QString where;
        for (double p = 0; p < made.seconds; p += 0.01) {
            const double mono = madeMono(made, qint64(p * kRate));
            if (nearStep(made, mono))
                continue;
            const std::pair<qint64, double> mapped[] = {{t.monoUsAt(p), mono}, {t.wallUsAt(p), wallAt(made, mono)}};
            for (const auto &[got, truth] : mapped)
                if (std::fabs(double(got) - truth) > worst) {
                    worst = std::fabs(double(got) - truth);
                    where = QStringLiteral("%1 µs off at %2 s").arg(double(got) - truth, 0, 'f', 0).arg(p);
                }
            // Back from the wall clock, where it showed no moment twice.
            if (made.wallSteps.isEmpty())
                QVERIFY2(std::fabs(t.secondsAtWall(t.wallUsAt(p)) - p) < 1e-4, qPrintable(QString::number(p)));
        }
        QVERIFY2(worst <= tolerance, qPrintable(where + QStringLiteral("\n") + t.describe()));
    }

    void clicksLandJustAfterTheirHandOver_data()
    {
        QTest::addColumn<ServerKind>("kind");
        QTest::addColumn<bool>("suspend");
        QTest::newRow("pulseaudio, suspended between") << ServerKind::PulseAudio << true;
        // PipeWire suspends no sink that is in use: its monitor goes on, and
        // what plays into it is silent from then on (see SuspendSink).
        QTest::newRow("pipewire") << ServerKind::PipeWire << false;
    }
    // A click cannot be heard before it was handed over; if even the most
    // punctual is heard more than a few ms after, the timeline is late. A
    // sink suspended for 3 s between two runs of clicks must not move the
    // ones after it.
    void clicksLandJustAfterTheirHandOver()
    {
        QFETCH(ServerKind, kind);
        QFETCH(bool, suspend);
        REQUIRE_SERVER_KIND(kind);
        const std::unique_ptr<OwnSoundServer> server = MakeOwnServer(kind);
        QVERIFY2(server->start(QStringLiteral("s16le"), kRate), "the sound server did not start");
        MonitorTimeline rec;
        QVERIFY2(rec.start(QStringLiteral("rs"), server->address()), "parec did not start recording");
        ClickWriter writer(server->address(), QStringLiteral("rs"), rec.rate());
        QVERIFY2(writer.ok(), "pacat did not start");

        // Measured from the first click heard on: before it, pacat's stream
        // was still being made.
        writer.clicking(true);
        QElapsedTimer waited;
        waited.start();
        while (onsets(rec.left(), rec.rate()).isEmpty()) {
            QVERIFY2(waited.elapsed() < 30000, "no click heard in 30 s");
            QTest::qWait(50);
        }
        constexpr int kClicks = 12;
        QVector<std::pair<qint64, qint64>> measured;   // from, until (wall µs)
        auto clicks = [&] {
            const qint64 from = ClockUs(CLOCK_REALTIME);
            QVERIFY2(writer.waitForClicks(from, kClicks), "pacat took too few clicks in 30 s");
            writer.clicking(false);
            const qint64 until = writer.clicks().back().wallUs;
            measured << std::pair{from, until};
            QVERIFY2(rec.waitUntilMade(until + 200000), qPrintable(rec.timeline().describe()));
        };
        clicks();
        if (QTest::currentTestFailed())
            return;
        if (suspend) {
            // Suspended for as long as the test means it to be; nothing to wait for.
            QVERIFY(SuspendSink(server->address(), QStringLiteral("rs"), true));
            std::this_thread::sleep_for(std::chrono::seconds(3));
            const qint64 resumed = ClockUs(CLOCK_REALTIME);
            QVERIFY(SuspendSink(server->address(), QStringLiteral("rs"), false));
            QVERIFY2(rec.waitUntilMade(resumed + 300000), qPrintable(rec.timeline().describe()));
            // The recording went on where it stopped, the clocks did not.
            QVERIFY2(rec.timeline().pieces().size() == 2, qPrintable(rec.timeline().describe()));
        }
        writer.clicking(true);
        clicks();
        if (QTest::currentTestFailed())
            return;
        rec.stop();

        const SampleTimeline t = rec.timeline();
        const QVector<double> heard = onsets(rec.left(), rec.rate());
        QStringList listed;
        std::vector<double> late;   // ms, on either clock
        for (const ClickWriter::Click &c : writer.clicks()) {
            if (std::none_of(measured.begin(), measured.end(),
                             [&](const auto &m) { return c.wallUs > m.first && c.wallUs <= m.second; }))
                continue;
            QVector<double> near;
            for (double p : heard)
                if (std::abs(t.wallUsAt(p) - c.wallUs) < 125000)
                    near << p;
            if (near.size() != 1) {
                QStringList all;
                for (double p : heard)
                    all << QStringLiteral("%1").arg(double(t.wallUsAt(p) - c.wallUs) / 1000, 0, 'f', 1);
                QFAIL(qPrintable(QStringLiteral("%1 sounds within 125 ms of a click; all sounds against its "
                                                "hand-over (ms): %2\n%3")
                                     .arg(near.size()).arg(all.join(' '), t.describe())));
            }
            const double wallMs = double(t.wallUsAt(near[0]) - c.wallUs) / 1000;
            late.push_back(wallMs);
            late.push_back(double(t.monoUsAt(near[0]) - c.monoUs) / 1000);
            listed << QString::number(wallMs, 'f', 1);
        }
        QVERIFY2(listed.size() >= 2 * kClicks, qPrintable(listed.join(' ')));
        std::sort(late.begin(), late.end());
        const QByteArray figures = "clicks heard from " + QByteArray::number(late.front(), 'f', 1) + " to "
            + QByteArray::number(late.back(), 'f', 1) + " ms after their hand-over, median "
            + QByteArray::number(late[late.size() / 2], 'f', 1) + " ms";
        qInfo("%s; at %d Hz%s, each (ms): %s; %s", figures.constData(), rec.rate(),
              rec.raised() ? ", recorder raised" : "", qPrintable(listed.join(' ')), qPrintable(t.describe()));
        // The line puts a sample up to a block before its block was made, and
        // may be off by as much as the earliest reads lie off it (more on a busy
        // machine, where the recorder does not run above the load).
        const double block = t.blockUs() / 1000, scatter = t.worstResidualUs() / 1000;
        QVERIFY2(late.front() > -block - scatter - 0.5, figures.constData());
        // The most punctual click comes within what pacat's stream holds, a
        // block for the sink to take it and one for the server to pass it on
        // (PipeWire's pulse server does), and 5 ms for a busy machine. The
        // others may wait behind a stream that lagged.
        QVERIFY2(late.front() < 5 + 2 * block + scatter + 5, figures.constData());
    }
};

QTEST_MAIN(TstMonitorTimeline)
#include "tst_monitortimeline.moc"
