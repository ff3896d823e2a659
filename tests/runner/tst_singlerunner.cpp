#include "runnertest.h"
#include "singlerunner.h"
#include "soundrecorder.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QtTest>
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Real Sondrel programs started on one database, as "Aktif" pressed more
// than once starts them: whatever the order, one runner is left, and it
// rings the active category as it stood at its start.
class TstSingleRunner : public QObject
{
    Q_OBJECT

    static bool nearMidnight(int seconds)
    {
        return QTime::currentTime() > QTime(23, 59, 59).addSecs(-seconds);
    }

private slots:
    // The fault as found: after the category changed, "Aktif" started a
    // second runner and every bell rang twice. Now the first runner ends
    // cleanly, the second rings the new category, and its bell sounds once.
    void laterRunnerTakesOverAndRingsOnce()
    {
        if (nearMidnight(180))
            QSKIP("too close to midnight for a ring some seconds ahead");
        Runners r;
        const QDateTime now = QDateTime::currentDateTime();
        const QTime base(now.time().hour(), now.time().minute(), now.time().second());
        // Brought forward once the runner that took over is ready. Both
        // categories ring then: a runner left over would ring whichever list
        // it reads.
        const QString ring = ClockText(base.addSecs(120));
        const QString bell = Fixture(QStringLiteral("s16_mono_8000_long.wav"));
        r.tt.ring(ring, bell, now.date(), 1);
        r.tt.ring(ring, bell, now.date(), 2);

        const QString sink = qEnvironmentVariable("VELMOR_TEST_SINK");
        SinkRecorder rec;
        if (!sink.isEmpty())
            QVERIFY2(rec.start(sink), "parec did not start recording");

        QProcess &first = r.start();
        QTRY_COMPARE_WITH_TIMEOUT(r.categories(), QStringList{"Reguler"}, 30000);
        r.tt.active(2);
        // The later runner waits for the file until its stream flows; the
        // rings are brought forward then.
        HeldDatabase hold(r.tt.db.path());
        QProcess &second = r.start();
        QTRY_COMPARE_WITH_TIMEOUT(first.state(), QProcess::NotRunning, 30000);
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        if (!sink.isEmpty())
            QVERIFY2(WaitForStream(second.processId()), "the runner's sound stream did not start");
        hold.moveRingsToNow(kRingLead);
        hold.release();
        QTRY_COMPARE_WITH_TIMEOUT(r.categories(), QStringList{"Ujian"}, 30000);
        QCOMPARE(r.live(), QList<qint64>{second.processId()});
        QCOMPARE(r.count(QStringLiteral("not ismati")), 1);

        QTRY_COMPARE_WITH_TIMEOUT(r.count(QStringLiteral("ismati")), 1, 15000);
        if (!sink.isEmpty()) {
            const QString unheard = rec.waitUntilHeard(500, 1);
            QVERIFY2(unheard.isEmpty(), qPrintable(unheard));
        }
        // Time for a second bell that must not come.
        QTest::qWait(1800);
        QCOMPARE(r.live(), QList<qint64>{second.processId()});
        second.terminate();
        QVERIFY(second.waitForFinished(5000));

        REQUIRE_TEST_SINK(checkedSink);
        const QVector<Segment> seg = FindSegments(rec.stop(), SinkRecorder::kRate);
        const QString all = Describe(seg);
        QVERIFY2(seg.size() == 1 && AtPitch(seg, 500).size() == 1, qPrintable(all));
        QVERIFY2(std::fabs(seg[0].length - 1.2) < 0.03, qPrintable(all));
    }

    // Two started in the same instant: one ends, the other holds the
    // database and has built the list once.
    void startedTogetherLeaveOne()
    {
        if (nearMidnight(60))
            QSKIP("too close to midnight: the list is today's");
        Runners r;
        const QDate today = QDate::currentDate();
        for (const char *t : {"07:00:00", "12:00:00", "23:59:59"})
            r.tt.ring(QLatin1String(t), Fixture(QStringLiteral("u8_mono_11025.wav")), today);
        QProcess &a = r.start();
        QProcess &b = r.start();
        QTRY_COMPARE_WITH_TIMEOUT(int(a.state() == QProcess::NotRunning) + int(b.state() == QProcess::NotRunning), 1,
                                  20000);
        QProcess &ended = a.state() == QProcess::NotRunning ? a : b;
        QProcess &left = &ended == &a ? b : a;
        QCOMPARE(ended.exitStatus(), QProcess::NormalExit);
        QCOMPARE(ended.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(r.tt.db.rows(QStringLiteral("select kodeurut from tbunyi order by kodeurut")),
                                  QStringList({"1", "2", "3"}), 30000);
        QTest::qWait(1500);
        QCOMPARE(r.live(), QList<qint64>{left.processId()});
        QCOMPARE(left.state(), QProcess::Running);
    }

    // A runner that died without cleaning up leaves its files behind; the
    // kernel dropped its lock, so the next start goes ahead at once.
    void killedRunnerDoesNotBlock()
    {
        Runners r;
        r.tt.ring(QStringLiteral("23:59:59"), Fixture(QStringLiteral("u8_mono_11025.wav")), QDate::currentDate());
        QProcess &first = r.start();
        QTRY_COMPARE_WITH_TIMEOUT(r.count(QStringLiteral("1")), 1, 30000);
        first.kill();   // SIGKILL
        QVERIFY(first.waitForFinished(5000));
        const SingleRunner probe = r.claim();
        QVERIFY(QFileInfo::exists(probe.lockPath()));
        QVERIFY(QFileInfo::exists(probe.socketPath()));

        r.tt.db.exec(QStringLiteral("update tbunyi set ismati=1"));
        QElapsedTimer took;
        took.start();
        QProcess &next = r.start();
        QTRY_COMPARE_WITH_TIMEOUT(r.count(QStringLiteral("not ismati")), 1, 30000);
        // Well below the wait for a runner that takes the request but never
        // ends.
        QVERIFY2(took.elapsed() < SingleRunner::kEndWait.count() - 2000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(r.live(), QList<qint64>{next.processId()});
    }

    // A runner that handles no events (here: stopped) cannot end by itself;
    // the next start ends it after a while instead of waiting for ever.
    void stuckRunnerIsEnded()
    {
        Runners r;
        r.tt.ring(QStringLiteral("23:59:59"), Fixture(QStringLiteral("u8_mono_11025.wav")), QDate::currentDate());
        QProcess &stuck = r.start();
        QTRY_COMPARE_WITH_TIMEOUT(r.count(QStringLiteral("1")), 1, 30000);
        // Marked before the stop: a runner stopped in the middle of a read
        // holds the database's read lock until it is killed.
        r.tt.db.exec(QStringLiteral("update tbunyi set ismati=1"));
        QCOMPARE(::kill(pid_t(stuck.processId()), SIGSTOP), 0);
        QProcess &next = r.start();
        QTRY_COMPARE_WITH_TIMEOUT(stuck.state(), QProcess::NotRunning, int(SingleRunner::kEndWait.count()) + 10000);
        QCOMPARE(stuck.exitStatus(), QProcess::CrashExit);
        QTRY_COMPARE_WITH_TIMEOUT(r.count(QStringLiteral("not ismati")), 1, 30000);
        QCOMPARE(r.live(), QList<qint64>{next.processId()});
    }

    // Without its database a runner opens an error box during start-up and
    // waits for OK there; asked to end, it ends from inside the box, at once
    // and cleanly.
    void runnerWaitingOnErrorBoxEnds()
    {
        QTemporaryDir dir;
        const QString program = CopySondrel(dir.path());
        QProcess first;
        StartSondrel(first, program);
        QVERIFY(first.waitForStarted(5000));
        // Listening comes just before the window and its box.
        const QString socket = SingleRunner(RingLoop::DatabaseIn(dir.path())).socketPath();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 30000);
        QCOMPARE(first.state(), QProcess::Running);
        QProcess next;
        StartSondrel(next, program);
        QVERIFY(next.waitForStarted(5000));
        QElapsedTimer took;
        took.start();
        QVERIFY(first.waitForFinished(int(SingleRunner::kEndWait.count()) + 5000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QVERIFY2(took.elapsed() < SingleRunner::kEndWait.count() - 2000, qPrintable(QString::number(took.elapsed())));
        QTest::qWait(500);
        QCOMPARE(next.state(), QProcess::Running);
        next.kill();
        next.waitForFinished(5000);
    }

    // Started without XDG_RUNTIME_DIR (from a cron job, through su), a
    // runner says so once and keeps its claim in a folder of the user's own,
    // never in one under /tmp that anybody could have made first; a later
    // runner started the same way still takes over.
    void withoutRuntimeFolder()
    {
        Runners r;
        r.tt.ring(QStringLiteral("23:59:59"), Fixture(QStringLiteral("u8_mono_11025.wav")), QDate::currentDate());
        QTemporaryDir cache;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The sound server is reached through the runtime folder: without it
        // the runner runs without sound, which is all this needs.
        auto start = [&](QProcess &p) {
            p.setProcessEnvironment(env);
            p.start(r.program, {});
            QVERIFY(p.waitForStarted(5000));
        };
        const QString run = QStringLiteral("/run/user/%1").arg(geteuid());
        struct stat st{};
        const bool ownRun = ::lstat(QFile::encodeName(run).constData(), &st) == 0 && S_ISDIR(st.st_mode)
            && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
        const QString folder = ownRun ? run : cache.filePath(QStringLiteral("sondrel"));

        QProcess first;
        start(first);
        QTRY_COMPARE_WITH_TIMEOUT(r.count(QStringLiteral("1")), 1, 15000);
        const QStringList locks = QDir(folder).entryList({QStringLiteral("sondrel-*.lock")}, QDir::Files);
        QCOMPARE(locks.size(), 1);
        QVERIFY(::lstat(QFile::encodeName(folder).constData(), &st) == 0);
        QCOMPARE(st.st_uid, geteuid());
        QCOMPARE(st.st_mode & 077, 0u);

        r.tt.db.exec(QStringLiteral("update tbunyi set ismati=1"));
        QProcess second;
        start(second);
        QVERIFY(first.waitForFinished(int(SingleRunner::kEndWait.count()) + 10000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QTRY_COMPARE_WITH_TIMEOUT(r.count(QStringLiteral("not ismati")), 1, 15000);
        QCOMPARE(r.live(), QList<qint64>{second.processId()});
        second.terminate();
        QVERIFY(second.waitForFinished(5000));

        // Qt says where it falls back to itself; the runner's own line names
        // the folder of its claim.
        const QString note = QStringLiteral("XDG_RUNTIME_DIR is not set; Sondrel keeps its single-runner lock in ");
        for (QProcess *p : {&first, &second}) {
            const QString said = QString::fromLocal8Bit(p->readAllStandardError());
            QCOMPARE(said.count(note), 1);
            QVERIFY2(said.contains(note + folder + QLatin1Char('\n')), qPrintable(said));
        }
    }

    // Only the exact request ends the holder; anything else on its socket is
    // dropped and changes nothing.
    void requestsOnTheSocket_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<bool>("ends");
        QTest::newRow("the request") << QList<QByteArray>{SingleRunner::kEndRequest} << true;
        QTest::newRow("the request in pieces") << QList<QByteArray>{"Sondrel ", "en", "d\n"} << true;
        QTest::newRow("another line") << QList<QByteArray>{"Sondrel stop\n"} << false;
        QTest::newRow("the request without its line end") << QList<QByteArray>{"Sondrel end"} << false;
        QTest::newRow("a long run without a line end") << QList<QByteArray>{QByteArray(4096, 'x')} << false;
        QTest::newRow("the request after a long line")
            << QList<QByteArray>{QByteArray(100, 'x') + '\n', SingleRunner::kEndRequest} << false;
    }
    void requestsOnTheSocket()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(bool, ends);
        QTemporaryDir dir;
        SingleRunner holder(dir.filePath(QStringLiteral("dbfile/DBVelmor2010.mdb")));
        QVERIFY(holder.takeOver(std::chrono::seconds(1)));
        QVERIFY(holder.holds());
        QVERIFY2(holder.errorText().isEmpty(), qPrintable(holder.errorText()));
        QSignalSpy ended(&holder, &SingleRunner::endRequested);

        QLocalSocket client;
        client.connectToServer(holder.socketPath());
        QVERIFY(client.waitForConnected(1000));
        for (const QByteArray &piece : pieces) {
            client.write(piece);
            client.flush();
            QTest::qWait(50);
        }
        if (ends) {
            QTRY_COMPARE(ended.size(), 1);
            // Kept open: its end tells the asker that the holder is gone.
            QTest::qWait(200);
            QCOMPARE(client.state(), QLocalSocket::ConnectedState);
        } else if (pieces.last().endsWith('\n') || pieces.last().size() > 64) {
            QTRY_COMPARE(client.state(), QLocalSocket::UnconnectedState);
        } else {
            QTest::qWait(200);
        }
        QCOMPARE(ended.size(), ends ? 1 : 0);
    }
};

QTEST_MAIN(TstSingleRunner)
#include "tst_singlerunner.moc"
