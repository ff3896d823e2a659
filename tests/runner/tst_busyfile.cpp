#include "runnertest.h"
#include "singlerunner.h"
#include "soundrecorder.h"

#include <QElapsedTimer>
#include <QtTest>
#include <cmath>

// The real Sondrel program while another program holds its database file
// locked, as a transfer, a backup copy or a stalled share does: over rings,
// at its start, at a takeover and at its end. The bells are told apart by
// their pitches in what the test sink heard: each must sound once, in order,
// on its second, and every mark must reach the file once the lock is gone.
class TstBusyFile : public QObject
{
    Q_OBJECT

    static void waitUntil(const QDateTime &moment)
    {
        QTest::qWait(int(std::max<qint64>(0, QDateTime::currentDateTime().msecsTo(moment))));
    }

private slots:
    // Another program holds the file, in turn for 0.2, 2, 8 and 30 s, each
    // hold taken just before a ring's second; rings every second from before
    // the first hold to after the last. A lock that lets others read and one
    // that does not.
    void heldAcrossRings_data()
    {
        QTest::addColumn<QString>("lock");
        QTest::newRow("immediate") << QStringLiteral("BEGIN IMMEDIATE");
        QTest::newRow("exclusive") << QStringLiteral("BEGIN EXCLUSIVE");
    }
    void heldAcrossRings()
    {
        QFETCH(QString, lock);
        REQUIRE_TEST_SINK(sink);
        struct Hold
        {
            int ring;        // taken 0.1 s before this ring's second
            int lengthMs;
        };
        QVector<Hold> holds;
        int ring = 2;
        for (const int lengthMs : {200, 2000, 8000, 30000}) {
            holds << Hold{ring, lengthMs};
            // The next hold a second or two after this one ends.
            ring += int(std::ceil((lengthMs - 100) / 1000.0 + 1.5));
        }
        // Eight pitches over and over: a ring heard at its neighbour's place
        // or twice still breaks the order.
        const QVector<TimetabledBell> timetable = ConsecutiveBells(ring + 1, 8);
        if (RungBells::nearMidnight(timetable.last().second))
            QSKIP("too close to midnight for the rings of the next minute");
        RungBells b(timetable);
        QVERIFY2(b.rec.start(sink), "parec did not start recording");

        HeldDatabase hold(b.path());
        QProcess &sondrel = b.r.start();
        QDateTime first;
        ReadyToRing(b.r.tt, hold, sondrel, b.rings(), &first);
        if (QTest::currentTestFailed())
            return;
        for (const Hold &h : std::as_const(holds)) {
            waitUntil(first.addMSecs(h.ring * 1000 - 100));
            HeldDatabase other(b.path(), lock);
            QTest::qWait(h.lengthMs);
        }

        // The marks held back by the last hold land once it is let go.
        QTRY_COMPARE_WITH_TIMEOUT(b.done(), b.rings(), 30000);
        const QString wrong = b.compare();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QCOMPARE(sondrel.state(), QProcess::Running);
    }

    // Another program holds the file with an exclusive lock for 8 s while a
    // runner starts, alone or taking over from a runner that already rings:
    // the runner waits for the file, and every ring after the lock sounds.
    void startsDuringALock_data()
    {
        QTest::addColumn<bool>("takeOver");
        QTest::newRow("first runner") << false;
        QTest::newRow("later runner") << true;
    }
    void startsDuringALock()
    {
        QFETCH(bool, takeOver);
        REQUIRE_TEST_SINK(sink);
        const QVector<TimetabledBell> timetable = ConsecutiveBells(10);
        if (RungBells::nearMidnight(timetable.last().second))
            QSKIP("too close to midnight for the rings of the next minutes");
        RungBells b(timetable);
        QVERIFY2(b.rec.start(sink), "parec did not start recording");

        QProcess *earlier = nullptr;
        if (takeOver) {
            earlier = &b.r.start();
            QTRY_COMPARE_WITH_TIMEOUT(b.r.count(QStringLiteral("1")), b.rings(), 30000);
        }
        HeldDatabase hold(b.path());
        QElapsedTimer held;
        held.start();
        QProcess &sondrel = b.r.start();
        if (earlier) {
            // Timed from the later runner's start, so the figure includes
            // that runner's own start-up before it asks: the earlier one
            // ends within the 2 s it promises all the same.
            QVERIFY(earlier->waitForFinished(int(SingleRunner::kEndWait.count()) + 10000));
            const qint64 ended = held.elapsed();
            qInfo("the earlier runner ended %lld ms after the later one started", ended);
            QCOMPARE(earlier->exitStatus(), QProcess::NormalExit);
            QCOMPARE(earlier->exitCode(), 0);
            QVERIFY2(ended < 2000, qPrintable(QString::number(ended) + " ms"));
        }
        // The lock lasts 8 s, however soon the runner was ready.
        QTest::qWait(int(std::max<qint64>(0, 8000 - held.elapsed())));
        ReadyToRing(b.r.tt, hold, sondrel, b.rings());
        if (QTest::currentTestFailed())
            return;

        QTRY_COMPARE_WITH_TIMEOUT(b.done(), b.rings(), (kRingLead + timetable.last().second + 30) * 1000);
        const QString wrong = b.compare();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QCOMPARE(b.r.live(), QList<qint64>{sondrel.processId()});
    }

    // A runner whose marks wait behind another program's minute-long lock is
    // asked to end by a later runner (played here by the test): the whole
    // process is gone within a second, not once the lock ends.
    void endsDuringALongLock()
    {
        REQUIRE_TEST_SINK(sink);
        const QVector<TimetabledBell> timetable = ConsecutiveBells(3);
        if (RungBells::nearMidnight(timetable.last().second))
            QSKIP("too close to midnight for the rings of the next minutes");
        RungBells b(timetable);
        QVERIFY2(b.rec.start(sink), "parec did not start recording");
        HeldDatabase hold(b.path());
        QProcess &sondrel = b.r.start();
        ReadyToRing(b.r.tt, hold, sondrel, b.rings());
        if (QTest::currentTestFailed())
            return;

        // Let go when the test ends: it would last a minute, and the runner
        // must not wait for it.
        HeldDatabase minute(b.path());
        // Heard means rung, and each ring's mark now waits for the lock.
        const QString unheard = b.rec.waitUntilHeard(timetable.last().frequency, 1);
        QVERIFY2(unheard.isEmpty(), qPrintable(unheard));
        QElapsedTimer took;
        took.start();
        SingleRunner later(RingLoop::DatabaseIn(b.r.tt.db.dir()));
        QVERIFY(later.takeOver());
        QVERIFY(later.holds());
        QVERIFY(sondrel.waitForFinished(5000));
        const qint64 gone = took.elapsed();
        qInfo("the runner was gone %lld ms after it was asked to end", gone);
        QCOMPARE(sondrel.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sondrel.exitCode(), 0);
        QVERIFY(b.r.live().isEmpty());
        // What the runner promises: it waits at most 0.75 s for the writes
        // still queued, and ends within a second.
        QVERIFY2(gone < 1000, qPrintable(QString::number(gone) + " ms"));
    }
};

QTEST_MAIN(TstBusyFile)
#include "tst_busyfile.moc"
