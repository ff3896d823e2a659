#include "runnertest.h"
#include "ownserver.h"
#include "soundrecorder.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <csignal>
#include <thread>
#include <sys/stat.h>

// The real Sondrel program in a program folder of its own, on a delivered
// database with two rings a few seconds ahead.
class TstEndToEnd : public QObject
{
    Q_OBJECT

    // A kB figure of the program's /proc status ("VmRSS", "VmHWM").
    static qint64 memoryKb(qint64 pid, const char *field)
    {
        QFile f(QStringLiteral("/proc/%1/status").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith(field))
                return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').value(0).toLongLong();
        return -1;
    }

    // Where the rings are set at first; they are brought forward once the
    // runner is ready.
    static constexpr int kFarAhead = 120;

private slots:
    void ringsTwoBellsOfToday()
    {
        const QDateTime now = QDateTime::currentDateTime();
        if (now.time() > QTime(23, 57, 0))
            QSKIP("too close to midnight for rings a few seconds ahead");
        Timetable tt(true);
        tt.category(1, QStringLiteral("Reguler"));
        tt.category(2, QStringLiteral("Ujian"));
        tt.active(1);
        const QTime base(now.time().hour(), now.time().minute(), now.time().second());
        const QString long_ = Fixture(QStringLiteral("s16_mono_8000_long.wav"));
        const QString short_ = Fixture(QStringLiteral("u8_mono_11025.wav"));
        // Far enough ahead that no ring comes before the runner is ready;
        // they are brought forward then.
        tt.ring(ClockText(base.addSecs(kFarAhead)), long_, now.date());
        tt.ring(ClockText(base.addSecs(kFarAhead + 2)), short_, now.date());
        tt.ring(ClockText(base.addSecs(kFarAhead + 1)), short_, now.date(), 2);   // not the active category
        const QString program = CopySondrel(tt.db.dir());

        const QString sink = qEnvironmentVariable("VELMOR_TEST_SINK");
        SinkRecorder rec;
        if (!sink.isEmpty())
            QVERIFY2(rec.start(sink), "parec did not start recording");

        HeldDatabase hold(tt.db.path());
        QProcess sondrel;
        StartSondrel(sondrel, program);
        QVERIFY(sondrel.waitForStarted(5000));
        ReadyToRing(tt, hold, sondrel, 2);
        if (QTest::currentTestFailed())
            return;

        auto done = [&] {
            return tt.db.scalar(QStringLiteral("select count(*) from tbunyi where ismati")).toInt();
        };
        QTRY_COMPARE_WITH_TIMEOUT(done(), 2, 20000);
        if (!sink.isEmpty()) {
            const QString unheard = rec.waitUntilHeard(440, 1);
            QVERIFY2(unheard.isEmpty(), qPrintable(unheard));
        }
        QCOMPARE(sondrel.state(), QProcess::Running);
        QCOMPARE(tt.db.rows(QStringLiteral("select kodeurut, kategori, ismati from tbunyi order by kodeurut")),
                 QStringList({"1|Reguler|1", "2|Reguler|1"}));
        sondrel.terminate();
        QVERIFY(sondrel.waitForFinished(5000));

        REQUIRE_TEST_SINK(checkedSink);
        const QVector<Segment> seg = FindSegments(rec.stop(), SinkRecorder::kRate);
        const QString all = Describe(seg);
        // The long bell is a 500 Hz tone, the short one 440 Hz; nothing else
        // sounds, the other category's ring least of all.
        const QVector<Segment> first = AtPitch(seg, 500);
        const QVector<Segment> second = AtPitch(seg, 440);
        QVERIFY2(seg.size() == 2 && first.size() == 1 && second.size() == 1, qPrintable(all));
        QVERIFY2(std::fabs(first[0].length - 1.2) < 0.03, qPrintable(all));
        QVERIFY2(std::fabs(second[0].length - 0.3) < 0.03, qPrintable(all));
        // Two clock seconds apart, as the timetable says, give or take the
        // test server's stream latency, which settles over the first seconds.
        QVERIFY2(std::fabs(second[0].start - first[0].start - 2.0) < 0.3, qPrintable(all));
    }

    // Files that cannot ring, each followed one second later by a ring that
    // can: the bad ones cost the runner neither time nor memory, and every
    // good ring sounds whole on its own second.
    void badFilesNeverDelayTheNextRing()
    {
        const QDateTime now = QDateTime::currentDateTime();
        if (now.time() > QTime(23, 56, 0))
            QSKIP("too close to midnight for rings a few seconds ahead");
        REQUIRE_TEST_SINK(sink);
        const QString built = qEnvironmentVariable("VELMOR_PROGRAM_DIR") + QStringLiteral("/Sondrel");
        QVERIFY2(QFileInfo::exists(built), qPrintable(built));

        QTemporaryDir files;
        auto write = [&](const QString &name, const QByteArray &bytes) {
            QFile f(files.filePath(name));
            if (f.open(QIODevice::WriteOnly))
                f.write(bytes);
            return f.fileName();
        };
        QFile whole(Fixture(QStringLiteral("s16_mono_8000_long.wav")));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QString fifo = files.filePath(QStringLiteral("fifo.wav"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QStringList bad = {
            write(QStringLiteral("5hz.wav"), SilentWave(5, 200000)),
            write(QStringLiteral("1hz.wav"), SilentWave(1, 200000)),
            fifo,
            Fixture(QStringLiteral("empty.wav")),
            Fixture(QStringLiteral("not_a_wave.wav")),
            // Stops a quarter second into its 500 Hz tone.
            write(QStringLiteral("truncated.wav"), whole.readAll().left(4000)),
        };
        const QString good = Fixture(QStringLiteral("u8_mono_11025.wav"));   // 0.3 s at 440 Hz

        Timetable tt(true);
        tt.category(1, QStringLiteral("Reguler"));
        tt.active(1);
        const QTime base(now.time().hour(), now.time().minute(), now.time().second());
        for (int i = 0; i < bad.size(); ++i) {
            tt.ring(ClockText(base.addSecs(kFarAhead + 2 * i)), bad.at(i), now.date());
            tt.ring(ClockText(base.addSecs(kFarAhead + 1 + 2 * i)), good, now.date());
        }
        const QString program = tt.db.dir() + QStringLiteral("/Sondrel");
        QVERIFY(QFile::copy(built, program));

        SinkRecorder rec;
        QVERIFY2(rec.start(sink), "parec did not start recording");
        HeldDatabase hold(tt.db.path());
        QProcess sondrel;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        sondrel.setProcessEnvironment(env);
        sondrel.setProcessChannelMode(QProcess::ForwardedChannels);
        sondrel.start(program, {});
        QVERIFY(sondrel.waitForStarted(5000));
        const int rings = int(bad.size()) * 2;
        ReadyToRing(tt, hold, sondrel, rings);
        if (QTest::currentTestFailed())
            return;

        auto done = [&] {
            return tt.db.scalar(QStringLiteral("select count(*) from tbunyi where ismati")).toInt();
        };
        QTRY_COMPARE_WITH_TIMEOUT(done(), rings, 40000);
        {
            const QString unheard = rec.waitUntilHeard(440, int(bad.size()));
            QVERIFY2(unheard.isEmpty(), qPrintable(unheard));
        }
        QCOMPARE(sondrel.state(), QProcess::Running);
        // The peak of the program's resident memory over the whole run.
        const qint64 peakKb = memoryKb(sondrel.processId(), "VmHWM:");
        sondrel.terminate();
        QVERIFY(sondrel.waitForFinished(5000));
        QVERIFY2(peakKb > 0 && peakKb < 200 * 1024, qPrintable(QString::number(peakKb) + " kB"));

        const QVector<Segment> seg = FindSegments(rec.stop(), SinkRecorder::kRate);
        const QVector<Segment> bells = AtPitch(seg, 440);
        const QString all = Describe(seg);
        QVERIFY2(bells.size() == bad.size(), qPrintable(all));
        for (int i = 0; i < bells.size(); ++i) {
            QVERIFY2(std::fabs(bells[i].length - 0.3) < 0.03, qPrintable(all));
            // Two clock seconds apart, as the timetable says; the margin is
            // for a loaded machine, the benchmark measures the real spacing.
            if (i > 0)
                QVERIFY2(std::fabs(bells[i].start - bells[i - 1].start - 2.0) < 0.15, qPrintable(all));
        }
    }

    // A runner started before the sound server, as an autostarted runner is
    // on a desktop whose server comes up after it: it says once that it has
    // no sound output, finds the server when it comes, and rings on it.
    void serverStartedAfterTheRunner()
    {
        REQUIRE_TEST_SINK(sink);
        if (QTime::currentTime() > QTime(23, 56, 0))
            QSKIP("too close to midnight for rings a few seconds ahead");
        OwnServer server;
        const auto restore = UseServer(server);
        Timetable tt(true);
        tt.category(1, QStringLiteral("Reguler"));
        tt.active(1);
        const QDateTime now = QDateTime::currentDateTime();
        const QTime base(now.time().hour(), now.time().minute(), now.time().second());
        const QStringList bells = {"u8_mono_11025.wav", "s16_stereo_22050.wav", "s24_mono_48000.wav"};
        for (int i = 0; i < bells.size(); ++i)
            tt.ring(ClockText(base.addSecs(kFarAhead + i)), Fixture(bells.at(i)), now.date());
        const QString program = CopySondrel(tt.db.dir());

        HeldDatabase hold(tt.db.path());
        QProcess sondrel;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        sondrel.setProcessEnvironment(env);
        QString said;
        connect(&sondrel, &QProcess::readyReadStandardError, this,
                [&] { said += QString::fromLocal8Bit(sondrel.readAllStandardError()); });
        sondrel.start(program, {});
        QVERIFY(sondrel.waitForStarted(5000));
        const QString noOutput = QStringLiteral("no sound output");
        QTRY_VERIFY2_WITH_TIMEOUT(said.contains(noOutput), qPrintable(said), 30000);

        QVERIFY2(server.start(QStringLiteral("s16le"), 44100), "pulseaudio did not start");
        SinkRecorder rec;
        QVERIFY2(rec.start(QStringLiteral("rs")), "parec did not start recording");
        QVERIFY2(WaitForStream(sondrel.processId()), "the runner did not find the sound server");
        hold.moveRingsToNow(kRingLead);
        hold.release();
        const QString unheard = rec.waitUntilHeard(880, 1, 30000);
        QVERIFY2(unheard.isEmpty(), qPrintable(unheard));
        QTRY_COMPARE_WITH_TIMEOUT(tt.db.scalar(QStringLiteral("select count(*) from tbunyi where ismati")).toInt(), 3,
                                  10000);
        sondrel.terminate();
        QVERIFY(sondrel.waitForFinished(5000));

        const QVector<Segment> seg = FindSegments(rec.stop(), SinkRecorder::kRate);
        const QString all = Describe(seg);
        QVERIFY2(seg.size() == 3, qPrintable(all));
        const double pitches[] = {440, 660, 880};
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(AtPitch(seg, pitches[i]).size() == 1, qPrintable(all));
            QVERIFY2(std::fabs(seg[i].frequency - pitches[i]) < pitches[i] * 0.03, qPrintable(all));
            if (i > 0)
                QVERIFY2(std::fabs(seg[i].start - seg[i - 1].start - 1.0) < 0.15, qPrintable(all));
        }
        QCOMPARE(said.count(noOutput), 1);
    }

    // The runner stopped by the machine across a ring's second, so that
    // the tick of that second comes half a second late: the bell, given to
    // the sound server a second ahead, still begins on its second, and the
    // bells before and after it are a second away.
    void bellOnItsSecondWhileTheRunnerIsStopped()
    {
        REQUIRE_TEST_SINK(sink);
        if (QTime::currentTime() > QTime(23, 56, 0))
            QSKIP("too close to midnight for rings a few seconds ahead");
        Timetable tt(true);
        tt.category(1, QStringLiteral("Reguler"));
        tt.active(1);
        const QDateTime now = QDateTime::currentDateTime();
        const QTime base(now.time().hour(), now.time().minute(), now.time().second());
        // The first lets the sink take the runner's new stream; the next three
        // are measured.
        const QStringList bells = {"s32_mono_16000.wav", "u8_mono_11025.wav", "s16_stereo_22050.wav",
                                   "s24_mono_48000.wav"};
        for (int i = 0; i < bells.size(); ++i)
            tt.ring(ClockText(base.addSecs(kFarAhead + 2 + i)), Fixture(bells.at(i)), now.date());
        const QString program = CopySondrel(tt.db.dir());
        SinkRecorder rec;
        QVERIFY2(rec.start(sink), "parec did not start recording");
        HeldDatabase hold(tt.db.path());
        QProcess sondrel;
        StartSondrel(sondrel, program);
        QVERIFY(sondrel.waitForStarted(5000));
        QVERIFY2(WaitForStream(sondrel.processId()), "the runner's sound stream did not start");
        const QTime first = hold.moveRingsToNow(kRingLead);
        hold.release();

        using namespace std::chrono;
        const auto at = [&](int ring, int ms) {
            return system_clock::time_point(milliseconds(QDateTime(now.date(), first).toMSecsSinceEpoch() + ring * 1000 + ms));
        };
        std::this_thread::sleep_until(at(1, 300));
        QCOMPARE(::kill(pid_t(sondrel.processId()), SIGSTOP), 0);
        const auto stoppedAt = system_clock::now();
        std::this_thread::sleep_until(at(2, 500));
        QCOMPARE(::kill(pid_t(sondrel.processId()), SIGCONT), 0);
        const QString unheard = rec.waitUntilHeard(880, 1, 30000);
        QVERIFY2(unheard.isEmpty(), qPrintable(unheard));
        QTRY_COMPARE_WITH_TIMEOUT(tt.db.scalar(QStringLiteral("select count(*) from tbunyi where ismati")).toInt(), 4,
                                  10000);
        sondrel.terminate();
        QVERIFY(sondrel.waitForFinished(5000));
        if (stoppedAt > at(1, 900))
            QSKIP("the test itself woke too late to stop the runner before its tick");

        const QVector<Segment> seg = FindSegments(rec.stop(), SinkRecorder::kRate);
        const QString all = Describe(seg);
        const double pitches[] = {440, 660, 880};
        QVector<Segment> measured;
        for (double p : pitches) {
            const QVector<Segment> s = AtPitch(seg, p);
            QVERIFY2(s.size() == 1, qPrintable(all));
            measured << s.first();
        }
        // What the runner promises on a busy machine for bells given ahead.
        for (int i = 1; i < measured.size(); ++i)
            QVERIFY2(std::fabs(measured[i].start - measured[i - 1].start - 1.0) < 0.010, qPrintable(all));
    }
};

QTEST_MAIN(TstEndToEnd)
#include "tst_endtoend.moc"
