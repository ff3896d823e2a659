#include "faketime.h"
#include "heardbells.h"
#include "ownserver.h"
#include "soundrecorder.h"

#include <QtTest>
#include <chrono>
#include <thread>

// The real runner's wall clock set 30 s ahead or back while it runs, as the
// time service corrects a machine that started with a wrong clock. The
// runner alone runs on a clock the test sets (libfaketime, its offset in a
// file the test writes; the steady clock left true), so the recording's own
// clock stays the true one. The bell given ahead for the second after the
// setting is taken back; the rings of the day are decided by the new clock:
// those it has passed are done without sound, and every later one sounds on
// its second by the new clock, once.
class TstClockSet : public QObject
{
    Q_OBJECT

    static constexpr double kBellSeconds = 0.3;

    static void sleepUntilUs(qint64 wallUs)
    {
        std::this_thread::sleep_until(std::chrono::system_clock::time_point(std::chrono::microseconds(wallUs)));
    }

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Sondrel")); }

    void clockSetWhileRinging_data()
    {
        QTest::addColumn<int>("stepS");
        QTest::newRow("set 30 s ahead") << 30;
        QTest::newRow("set 30 s back") << -30;
    }
    void clockSetWhileRinging()
    {
        QFETCH(int, stepS);
        REQUIRE_SERVER_KIND(ServerKind::PulseAudio);
        const QString preload = FakeTimeLibrary();
        if (preload.isEmpty()) {
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                QFAIL("libfaketime is not installed; scripts/setup.sh installs it");
            QSKIP("libfaketime is not installed");
        }
        if (RungBells::nearMidnight(90))
            QSKIP("too close to midnight for rings a minute ahead");

        OwnServer server;
        const auto restore = UseServer(server);
        QVERIFY2(server.start(QStringLiteral("s16le"), 44100), "the sound server did not start");

        // Ten rings a second apart, the setting half-way through the fifth;
        // set ahead, five more on the runner's clock from 5.5 s after the
        // setting (the rings it passed are worked off one a tick first).
        const int before = 10;
        const int later = stepS > 0 ? 5 : 0;
        Runners r;
        QVector<double> pitch;
        QVector<int> second;
        for (int i = 0; i < before + later; ++i) {
            pitch << LadderPitch(i);
            second << (i < before ? i : 40 + i - before);
        }
        const QDate day = TimetableTones(r, second, pitch, kBellSeconds);

        QTemporaryDir dir;
        const QString offsetFile = dir.filePath(QStringLiteral("offset"));
        QVERIFY(SetFakeOffset(offsetFile, 0));
        const QProcessEnvironment fake = FakeTimeEnvironment(preload, offsetFile);

        MonitorTimeline rec;
        QVERIFY2(rec.start(QStringLiteral("rs"), server.address()), "the monitor did not record");
        HeldDatabase hold(r.tt.db.path());
        QProcess &sondrel = r.start(fake);
        QVERIFY2(WaitForStream(sondrel.processId()), "the runner's sound stream did not start");
        const QTime firstAt = hold.moveRingsToNow(kRingLead);
        hold.release();
        QTRY_COMPARE_WITH_TIMEOUT(ListedRings(r.tt), before + later, 30000);
        const qint64 first = QDateTime(day, firstAt).toMSecsSinceEpoch() * 1000;

        sleepUntilUs(first + 4500000);
        QVERIFY(SetFakeOffset(offsetFile, stepS));

        // On the true clock: the first five on their seconds; the sixth, given
        // ahead before the setting, not then. Set ahead, the rest of the ten
        // are passed and the later five sound on their seconds by the new
        // clock; set back, the rest of the ten sound when the new clock comes
        // round to them.
        QVector<DueBell> due;
        for (int i = 0; i < before + later; ++i) {
            const qint64 at = first + qint64(second[i]) * 1000000;
            if (i < 5) {
                due << DueBell{pitch[i], at};
            } else if (i < before) {
                due << DueBell{pitch[i], at, false};
                if (stepS < 0)
                    due << DueBell{pitch[i], at - qint64(stepS) * 1000000};
            } else {
                due << DueBell{pitch[i], at - qint64(stepS) * 1000000};
            }
        }
        qint64 last = 0;
        for (const DueBell &b : std::as_const(due))
            last = std::max(last, b.dueWallUs);
        QVERIFY2(rec.waitUntilMade(last + 600000, 60000), "the recording did not reach the last bell");
        rec.stop();
        const SampleTimeline timeline = rec.timeline();
        const QVector<HeardBell> heard = HearBells(rec.left(), timeline, due);
        // The recording puts a sound up to one of the sink's blocks early.
        const QString wrong = CompareDue(due, heard, kBellSeconds, 20.0, 2.0 + timeline.blockUs() / 1000.0);
        qInfo("%s", qPrintable(CompareDue(due, heard, kBellSeconds, -1000).section('\n', 1)));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QTRY_COMPARE_WITH_TIMEOUT(r.count(QStringLiteral("ismati")), before + later, 10000);
    }
};

QTEST_MAIN(TstClockSet)
#include "tst_clockset.moc"
