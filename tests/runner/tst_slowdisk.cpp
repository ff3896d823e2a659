#include "runnertest.h"
#include "soundrecorder.h"

#include <QElapsedTimer>
#include <QtTest>

#ifndef SLOWFLUSH_SHIM
#error SLOWFLUSH_SHIM must name the library that slows the flushes of the disk
#endif

// The real Sondrel program on a disk whose every flush takes long, as an old
// disk, an SD card or a busy share: each mark's commit holds the database
// file for seconds, one after the other while bells ring every second. The
// bells must not notice: each sounds once, in order, on its second (told
// apart by pitch in what the test sink heard), and every mark reaches the
// file.
class TstSlowDisk : public QObject
{
    Q_OBJECT

    // Whether the library at `path` is loaded into the process.
    static bool loaded(qint64 pid, const QString &path)
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
        return maps.open(QIODevice::ReadOnly)
            && maps.readAll().contains(QFile::encodeName(QFileInfo(path).canonicalFilePath()));
    }

private slots:
    // 20 rings on consecutive seconds, then one a minute after the 20th.
    void slowFlushes_data()
    {
        QTest::addColumn<int>("flushMs");
        // Whether the administration program's reads get in meanwhile: at a
        // second a flush one commit alone keeps readers out for longer than
        // they wait, whoever writes.
        QTest::addColumn<bool>("readsGetIn");
        QTest::newRow("250 ms a flush") << 250 << true;
        QTest::newRow("1 s a flush") << 1000 << false;
    }
    void slowFlushes()
    {
        QFETCH(int, flushMs);
        QFETCH(bool, readsGetIn);
        REQUIRE_TEST_SINK(sink);
        QVector<TimetabledBell> timetable = ConsecutiveBells(20);
        timetable << TimetabledBell{LadderPitch(20), 19 + 60};
        if (RungBells::nearMidnight(timetable.last().second))
            QSKIP("too close to midnight for the rings of the next minutes");
        RungBells b(timetable);
        QVERIFY2(b.rec.start(sink), "parec did not start recording");

        QProcessEnvironment slow;
        slow.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SLOWFLUSH_SHIM));
        slow.insert(QStringLiteral("SLOWFLUSH_MS"), QString::number(flushMs));
        HeldDatabase hold(b.path());
        QProcess &sondrel = b.r.start(slow);
        ReadyToRing(b.r.tt, hold, sondrel, b.rings());
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(loaded(sondrel.processId(), QStringLiteral(SLOWFLUSH_SHIM)), "the runner's flushes are not slowed");

        // Meanwhile the administration program reads the file, with its
        // ordinary wait for a lock: the runner's commits, one after the
        // other while the bells ring, must let it in.
        Connection velmor;
        velmor.setConnectionString(BuildConnectionString(b.path()));
        QElapsedTimer read;
        qint64 longestRead = 0;
        QString refused;
        while (b.done() < 20 && refused.isEmpty()) {
            read.start();
            try {
                Query q(&velmor);
                OpenQuery(q, QStringLiteral("select count(*) as n from tbunyi where ismati"));
            } catch (const DbError &e) {
                refused = e.text();
            }
            longestRead = std::max(longestRead, read.elapsed());
            QTest::qWait(100);
        }
        qInfo("the longest read while the bells rang waited %lld ms%s", longestRead,
              refused.isEmpty() ? "" : qPrintable(QStringLiteral(" and one was refused: ") + refused));
        if (readsGetIn)
            QVERIFY2(refused.isEmpty(), qPrintable(refused));
        QTRY_COMPARE_WITH_TIMEOUT(b.done(), b.rings(), (kRingLead + timetable.last().second + 30) * 1000);
        const QString wrong = b.compare();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QCOMPARE(sondrel.state(), QProcess::Running);
        QCOMPARE(b.r.live(), QList<qint64>{sondrel.processId()});
    }
};

QTEST_MAIN(TstSlowDisk)
#include "tst_slowdisk.moc"
