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
            clock.add(at, read, sinkUs, 0);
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

    // The wall clock set while the stream runs (the time service stepping it
    // after an early start): a bell is placed right from the first account
    // after it, not a step off until the older accounts age out. Two
    // readings of the clocks a few ms apart are no step: a held-up account
    // after them is still passed over.
    void clockSet_data()
    {
        QTest::addColumn<qint64>("stepUs");
        QTest::addColumn<qint64>("readingsApartUs");
        QTest::addColumn<qint64>("lastHeldUpUs");
        QTest::newRow("set 0.5 s ahead") << qint64(500000) << qint64(0) << qint64(0);
        QTest::newRow("set 5 s ahead") << qint64(5000000) << qint64(0) << qint64(0);
        QTest::newRow("set 25 s ahead") << qint64(25000000) << qint64(0) << qint64(0);
        QTest::newRow("set 5 s back") << qint64(-5000000) << qint64(0) << qint64(0);
        QTest::newRow("not set, readings 5 ms apart") << qint64(0) << qint64(5000) << qint64(50000);
    }
    void clockSet()
    {
        QFETCH(qint64, stepUs);
        QFETCH(qint64, readingsApartUs);
        QFETCH(qint64, lastHeldUpUs);
        constexpr int kCount = 40;
        constexpr qint64 kSinkUs = 900;
        SinkClock clock;
        qint64 at = 0;
        for (int i = 0; i < kCount; ++i) {
            const qint64 steady = qint64(i) * 250000;
            const qint64 set = i == kCount - 1 ? stepUs : 0;
            at = kStart + steady + set;
            const qint64 read = steady - (i == kCount - 1 ? lastHeldUpUs : 0);
            clock.add(at, read, kSinkUs, set + (i % 2 ? readingsApartUs : 0));
        }
        const qint64 moment = at + 1000000;
        const auto heard = clock.streamTimeAt(moment);
        QVERIFY(heard);
        const qint64 off = *heard - (moment - stepUs - kStart - kSinkUs);
        QVERIFY2(std::llabs(off) <= 2000, qPrintable(QStringLiteral("%1 µs off").arg(off)));
    }

    void noAccountsNoAnswer()
    {
        SinkClock clock;
        QVERIFY(!clock.streamTimeAt(kStart));
        clock.add(kStart, 0, 0, 0);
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
            clock.add(at, read, 0, 0);
        }
        const qint64 at = kStart + 199LL * 250000 + 1000000;
        const qint64 expected = at - kStart + 40000;
        QVERIFY2(std::llabs(*clock.streamTimeAt(at) - expected) < 100,
                 qPrintable(QString::number(*clock.streamTimeAt(at) - expected)));
    }
};

QTEST_APPLESS_MAIN(TstSinkClock)
#include "tst_sinkclock.moc"
