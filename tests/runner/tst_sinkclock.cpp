#include "sinkclock.h"

#include <QtTest>
#include <cmath>

// Where in the stream a moment is heard, from the server's accounts: a
// bell is written there a second ahead, so an account that is off by tens of
// ms puts the bell off by as much.
using HeldUp = QMap<int, qint64>;   // account number: how long its sink was held up (µs)

class TstSinkClock : public QObject
{
    Q_OBJECT

    // Accounts every 250 ms of a sink whose clock gains `drift` on the wall
    // clock, each heard `sinkUs` after it was read; the ones in `heldUp` come
    // from a sink thread held up by that many microseconds.
    static SinkClock accounts(int count, double drift, const HeldUp &heldUp = {}, qint64 sinkUs = 900)
    {
        SinkClock clock;
        for (int i = 0; i < count; ++i) {
            const qint64 at = kStart + qint64(i) * 250000;
            const qint64 read = qint64(std::llround(double(at - kStart) * (1.0 + drift))) - heldUp.value(i, 0);
            clock.add(at, read, sinkUs);
        }
        return clock;
    }
    // The stream time truly heard at `wallUs`.
    static qint64 truth(qint64 wallUs, double drift, qint64 sinkUs = 900)
    {
        return qint64(std::llround(double(wallUs - kStart - sinkUs) * (1.0 + drift)));
    }
    static constexpr qint64 kStart = 1'700'000'000'000'000;

private slots:
    void streamTimeAt_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("drift");
        QTest::addColumn<HeldUp>("heldUp");
        QTest::addColumn<qint64>("tolerance");   // µs
        QTest::newRow("steady, no drift") << 40 << 0.0 << HeldUp{} << qint64(50);
        // The drift seen on a null sink: a second ahead it is 1.1 ms.
        QTest::newRow("steady, 1.1 ms a second") << 40 << 0.0011 << HeldUp{} << qint64(100);
        QTest::newRow("a sink slower than the wall clock") << 40 << -0.0011 << HeldUp{} << qint64(100);
        QTest::newRow("the latest account held up 50 ms")
            << 40 << 0.0011 << HeldUp{{39, 50000}} << qint64(100);
        QTest::newRow("three held up among the rest")
            << 40 << 0.0011 << HeldUp{{10, 20000}, {25, 60000}, {38, 8000}} << qint64(100);
        // Too few for a line: the least held-up account, drift not taken up
        // over the second and a half they span.
        QTest::newRow("three accounts, one held up") << 3 << 0.0011 << HeldUp{{2, 50000}} << qint64(2000);
    }
    void streamTimeAt()
    {
        QFETCH(int, count);
        QFETCH(double, drift);
        QFETCH(HeldUp, heldUp);
        QFETCH(qint64, tolerance);
        const SinkClock clock = accounts(count, drift, heldUp);
        // The moment a bell given now is placed for: a second ahead.
        const qint64 at = kStart + qint64(count - 1) * 250000 + 1000000;
        const auto heard = clock.streamTimeAt(at);
        QVERIFY(heard);
        const qint64 off = *heard - truth(at, drift);
        QVERIFY2(std::llabs(off) <= tolerance, qPrintable(QStringLiteral("%1 µs off").arg(off)));
    }

    // The server's timeline moves under the stream: a sink suspended and
    // resumed reads on where it stopped, a server that falls behind reads
    // later for good, one that skips a block reads earlier. Within a second
    // every later moment is placed by the new timeline, not by the line
    // through the old one. A held-up sink, even one held up in two accounts
    // running, and a sink that reads a whole block at a time (PipeWire:
    // accounts up to a block late) are no new timeline.
    void newTimeline_data()
    {
        QTest::addColumn<qint64>("shiftUs");      // from account 40 on
        QTest::addColumn<HeldUp>("heldUp");
        QTest::addColumn<qint64>("blockUs");      // the server reads blocks this long
        QTest::addColumn<bool>("startsOver");
        QTest::addColumn<qint64>("tolerance");
        QTest::newRow("suspended 3 s") << qint64(3000000) << HeldUp{} << qint64(0) << true << qint64(100);
        QTest::newRow("fell behind 40 ms") << qint64(40000) << HeldUp{} << qint64(0) << true << qint64(100);
        QTest::newRow("skipped 30 ms") << qint64(-30000) << HeldUp{} << qint64(0) << true << qint64(100);
        QTest::newRow("held up once, 60 ms") << qint64(0) << HeldUp{{40, 60000}} << qint64(0) << false << qint64(100);
        QTest::newRow("held up twice running") << qint64(0) << HeldUp{{40, 30000}, {41, 8000}} << qint64(0) << false
                                                << qint64(100);
        QTest::newRow("blocks of 21 ms") << qint64(0) << HeldUp{} << qint64(21333) << false << qint64(5000);
        QTest::newRow("blocks of 21 ms, suspended 3 s") << qint64(3000000) << HeldUp{} << qint64(21333) << true
                                                         << qint64(6000);
    }
    void newTimeline()
    {
        QFETCH(qint64, shiftUs);
        QFETCH(HeldUp, heldUp);
        QFETCH(qint64, blockUs);
        QFETCH(bool, startsOver);
        QFETCH(qint64, tolerance);
        constexpr int kShiftAt = 40;
        constexpr qint64 kSinkUs = 900;
        SinkClock clock;
        int startedOverAt = -1;
        qint64 at = 0;
        // 5 s after the shift: the new timeline has had time, but no line
        // through it yet.
        for (int i = 0; i < kShiftAt + 20; ++i) {
            at = kStart + qint64(i) * 250000 + (i * 7919) % 1000;
            const qint64 elapsed = at - kStart;
            qint64 read = elapsed - (i >= kShiftAt ? shiftUs : 0) - heldUp.value(i, 0);
            // A server that reads a block at a time has read up to the start
            // of the block under way.
            if (blockUs > 0)
                read -= (i * 15331) % blockUs;
            if (clock.add(at, read, kSinkUs) && startedOverAt < 0)
                startedOverAt = i;
            // Within a second of the move, bells are placed by the new timeline.
            if (i == kShiftAt + 4 || i == kShiftAt + 19) {
                const qint64 moment = at + 1000000;
                const qint64 truth = moment - kStart - kSinkUs - (i >= kShiftAt ? shiftUs : 0);
                const qint64 off = *clock.streamTimeAt(moment) - truth;
                QVERIFY2(std::llabs(off) <= tolerance,
                         qPrintable(QStringLiteral("account %1: %2 µs off").arg(i).arg(off)));
            }
        }
        if (startsOver)
            QVERIFY2(startedOverAt >= kShiftAt && startedOverAt <= kShiftAt + 4, qPrintable(QString::number(startedOverAt)));
        else
            QCOMPARE(startedOverAt, -1);
    }

    void noAccountsNoAnswer()
    {
        SinkClock clock;
        QVERIFY(!clock.streamTimeAt(kStart));
        clock.add(kStart, 0, 0);
        QVERIFY(clock.streamTimeAt(kStart));
        clock.clear();
        QVERIFY(clock.empty());
    }

    // Accounts older than the window go: the drift they showed is old, and
    // a sink whose drift changed is followed.
    void oldAccountsGo()
    {
        SinkClock clock;
        for (int i = 0; i < 200; ++i) {
            const qint64 at = kStart + qint64(i) * 250000;
            // Drifting for the first 20 s, then none, 30 s more.
            const qint64 elapsed = at - kStart;
            const qint64 read = elapsed < 20000000 ? elapsed + elapsed / 500 : elapsed + 40000;
            clock.add(at, read, 0);
        }
        const qint64 at = kStart + 199LL * 250000 + 1000000;
        const qint64 expected = at - kStart + 40000;
        QVERIFY2(std::llabs(*clock.streamTimeAt(at) - expected) < 100,
                 qPrintable(QString::number(*clock.streamTimeAt(at) - expected)));
    }
};

QTEST_APPLESS_MAIN(TstSinkClock)
#include "tst_sinkclock.moc"
