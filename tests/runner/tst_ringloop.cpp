#include "scriptedui.h"
#include "runnertest.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>
#include <sys/stat.h>

class TstRingLoop : public QObject
{
    Q_OBJECT

    using Runner = ClockedRunner;

    static const QDate kDay;

    static QString wav(int i) { return RingWav(i); }
    // The active category "Reguler" with the given rings on the test day,
    // each with its own sound.
    static void ringsToday(Timetable &tt, const QStringList &times) { RingsOn(tt, kDay, times); }

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Sondrel")); }

    // Each case: the day's rings ("time" or "time=sound file"), when the
    // runner starts, the seconds that pass, and after each second the
    // pending ring's text; then what sounded and the boxes shown.
    void ringDay_data()
    {
        QTest::addColumn<QStringList>("rings");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("seconds");
        QTest::addColumn<QStringList>("pendingAfter");
        QTest::addColumn<QStringList>("played");
        QTest::addColumn<QStringList>("boxes");

        QTest::newRow("started after two rings")
            << QStringList{"07:00:00", "08:00:00", "12:00:00"} << "10:00:00"
            << QStringList{"10:00:01", "10:00:02", "11:59:59", "12:00:00", "12:00:01"}
            << QStringList{"08:00:00", "12:00:00", "12:00:00", "00:00:00", "00:00:00"}
            << QStringList{"s24_mono_48000.wav"} << QStringList{};
        QTest::newRow("stored without seconds")
            << QStringList{"12:00"} << "11:59:58" << QStringList{"11:59:59", "12:00:00"}
            << QStringList{"12:00", "00:00:00"} << QStringList{"u8_mono_11025.wav"} << QStringList{};
        QTest::newRow("fraction of a second never sounds")
            << QStringList{"12:00:00.5", "12:00:03"} << "11:59:59" << QStringList{"12:00:00", "12:00:01", "12:00:03"}
            << QStringList{"12:00:00.5", "12:00:03", "00:00:00"} << QStringList{"s16_stereo_22050.wav"}
            << QStringList{};
        QTest::newRow("two rings at one time")
            << QStringList{"12:00:00", "12:00:00", "12:00:05"} << "11:59:59"
            << QStringList{"12:00:00", "12:00:01", "12:00:05"}
            << QStringList{"12:00:00", "12:00:05", "00:00:00"}
            << QStringList{"u8_mono_11025.wav", "s24_mono_48000.wav"} << QStringList{};
        // The ring whose file fails is done in its own tick, so the ring of
        // the next second is decided on its second.
        QTest::newRow("a missing sound file")
            << QStringList{"12:00:00=/nonexistent/bel.wav", "12:00:01"} << "11:59:59"
            << QStringList{"12:00:00", "12:00:01", "12:00:02"}
            << QStringList{"12:00:01", "00:00:00", "00:00:00"} << QStringList{"s16_stereo_22050.wav"}
            << QStringList{"Cannot open file \"/nonexistent/bel.wav\". No such file or directory."};
        QTest::newRow("a time nobody can read")
            << QStringList{"7:61", "12:00:01"} << "12:00:00" << QStringList{"12:00:00", "12:00:01", "12:00:02"}
            << QStringList{"12:00:01", "00:00:00", "00:00:00"} << QStringList{"s16_stereo_22050.wav"}
            << QStringList{"'7:61' is not a valid time."};
        // The ring of the second without a tick was given to the player a
        // second ahead and sounds; one ring is decided per tick, so the ring
        // whose second passes while that one is worked off is missed.
        QTest::newRow("a second without a tick")
            << QStringList{"12:00:00", "12:00:01", "12:00:05"} << "11:59:59"
            << QStringList{"12:00:01", "12:00:02", "12:00:05"}
            << QStringList{"12:00:01", "12:00:05", "00:00:00"} << QStringList{"u8_mono_11025.wav", "s24_mono_48000.wav"}
            << QStringList{};
    }
    void ringDay()
    {
        QFETCH(QStringList, rings);
        QFETCH(QString, start);
        QFETCH(QStringList, seconds);
        QFETCH(QStringList, pendingAfter);
        QFETCH(QStringList, played);
        QFETCH(QStringList, boxes);

        Timetable tt;
        tt.category(1, QStringLiteral("Reguler"));
        tt.active(1);
        for (int i = 0; i < rings.size(); ++i) {
            const QStringList parts = rings.at(i).split(QLatin1Char('='));
            tt.ring(parts.at(0), parts.size() > 1 ? parts.at(1) : wav(i), kDay);
        }
        ScriptedUi ui;
        Runner r(tt.db.dir(), QDateTime(kDay, StrToTime(start)));
        r.start();
        QVERIFY(r.loop.Timer1.isEnabled());
        QVERIFY(!r.loop.Timer2.isEnabled());
        QCOMPARE(r.loop.category(), QStringLiteral("Reguler"));
        for (int i = 0; i < seconds.size(); ++i) {
            r.second(seconds.at(i));
            QCOMPARE(r.loop.clockText(), seconds.at(i));
            QVERIFY2(r.loop.ringText() == pendingAfter.at(i),
                     qPrintable(seconds.at(i) + QStringLiteral(": ") + r.loop.ringText()));
        }
        QCOMPARE(r.out.played, played);
        QCOMPARE(ui.texts(), boxes);
        for (const auto &b : ui.boxes)
            QCOMPARE(b.caption, QStringLiteral("Sondrel"));
        // Every ring of the day ended done, sounded or not.
        QCOMPARE(tt.db.scalar(QStringLiteral("select count(*) from tbunyi where not ismati")).toInt(), 0);
    }

    // Files that cannot ring, each followed by a ring one second later: the
    // bad one costs no time and the next sounds on its second.
    void badSoundFileThenRingNextSecond_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("box");   // the start of the box's text, or empty for none
        QTest::newRow("FIFO") << "fifo" << "Cannot open file ";
        QTest::newRow("endless device") << "/dev/zero" << "Cannot open file ";
        QTest::newRow("empty file") << "empty.wav" << "";
        QTest::newRow("not RIFF") << "not_a_wave.wav" << "";
        QTest::newRow("5 Hz") << "5hz" << "Cannot play file ";
        QTest::newRow("1 Hz") << "1hz" << "Cannot play file ";
        QTest::newRow("too short") << "too_short.wav" << "Cannot read file ";
        QTest::newRow("truncated") << "truncated" << "";
    }
    void badSoundFileThenRingNextSecond()
    {
        QFETCH(QString, kind);
        QFETCH(QString, box);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("bell.wav"));
        auto write = [&](const QByteArray &bytes) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == QLatin1String("5hz"))
            write(SilentWave(5, 200000));
        else if (kind == QLatin1String("1hz"))
            write(SilentWave(1, 200000));
        else if (kind == QLatin1String("truncated")) {
            QFile whole(Fixture(QStringLiteral("s16_mono_8000_long.wav")));
            QVERIFY(whole.open(QIODevice::ReadOnly));
            write(whole.readAll().left(5000));
        } else if (kind.startsWith(QLatin1Char('/')))
            path = kind;
        else
            path = Fixture(kind);

        Timetable tt;
        tt.category(1, QStringLiteral("Reguler"));
        tt.active(1);
        tt.ring(QStringLiteral("12:00:00"), path, kDay);
        tt.ring(QStringLiteral("12:00:01"), wav(0), kDay);
        ScriptedUi ui;
        Runner r(tt.db.dir(), QDateTime(kDay, QTime(11, 59, 59)));
        r.start();
        // The tick alone is timed: the mark it leaves is written on the
        // writer's thread, however long the disk takes.
        r.clock.at(QStringLiteral("12:00:00"));
        QElapsedTimer t;
        t.start();
        r.loop.Timer1Timer();
        const qint64 tookMs = t.elapsed();
        r.loop.waitUntilWritten();
        QVERIFY2(tookMs < 300, qPrintable(QString::number(tookMs)));
        QCOMPARE(r.loop.ringText(), QStringLiteral("12:00:01"));
        r.second(QStringLiteral("12:00:01"));
        const QStringList played = kind == QLatin1String("truncated")
            ? QStringList{"bell.wav", "u8_mono_11025.wav"} : QStringList{"u8_mono_11025.wav"};
        QCOMPARE(r.out.played, played);
        if (box.isEmpty()) {
            QCOMPARE(ui.texts(), QStringList{});
        } else {
            QCOMPARE(ui.boxes.size(), 1);
            QVERIFY2(ui.boxes[0].text.startsWith(box), qPrintable(ui.boxes[0].text));
        }
        QCOMPARE(tt.db.scalar(QStringLiteral("select count(*) from tbunyi where not ismati")).toInt(), 0);
    }

    // The ring due in the next second is given to the player at once, with
    // its moment, so it begins on its frame however late its own tick is;
    // that tick, late or not, counts it as rung.
    void ringGivenASecondAhead_data()
    {
        QTest::addColumn<QString>("ownTick");   // when the tick of the first ring's second comes
        QTest::addColumn<QStringList>("pendingAfter");
        QTest::newRow("on time") << "12:00:00.005" << QStringList{"12:00:01"};
        QTest::newRow("half a second late") << "12:00:00.500" << QStringList{"12:00:01"};
        // The next ring's own second has come too: it is decided then, as a
        // ring that was not pending a second ahead is.
        QTest::newRow("more than a second late") << "12:00:01.300" << QStringList{"12:00:01"};
    }
    void ringGivenASecondAhead()
    {
        QFETCH(QString, ownTick);
        QFETCH(QStringList, pendingAfter);
        Timetable tt;
        ringsToday(tt, {"12:00:00", "12:00:01", "12:00:03"});
        ScriptedUi ui;
        Runner r(tt.db.dir(), QDateTime(kDay, QTime(11, 59, 58)));
        r.start();
        QVERIFY(r.out.played.isEmpty());
        r.second(QStringLiteral("11:59:59.005"));
        QCOMPARE(r.out.played, QStringList{"u8_mono_11025.wav"});
        QCOMPARE(r.out.ahead.keys(), QList<qint64>{QDateTime(kDay, QTime(12, 0, 0)).toMSecsSinceEpoch() * 1000});
        r.second(ownTick);
        QCOMPARE(r.loop.ringText(), pendingAfter.at(0));
        QCOMPARE(r.out.played.value(0), QStringLiteral("u8_mono_11025.wav"));
        r.second(QStringLiteral("12:00:01.005"));
        r.second(QStringLiteral("12:00:02.005"));
        r.second(QStringLiteral("12:00:03.005"));
        QCOMPARE(r.out.played, QStringList({"u8_mono_11025.wav", "s16_stereo_22050.wav", "s24_mono_48000.wav"}));
        QCOMPARE(r.out.withdrawn, 0);
        QCOMPARE(tt.list(), QStringList({"1|12:00:00|1", "2|12:00:01|1", "3|12:00:03|1"}));
        QVERIFY(ui.boxes.isEmpty());
    }

    // The wall clock set while the runner runs: ticks keep coming a steady
    // second apart, but read the clock as set. The bell given ahead was
    // aimed at a second of the old clock: unless it began before the clock
    // was set, it is taken back, and its ring is decided again by the new
    // clock (a passed ring is done without sound, one still ahead sounds on
    // its second by the new clock). Rings after the setting sound on their
    // seconds, each once.
    void clockSet_data()
    {
        QTest::addColumn<QStringList>("rings");
        QTest::addColumn<QStringList>("ticks");   // "wall time" after each steady second
        QTest::addColumn<bool>("outputTookBack"); // the output saw the setting before the moment
        QTest::addColumn<QStringList>("played");
        QTest::addColumn<QStringList>("done");
        QTest::addColumn<int>("withdrawn");
        const auto seconds = [](const QTime &from, int n) {
            QStringList t;
            for (int i = 0; i < n; ++i)
                t << from.addSecs(i).toString(QStringLiteral("hh:mm:ss.zzz"));
            return t;
        };
        QTest::newRow("set 30 s ahead before the moment")
            << QStringList{"12:00:00", "12:00:01", "12:00:35", "12:00:36"}
            << QStringList{"11:59:59.005"} + seconds(QTime(12, 0, 30, 5), 8) << true
            << QStringList{"s24_mono_48000.wav", "s32_mono_16000.wav"}
            << QStringList{"1|12:00:00|1", "2|12:00:01|1", "3|12:00:35|1", "4|12:00:36|1"} << 1;
        QTest::newRow("set 30 s back before the moment")
            << QStringList{"12:00:00", "12:00:01"} << QStringList{"11:59:59.005"} + seconds(QTime(11, 59, 30, 5), 33)
            << true << QStringList{"u8_mono_11025.wav", "s16_stereo_22050.wav"}
            << QStringList{"1|12:00:00|1", "2|12:00:01|1"} << 1;
        // Begun, it is rung once: not again when the clock comes round to
        // its second.
        QTest::newRow("set 30 s back after the bell began")
            << QStringList{"12:00:00", "12:00:01"} << QStringList{"11:59:59.005"} + seconds(QTime(11, 59, 30, 5), 33)
            << false << QStringList{"u8_mono_11025.wav", "s16_stereo_22050.wav"}
            << QStringList{"1|12:00:00|1", "2|12:00:01|1"} << 0;
        QTest::newRow("set 50 ms, no setting to take account of")
            << QStringList{"12:00:00", "12:00:01"} << QStringList{"11:59:59.005", "12:00:00.055", "12:00:01.055"}
            << false << QStringList{"u8_mono_11025.wav", "s16_stereo_22050.wav"}
            << QStringList{"1|12:00:00|1", "2|12:00:01|1"} << 0;
    }
    void clockSet()
    {
        QFETCH(QStringList, rings);
        QFETCH(QStringList, ticks);
        QFETCH(bool, outputTookBack);
        QFETCH(QStringList, played);
        QFETCH(QStringList, done);
        QFETCH(int, withdrawn);
        Timetable tt;
        ringsToday(tt, rings);
        ScriptedUi ui;
        Runner r(tt.db.dir(), QDateTime(kDay, QTime(11, 59, 58)));
        qint64 steady = 0;
        r.loop.setSteadyClock([&] { return steady; });
        r.start();
        for (int i = 0; i < ticks.size(); ++i) {
            steady = qint64(i + 1) * 1000000 + 5000;
            if (i == 1 && outputTookBack)
                r.out.takenBackAt = r.out.ahead.keys();
            r.second(ticks.at(i));
        }
        QCOMPARE(r.out.played, played);
        QCOMPARE(r.out.withdrawn, withdrawn);
        QCOMPARE(tt.list(), done);
        QVERIFY(ui.boxes.isEmpty());
    }

    // A ring given ahead that the shift moves off its second is taken back
    // before it begins, and sounds at its new time instead.
    void shiftTakesBackTheRingGivenAhead()
    {
        Timetable tt;
        ringsToday(tt, {"12:00:00", "12:00:10"});
        ScriptedUi ui;
        Runner r(tt.db.dir(), QDateTime(kDay, QTime(11, 59, 58)));
        r.start();
        r.second(QStringLiteral("11:59:59"));
        QCOMPARE(r.out.played, QStringList{"u8_mono_11025.wav"});
        r.clock.at(QStringLiteral("11:59:59.6"));
        r.loop.TimeShift(QStringLiteral("00:00:05"));
        QCOMPARE(r.out.withdrawn, 1);
        QVERIFY(r.out.played.isEmpty());
        r.second(QStringLiteral("12:00:00"));
        QVERIFY(r.out.played.isEmpty());
        QCOMPARE(r.loop.ringText(), QStringLiteral("12:00:05"));
        for (const char *t : {"12:00:04", "12:00:05", "12:00:14", "12:00:15"})
            r.second(QLatin1String(t));
        QCOMPARE(r.out.played, QStringList({"u8_mono_11025.wav", "s16_stereo_22050.wav"}));
        QCOMPARE(tt.list(), QStringList({"1|12:00:05|1", "2|12:00:15|1"}));
        QVERIFY(ui.boxes.isEmpty());
    }

    // Without a sound output a ring passes silently and is done all the
    // same; the error output says so once while that lasts, and once more
    // when an output that came goes again.
    void ringsWithoutSoundOutput()
    {
        static int said;
        said = 0;
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
            if (m.contains(QLatin1String("no sound output")))
                ++said;
        });
        const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
        Timetable tt;
        const QStringList times = {"12:00:00", "12:00:01", "12:00:02", "12:00:03", "12:00:04"};
        ringsToday(tt, times);
        ScriptedUi ui;
        Runner r(tt.db.dir(), QDateTime(kDay, QTime(11, 59, 58)));
        r.out.device = false;
        r.start();
        for (const char *t : {"11:59:59", "12:00:00", "12:00:01"})
            r.second(QLatin1String(t));
        QVERIFY(r.out.played.isEmpty());
        QCOMPARE(said, 1);
        r.out.device = true;
        r.second(QStringLiteral("12:00:02"));
        r.out.device = false;
        r.second(QStringLiteral("12:00:03"));
        r.second(QStringLiteral("12:00:04"));
        QCOMPARE(r.out.played, QStringList({"s24_mono_48000.wav", "s32_mono_16000.wav"}));
        QCOMPARE(said, 2);
        QCOMPARE(tt.db.scalar(QStringLiteral("select count(*) from tbunyi where ismati")).toInt(), 5);
        QVERIFY(ui.boxes.isEmpty());
    }

    // After the first two passed rings are worked off, the boxes and the grid
    // show the third.
    void startedLateShowsNextRing()
    {
        Timetable tt;
        ringsToday(tt, {"07:00:00", "08:00:00", "12:00:00"});
        tt.ring(QStringLiteral("09:00:00"), wav(3), kDay.addDays(1));   // tomorrow's weekday
        ScriptedUi ui;
        Runner r(tt.db.dir(), QDateTime(kDay, QTime(10, 0, 0)));
        r.start();
        // Start-up: today's three rows numbered in time order, none done, all in the grid.
        QCOMPARE(tt.list(), QStringList({"1|07:00:00|0", "2|08:00:00|0", "3|12:00:00|0"}));
        QCOMPARE(tt.db.scalar(QStringLiteral("select tgl from tbunyi where kodeurut=3")).toString(),
                 kDay.toString(QStringLiteral("yyyy-MM-dd 00:00:00")));
        QCOMPARE(r.grid(), QStringList({"07:00:00", "08:00:00", "12:00:00"}));
        QCOMPARE(r.loop.ringText(), QStringLiteral("07:00:00"));
        QCOMPARE(r.loop.ringNumber(), QStringLiteral("1"));
        r.second(QStringLiteral("10:00:01"));
        r.second(QStringLiteral("10:00:02"));
        QCOMPARE(r.loop.ringText(), QStringLiteral("12:00:00"));
        QCOMPARE(r.loop.ringNumber(), QStringLiteral("3"));
        QCOMPARE(r.loop.ringSound(), wav(2));
        QCOMPARE(r.grid(), QStringList{"12:00:00"});
        QVERIFY(r.out.played.isEmpty());
        QCOMPARE(tt.list(), QStringList({"1|07:00:00|1", "2|08:00:00|1", "3|12:00:00|0"}));
        QVERIFY(ui.boxes.isEmpty());
    }

    void idleDay_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("category");
        QTest::newRow("no active category") << "none" << "";
        QTest::newRow("active category without rows today") << "other day" << "Reguler";
        QTest::newRow("active row names a missing category") << "missing" << "";
    }
    // Nothing to ring today: only the clock runs, and nothing is written.
    void idleDay()
    {
        QFETCH(QString, setup);
        QFETCH(QString, category);
        Timetable tt;
        tt.category(1, QStringLiteral("Reguler"));
        tt.ring(QStringLiteral("12:00:00"), wav(0), setup == QLatin1String("none") ? kDay : kDay.addDays(2));
        if (setup == QLatin1String("other day"))
            tt.active(1);
        if (setup == QLatin1String("missing"))
            tt.active(7);
        tt.db.exec(QStringLiteral("insert into tbunyi (kodeurut, jam, tgl, ismati) values (1, '12:00:00', ?, 0)"), {kDay});
        ScriptedUi ui;
        Runner r(tt.db.dir(), QDateTime(kDay, QTime(11, 59, 58)));
        r.start();
        QVERIFY(!r.loop.Timer1.isEnabled());
        QVERIFY(r.loop.Timer2.isEnabled());
        QCOMPARE(r.loop.category(), category);
        QCOMPARE(r.loop.ringText(), QStringLiteral("00:00:00"));
        QVERIFY(!r.loop.ringPending());
        QCOMPARE(tt.list(), QStringList());   // the old list is gone all the same
        r.second(QStringLiteral("11:59:59"));
        r.second(QStringLiteral("12:00:00"));
        QCOMPARE(r.loop.clockText(), QStringLiteral("12:00:00"));
        QCOMPARE(r.loop.ringText(), QStringLiteral("00:00:00"));
        QVERIFY(r.out.played.isEmpty());
        QVERIFY(ui.boxes.isEmpty());
    }

    void databaseCannotBeOpened_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("no database folder") << "none";
        QTest::newRow("not a database") << "garbage";
        QTest::newRow("other password") << "password";
        QTest::newRow("database without the ring list") << "no tbunyi";
    }
    // Clock only, and one message, not one error box per second.
    void databaseCannotBeOpened()
    {
        QFETCH(QString, kind);
        Timetable tt;
        ringsToday(tt, {"12:00:00"});
        QTemporaryDir empty;
        QString dir = tt.db.dir();
        if (kind == QLatin1String("none")) {
            dir = empty.path();
        } else if (kind == QLatin1String("garbage")) {
            QDir(empty.path()).mkpath(QStringLiteral("dbfile"));
            QFile f(empty.filePath(QStringLiteral("dbfile/DBVelmor2010.mdb")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
            f.close();
            dir = empty.path();
        } else if (kind == QLatin1String("no tbunyi")) {
            tt.db.exec(QStringLiteral("drop table tbunyi"));
        }
        if (kind == QLatin1String("password"))
            qputenv("VELMOR_DB_PASSWORD", "not-the-password");
        ScriptedUi ui;
        Runner r(dir, QDateTime(kDay, QTime(11, 59, 58)));
        r.start();
        qunsetenv("VELMOR_DB_PASSWORD");
        QVERIFY(!r.loop.Timer1.isEnabled());
        QVERIFY(r.loop.Timer2.isEnabled());
        QCOMPARE(r.loop.ringText(), QStringLiteral("00:00:00"));
        QCOMPARE(r.loop.clockText(), QStringLiteral("11:59:58"));
        for (const char *t : {"11:59:59", "12:00:00", "12:00:01", "12:00:02"})
            r.second(QLatin1String(t));
        QCOMPARE(r.loop.clockText(), QStringLiteral("12:00:02"));
        QCOMPARE(ui.boxes.size(), 1);
        QCOMPARE(ui.boxes[0].caption, QStringLiteral("Sondrel"));
        QVERIFY(!ui.boxes[0].text.isEmpty());
        QVERIFY(r.out.played.isEmpty());
    }

    void midnight_data()
    {
        QTest::addColumn<QString>("start");
        QTest::newRow("list worked off before midnight") << "23:59:50";
        QTest::newRow("a midnight ring still pending") << "23:59:59";
    }
    // The day's list ends at midnight: nothing sounds, the grid empties, and
    // the new day rings nothing until the runner starts again.
    void midnight()
    {
        QFETCH(QString, start);
        Timetable tt;
        ringsToday(tt, {"00:00:00", "00:00:01"});
        tt.ring(QStringLiteral("00:00:02"), wav(2), kDay.addDays(1));
        ScriptedUi ui;
        Runner r(tt.db.dir(), QDateTime(kDay, StrToTime(start)));
        r.start();
        r.second(QStringLiteral("23:59:59"));
        r.clock.now = QDateTime(kDay.addDays(1), QTime(0, 0, 0));
        r.tick();
        QCOMPARE(r.loop.clockText(), QStringLiteral("00:00:00"));
        QCOMPARE(r.loop.ringText(), QStringLiteral("00:00:00"));
        QVERIFY(!r.loop.ringPending());
        QCOMPARE(r.grid(), QStringList());
        for (const char *t : {"00:00:01", "00:00:02", "00:00:03"})
            r.second(QLatin1String(t));
        QVERIFY(r.out.played.isEmpty());
        QVERIFY(r.loop.Timer1.isEnabled());
        QVERIFY(ui.boxes.isEmpty());
    }

    // A second start on the same day rebuilds the list: the rings that passed
    // are done again without sound, the rest sound.
    void restartSameDay()
    {
        Timetable tt;
        ringsToday(tt, {"08:00:00", "09:00:00", "10:00:00"});
        ScriptedUi ui;
        {
            Runner first(tt.db.dir(), QDateTime(kDay, QTime(7, 59, 59)));
            first.start();
            first.second(QStringLiteral("08:00:00"));
            QCOMPARE(first.out.played, QStringList{"u8_mono_11025.wav"});
        }
        QCOMPARE(tt.list(), QStringList({"1|08:00:00|1", "2|09:00:00|0", "3|10:00:00|0"}));
        tt.db.exec(QStringLiteral("insert into tbunyi (kodeurut, jam, tgl, ismati) values (9, '11:00:00', ?, 0)"),
                   {kDay.addDays(-1)});
        Runner again(tt.db.dir(), QDateTime(kDay, QTime(9, 30, 0)));
        again.start();
        QCOMPARE(tt.list(), QStringList({"1|08:00:00|0", "2|09:00:00|0", "3|10:00:00|0"}));
        for (const char *t : {"09:30:01", "09:30:02", "09:59:59", "10:00:00"})
            again.second(QLatin1String(t));
        QCOMPARE(again.out.played, QStringList{"s24_mono_48000.wav"});
        QCOMPARE(tt.list(), QStringList({"1|08:00:00|1", "2|09:00:00|1", "3|10:00:00|1"}));
        QVERIFY(ui.boxes.isEmpty());
    }

    void timeShift_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("offset");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("offset 0 rewrites the texts")
            << QStringList{"7:05", "12:00:00.5", "09:30:00"} << "00:00:00"
            << QStringList{"07:05:00", "12:00:00", "09:30:00"} << QStringList{};
        QTest::newRow("later by an hour and a half")
            << QStringList{"07:00:00", "12:45:10"} << "01:30:00" << QStringList{"08:30:00", "14:15:10"}
            << QStringList{};
        QTest::newRow("past midnight wraps")
            << QStringList{"22:00:00", "23:30:00"} << "01:00:00" << QStringList{"23:00:00", "00:30:00"}
            << QStringList{};
        // The tick reports such a row once; the shift moves the rows around
        // it, also when it comes first, as a text that is no time sorts.
        QTest::newRow("rows that are no time are passed over")
            << QStringList{"nanti", "07:00:00", "", "09:00:00", "7:61"} << "00:10:00"
            << QStringList{"nanti", "07:10:00", "", "09:10:00", "7:61"} << QStringList{};
        QTest::newRow("offset not a time")
            << QStringList{"07:00:00", "08:00:00"} << "25:00:00" << QStringList{"07:00:00", "08:00:00"}
            << QStringList{"'25:00:00' is not a valid time."};
    }
    // Every ring of the list moves; the file follows.
    void timeShift()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, offset);
        QFETCH(QStringList, after);
        QFETCH(QStringList, boxes);
        Timetable tt;
        tt.category(1, QStringLiteral("Reguler"));
        tt.active(1);
        // Each ring told apart by its sound, whatever order the texts sort in.
        const auto bell = [](int i) { return QStringLiteral("/bells/%1.wav").arg(i); };
        for (int i = 0; i < before.size(); ++i)
            tt.ring(before.at(i), bell(i), kDay);
        ScriptedUi ui;
        Runner r(tt.db.dir(), QDateTime(kDay, QTime(6, 0, 0)));
        r.start();
        r.loop.TimeShift(offset);
        QVERIFY(!r.loop.isShifting());
        QStringList expected;
        for (int i = 0; i < after.size(); ++i)
            expected << bell(i) + QLatin1Char('|') + after.at(i);
        expected.sort();
        QStringList held;
        for (const Ring &ring : r.loop.rings())
            held << ring.bunyi + QLatin1Char('|') + ring.jam;
        held.sort();
        QCOMPARE(held, expected);
        QVERIFY(r.loop.waitUntilWritten());
        QCOMPARE(tt.db.rows(QStringLiteral("select bunyi, jam from tbunyi order by bunyi")), expected);
        QCOMPARE(ui.texts(), boxes);
    }

    // Between rows events run: a tick may mark a ring done and "Ok" may be
    // pressed again. The tick's mark survives the shift, and the second press
    // does not shift any row twice.
    void shiftWithEventsBetweenRows()
    {
        Timetable tt;
        ringsToday(tt, {"09:59:00", "10:00:05", "11:00:00"});
        ScriptedUi ui;
        Runner r(tt.db.dir(), QDateTime(kDay, QTime(10, 0, 0)));
        r.start();
        int rows = 0;
        r.loop.setBetweenRows([&] {
            if (++rows == 1) {
                r.second(QStringLiteral("10:00:01"));   // marks the passed ring done
                r.loop.TimeShift(QStringLiteral("00:00:30"));
            }
        });
        r.loop.TimeShift(QStringLiteral("00:00:30"));
        QCOMPARE(rows, 3);
        QVERIFY(r.loop.waitUntilWritten());
        QCOMPARE(tt.list(), QStringList({"1|09:59:30|1", "2|10:00:35|0", "3|11:00:30|0"}));
        // The next tick still compares with the time from before the shift,
        // then takes up the shifted one.
        QCOMPARE(r.loop.ringText(), QStringLiteral("10:00:05"));
        r.second(QStringLiteral("10:00:03"));
        QVERIFY(r.out.played.isEmpty());
        QCOMPARE(r.loop.ringText(), QStringLiteral("10:00:35"));
        r.second(QStringLiteral("10:00:35"));
        QCOMPARE(r.out.played, QStringList{"s16_stereo_22050.wav"});
        QVERIFY(ui.boxes.isEmpty());
    }

    // An error box waits for somebody to press OK, often nobody does; the
    // bells after it must ring all the same, on the real clock.
    void ringsGoOnWhileErrorBoxIsOpen()
    {
        struct WaitingUi : ScriptedUi
        {
            int messageBox(const QString &caption, const QString &text, MsgType type, int buttons) override
            {
                ScriptedUi::messageBox(caption, text, type, buttons);
                QEventLoop box;
                QTimer::singleShot(2500, &box, &QEventLoop::quit);
                box.exec();
                return mrOk;
            }
        };
        const QDateTime start = QDateTime::currentDateTime();
        if (start.time() > QTime(23, 58, 0))
            QSKIP("too close to midnight for a ring list of today");
        Timetable tt;
        tt.category(1, QStringLiteral("Reguler"));
        tt.active(1);
        // Brought forward once the loop runs, two seconds apart.
        tt.ring(ClockText(start.addSecs(60).time()), QStringLiteral("/nonexistent/bell.wav"), start.date());
        tt.ring(ClockText(start.addSecs(62).time()), wav(1), start.date());
        WaitingUi ui;
        RecordingOutput out;
        WavePlayer player(&out);
        RingLoop loop(&player);
        loop.setProgramDir(tt.db.dir());
        HeldDatabase hold(tt.db.path());
        loop.FormShow();
        QVERIFY(loop.waitingForFile());
        hold.moveRingsToNow(kRingLead);
        hold.release();
        QTRY_VERIFY_WITH_TIMEOUT(loop.Timer1.isEnabled(), 5000);
        QVERIFY(loop.Timer1.isLive());
        QTRY_VERIFY_WITH_TIMEOUT(ui.boxes.size() == 1, 8000);
        QVERIFY(ui.boxes[0].text.startsWith(QStringLiteral("Cannot open file ")));
        // The box is still open when the second ring's second comes.
        QTRY_COMPARE_WITH_TIMEOUT(out.played, QStringList{"s16_stereo_22050.wav"}, 8000);
        QCOMPARE(ui.boxes.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(tt.db.scalar(QStringLiteral("select count(*) from tbunyi where not ismati")).toInt(),
                                  0, 3000);
    }

    // The live timer ticks once in each clock second, after its boundary,
    // and no second is passed over or ticked twice; how far after the
    // boundary depends on the machine (a ring given a second ahead does not
    // mind), so it is not checked.
    void liveTimerTicksEverySecond()
    {
        SecondTimer timer(true);
        QVector<qint64> ticks;
        connect(&timer, &SecondTimer::timeout, this, [&] { ticks << QDateTime::currentMSecsSinceEpoch(); });
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 4, 30000);
        timer.setEnabled(false);
        for (int i = 1; i < ticks.size(); ++i)
            QVERIFY2(ticks[i] / 1000 - ticks[i - 1] / 1000 == 1,
                     qPrintable(QStringLiteral("ticks at %1 and %2").arg(ticks[i - 1]).arg(ticks[i])));
        const int n = int(ticks.size());
        QTest::qWait(1200);
        QCOMPARE(ticks.size(), n);   // switched off stays off
    }
};

const QDate TstRingLoop::kDay(2024, 3, 4);

QTEST_MAIN(TstRingLoop)
#include "tst_ringloop.moc"
