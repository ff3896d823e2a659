#include "runnertest.h"
#include "soundrecorder.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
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
};

QTEST_MAIN(TstEndToEnd)
#include "tst_endtoend.moc"
