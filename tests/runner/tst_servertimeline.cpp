#include "heardbells.h"
#include "ownserver.h"
#include "soundrecorder.h"

#include <QtTest>
#include <chrono>
#include <thread>

// The real runner on a sound server of the test's own while the server's
// timeline moves under it: the sink suspended and resumed, the server killed
// and started again, the server started after the runner; and PipeWire in
// steady running. Every bell due a moment after the event is heard whole,
// once, at its pitch and near its second, measured on the wall clock
// through a recording of the sink's monitor whose every read is timed.
class TstServerTimeline : public QObject
{
    Q_OBJECT

    enum class Event { None, Suspended, Restarted, StartedLate };

    static constexpr double kBellSeconds = 0.3;

    using Clock = std::chrono::system_clock;
    static void sleepUntilUs(qint64 wallUs)
    {
        std::this_thread::sleep_until(Clock::time_point(std::chrono::microseconds(wallUs)));
    }
    static qint64 nowUs() { return ClockUs(CLOCK_REALTIME); }

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Sondrel")); }

    void timelineMoves_data()
    {
        QTest::addColumn<ServerKind>("kind");
        QTest::addColumn<Event>("event");
        QTest::addColumn<int>("rings");
        QTest::addColumn<double>("afterS");     // bells due this long after the event are checked
        QTest::addColumn<double>("withinMs");   // each of them this close to its second
        QTest::addColumn<double>("medianMs");   // and their median this close
        const auto pa = ServerKind::PulseAudio;
        const auto pw = ServerKind::PipeWire;
        QTest::newRow("pulseaudio, suspended 3 s") << pa << Event::Suspended << 14 << 1.0 << 20.0 << 20.0;
        // A null sink of PulseAudio's that has nothing to play renders two
        // seconds ahead at once, and cannot take them back for a stream that
        // comes after: a fresh server plays nothing of the runner's before
        // those two seconds are over.
        QTest::newRow("pulseaudio, restarted") << pa << Event::Restarted << 14 << 2.0 << 20.0 << 20.0;
        QTest::newRow("pulseaudio, started 5 s late") << pa << Event::StartedLate << 12 << 2.0 << 20.0 << 20.0;
        QTest::newRow("pipewire, steady") << pw << Event::None << 24 << 0.0 << 25.0 << 10.0;
        QTest::newRow("pipewire, suspended 3 s") << pw << Event::Suspended << 14 << 1.5 << 25.0 << 25.0;
        QTest::newRow("pipewire, restarted") << pw << Event::Restarted << 14 << 1.5 << 25.0 << 25.0;
        QTest::newRow("pipewire, started 5 s late") << pw << Event::StartedLate << 12 << 1.5 << 25.0 << 25.0;
    }
    void timelineMoves()
    {
        QFETCH(ServerKind, kind);
        QFETCH(Event, event);
        QFETCH(int, rings);
        QFETCH(double, afterS);
        QFETCH(double, withinMs);
        QFETCH(double, medianMs);
        REQUIRE_SERVER_KIND(kind);
        if (RungBells::nearMidnight(rings + 20))
            QSKIP("too close to midnight for rings a few seconds ahead");

        const std::unique_ptr<OwnSoundServer> server = MakeOwnServer(kind);
        const auto restore = UseServer(*server);
        if (event != Event::StartedLate)
            QVERIFY2(StartAtUsualFormat(*server, kind), "the sound server did not start");

        Runners r;
        QVector<double> pitch;
        QVector<int> second;
        for (int i = 0; i < rings; ++i) {
            pitch << LadderPitch(i % 12);
            second << i;
        }
        const QDate day = TimetableTones(r, second, pitch, kBellSeconds);

        auto rec = std::make_unique<MonitorTimeline>();
        if (event != Event::StartedLate)
            QVERIFY2(rec->start(QStringLiteral("rs"), server->address()), "the monitor did not record");
        HeldDatabase hold(r.tt.db.path());
        QProcess &sondrel = r.start();
        if (event != Event::StartedLate)
            QVERIFY2(WaitForStream(sondrel.processId()), "the runner's sound stream did not start");
        // The late server comes while the rings' seconds draw near: the
        // runner has had its day read long before.
        const int lead = event == Event::StartedLate ? 8 : kRingLead;
        const QTime firstAt = hold.moveRingsToNow(lead);
        hold.release();
        QTRY_COMPARE_WITH_TIMEOUT(ListedRings(r.tt), rings, 30000);
        const qint64 first = QDateTime(day, firstAt).toMSecsSinceEpoch() * 1000;

        // When the event began, and when it was over: the bells due before
        // it began and those due a moment after it are checked.
        qint64 eventBegan = first;
        qint64 eventAt = first;
        std::unique_ptr<MonitorTimeline> before;
        switch (event) {
        case Event::None:
            break;
        case Event::Suspended:
            sleepUntilUs(first + 3500000);
            eventBegan = nowUs();
            QVERIFY(SuspendSink(server->address(), QStringLiteral("rs"), true));
            sleepUntilUs(first + 6500000);
            QVERIFY(SuspendSink(server->address(), QStringLiteral("rs"), false));
            eventAt = nowUs();
            // PipeWire's monitor records only silence from a suspend on: the
            // sounds after it are recorded anew, as after a restart.
            rec->stop();
            before = std::move(rec);
            rec = std::make_unique<MonitorTimeline>();
            QVERIFY2(rec->start(QStringLiteral("rs"), server->address()), "the monitor did not record");
            break;
        case Event::Restarted:
            sleepUntilUs(first + 3500000);
            eventBegan = nowUs();
            server->stop();
            rec->stop();
            before = std::move(rec);
            QVERIFY2(StartAtUsualFormat(*server, kind), "the sound server did not start again");
            eventAt = nowUs();
            rec = std::make_unique<MonitorTimeline>();
            QVERIFY2(rec->start(QStringLiteral("rs"), server->address()), "the monitor did not record");
            break;
        case Event::StartedLate:
            sleepUntilUs(first - 3000000);
            eventBegan = 0;
            QVERIFY2(StartAtUsualFormat(*server, kind), "the sound server did not start");
            eventAt = nowUs();
            QVERIFY2(rec->start(QStringLiteral("rs"), server->address()), "the monitor did not record");
            break;
        }
        const qint64 last = first + qint64(rings - 1) * 1000000;
        QVERIFY2(rec->waitUntilMade(last + 600000, 30000), "the recording did not reach the last bell");
        rec->stop();

        // The bells of the recording that runs on, and those of the one that
        // ended with a server that was killed.
        QVector<DueBell> due, dueBefore;
        for (int i = 0; i < rings; ++i) {
            const qint64 at = first + qint64(i) * 1000000;
            const bool afterIt = at >= eventAt + qint64(afterS * 1e6);
            const bool beforeIt = at + qint64(kBellSeconds * 1e6) < eventBegan;
            due << DueBell{pitch[i], at, true, afterIt || (beforeIt && !before)};
            dueBefore << DueBell{pitch[i], at, true, beforeIt};
        }
        const SampleTimeline timeline = rec->timeline();
        const QVector<HeardBell> heard = HearBells(rec->left(), timeline, due);
        qInfo("%s: the bells checked were heard at a median of %.1f ms after their second (%s)", QTest::currentDataTag(),
              MedianLate(due, heard), qPrintable(CompareDue(due, heard, kBellSeconds, -1000).section('\n', 1)));
        // Under the busy-machine load PipeWire itself breaks a stream up now
        // and then, a plain client's too: one bell of a PipeWire run may be
        // lost that way. Where the runner places them is judged for all.
        const int broken = kind == ServerKind::PipeWire ? 1 : 0;
        // The recording puts a sound up to one of the sink's blocks before it
        // was made, a new recording a little more: a bell is early only
        // beyond that.
        const auto earlyMs = [](const SampleTimeline &t) { return 2.0 + t.blockUs() / 1000.0; };
        QString wrong = CompareDue(due, heard, kBellSeconds, withinMs, earlyMs(timeline), broken);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QVERIFY2(MedianLate(due, heard) <= medianMs, qPrintable(CompareDue(due, heard, kBellSeconds, 0)));
        if (before) {
            const SampleTimeline earlier = before->timeline();
            wrong = CompareDue(dueBefore, HearBells(before->left(), earlier, dueBefore), kBellSeconds, withinMs,
                               earlyMs(earlier), broken);
            QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("before the event: ") + wrong));
        }
        QTRY_COMPARE_WITH_TIMEOUT(r.count(QStringLiteral("ismati")), rings, 10000);
    }
};

QTEST_MAIN(TstServerTimeline)
#include "tst_servertimeline.moc"
