#include "scriptedui.h"
#include "runnertest.h"
#include "usondrel.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <memory>

// The runner decides every ring from the list it holds, and tbunyi follows
// it on a thread of its own. Here the file is held by another program, made
// unwritable or taken away, and the bells must not notice: every ring sounds
// on its second, a failure is told once, and the marks land once the file
// can be written again.
class TstRingFile : public QObject
{
    Q_OBJECT
    static const QDate kDay;

    static QString wav(int i) { return RingWav(i); }
    static QStringList played(int n)
    {
        QStringList names;
        for (int i = 0; i < n; ++i)
            names << QFileInfo(wav(i)).fileName();
        return names;
    }
    // `n` rings on consecutive seconds from `from`, each with its own sound.
    static QStringList seconds(int n, QTime from = QTime(12, 0, 0))
    {
        QStringList times;
        for (int i = 0; i < n; ++i)
            times << ClockText(from.addSecs(i));
        return times;
    }
    static void ringsToday(Timetable &tt, const QStringList &times) { RingsOn(tt, kDay, times); }
    // What an earlier start left in tbunyi.
    static void yesterdaysList(Timetable &tt)
    {
        tt.db.exec(QStringLiteral("insert into tbunyi (kodeurut, jam, tgl, ismati) values (9, '11:00:00', ?, 0)"),
                   {kDay.addDays(-1)});
    }
    // "kodeurut|jam|ismati" of each ring listed in the file, every one done
    // or none.
    static QStringList listed(const QStringList &times, bool done)
    {
        QStringList rows;
        for (int i = 0; i < times.size(); ++i)
            rows << QStringLiteral("%1|%2|%3").arg(i + 1).arg(times.at(i)).arg(int(done));
        return rows;
    }
    static QStringList fileList(const QString &path)
    {
        Connection c;
        c.setConnectionString(BuildConnectionString(path));
        Query q(&c);
        OpenQuery(q, QStringLiteral("select kodeurut, jam, ismati from tbunyi order by kodeurut"));
        QStringList rows;
        for (int r = 0; r < q.rowCount(); ++r)
            rows << QStringList({q.valueAt(r, QStringLiteral("kodeurut")).toString(),
                                 q.valueAt(r, QStringLiteral("jam")).toString(),
                                 q.valueAt(r, QStringLiteral("ismati")).toString()})
                        .join(QLatin1Char('|'));
        return rows;
    }
    // Another program on the runner's file, holding one of its locks.
    struct OtherProgram
    {
        Connection conn;
        explicit OtherProgram(const QString &path, const QString &lock)
        {
            conn.setConnectionString(BuildConnectionString(path));
            conn.exec(lock);
        }
        // Read under its own lock, which nobody else may read under.
        int done()
        {
            Query q(&conn);
            OpenQuery(q, QStringLiteral("select count(*) as n from tbunyi where ismati"));
            return q.asInt(QStringLiteral("n"));
        }
        void release() { conn.exec(QStringLiteral("COMMIT")); }
    };

    // A small tmpfs over a folder, so the disk can be filled; needs the
    // right to mount.
    struct SmallDisk
    {
        QString folder;
        bool mount(const QString &at)
        {
            if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                            QStringLiteral("-o"), QStringLiteral("size=4m"),
                                                            QStringLiteral("tmpfs"), at})
                != 0)
                return false;
            folder = at;
            return true;
        }
        // Writes a file until the disk is full.
        void fill()
        {
            QFile f(folder + QStringLiteral("/filler"));
            if (!f.open(QIODevice::WriteOnly))
                return;
            const QByteArray block(4096, 'x');
            while (f.write(block) == block.size() && f.flush()) {
            }
        }
        void free() { QFile::remove(folder + QStringLiteral("/filler")); }
        ~SmallDisk()
        {
            // Lazily: a writer thread let go at the end may still hold it.
            if (!folder.isEmpty())
                QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), folder});
        }
    };

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Sondrel")); }

    // The fault as found on a slow disk: the mark of a ring that had sounded
    // reached the file between two ticks that could not read it, the ring
    // came back as pending, and the next rings' seconds passed undecided.
    // Here another program holds the file in both ticks and lets the mark
    // through in between.
    void markWrittenBetweenHeldTicks()
    {
        Timetable tt;
        const QStringList times = seconds(4);
        ringsToday(tt, times);
        ScriptedUi ui;
        ClockedRunner r(tt.db.dir(), QDateTime(kDay, QTime(11, 59, 58)));
        r.start();
        r.second(QStringLiteral("11:59:59"));
        {
            OtherProgram other(tt.db.path(), QStringLiteral("BEGIN EXCLUSIVE"));
            r.tickAt(times.at(0));
        }
        QVERIFY(r.loop.waitUntilWritten());
        QCOMPARE(tt.list().value(0), QStringLiteral("1|12:00:00|1"));
        {
            OtherProgram other(tt.db.path(), QStringLiteral("BEGIN EXCLUSIVE"));
            for (int i = 1; i < times.size(); ++i)
                r.tickAt(times.at(i));
            other.release();
        }
        QCOMPARE(r.out.played, played(4));
        QVERIFY(r.loop.waitUntilWritten());
        QCOMPARE(tt.list(), listed(times, true));
        QVERIFY(ui.boxes.isEmpty());
    }

    void ticksNeverTouchTheFile_data()
    {
        QTest::addColumn<QString>("lock");
        QTest::newRow("write lock") << QStringLiteral("BEGIN IMMEDIATE");
        QTest::newRow("exclusive lock") << QStringLiteral("BEGIN EXCLUSIVE");
    }
    // While another program holds the file, every ring sounds on its second,
    // the boxes and the grid follow, and no box opens; the marks land once
    // it lets go.
    void ticksNeverTouchTheFile()
    {
        QFETCH(QString, lock);
        Timetable tt;
        const QStringList times = seconds(5);
        ringsToday(tt, times);
        ScriptedUi ui;
        ClockedRunner r(tt.db.dir(), QDateTime(kDay, QTime(11, 59, 59)));
        r.start();
        OtherProgram other(tt.db.path(), lock);
        QElapsedTimer took;
        took.start();
        r.tickAt(times.at(0));
        QCOMPARE(r.grid(), times.mid(1));
        for (int i = 1; i < times.size(); ++i)
            r.tickAt(times.at(i));
        // The engine waits 200 ms and more for a lock: ticks that waited for
        // it, even once each, would take a second together.
        QVERIFY2(took.elapsed() < 1000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(r.out.played, played(5));
        QCOMPARE(r.loop.ringText(), RingLoop::kNoRing);
        QCOMPARE(r.grid(), QStringList{});
        QCOMPARE(other.done(), 0);
        other.release();
        QVERIFY(r.loop.waitUntilWritten());
        QCOMPARE(tt.list(), listed(times, true));
        QVERIFY(ui.boxes.isEmpty());
    }

    // Started while another program holds the file so that nobody can read
    // it: only the clock runs, "Jam Bunyi" shows no ring, and each clock
    // tick tries again; the first tick after the lock reads the day.
    void startUpWaitsOutALock()
    {
        Timetable tt;
        const QStringList times = seconds(2, QTime(12, 0, 5));
        ringsToday(tt, times);
        yesterdaysList(tt);
        ScriptedUi ui;
        ClockedRunner r(tt.db.dir(), QDateTime(kDay, QTime(12, 0, 0)));
        auto other = std::make_unique<OtherProgram>(tt.db.path(), QStringLiteral("BEGIN EXCLUSIVE"));
        int narrowed = 0;
        connect(&r.loop, &RingLoop::narrow, this, [&] { ++narrowed; });
        r.loop.FormShow();
        QCOMPARE(narrowed, 1);
        for (const char *t : {"12:00:01", "12:00:02", "12:00:03"}) {
            QVERIFY(r.loop.waitingForFile());
            QVERIFY(!r.loop.Timer1.isEnabled());
            QVERIFY(r.loop.Timer2.isEnabled());
            QVERIFY(!r.loop.ringPending());
            QCOMPARE(r.loop.ringText(), RingLoop::kNoRing);
            r.tickAt(QLatin1String(t));
            QCOMPARE(r.loop.clockText(), QLatin1String(t));
        }
        other.reset();
        r.tickAt(QStringLiteral("12:00:04"));
        QVERIFY(!r.loop.waitingForFile());
        QVERIFY(r.loop.Timer1.isEnabled());
        QVERIFY(!r.loop.Timer2.isEnabled());
        QCOMPARE(narrowed, 1);
        QCOMPARE(r.loop.category(), QStringLiteral("Reguler"));
        QCOMPARE(r.loop.ringText(), times.at(0));
        QCOMPARE(r.grid(), times);
        for (const QString &t : times)
            r.second(t);
        QCOMPARE(r.out.played, played(2));
        QCOMPARE(tt.list(), listed(times, true));
        QVERIFY(ui.boxes.isEmpty());
    }

    // A write lock lets the timetable be read: the rings sound from the list
    // in memory before tbunyi could be written, and the file gets the list,
    // marks and all, once the lock is gone.
    void ringsBeforeTheListIsWritten()
    {
        Timetable tt;
        const QStringList times = seconds(2, QTime(12, 0, 1));
        ringsToday(tt, times);
        yesterdaysList(tt);
        ScriptedUi ui;
        ClockedRunner r(tt.db.dir(), QDateTime(kDay, QTime(12, 0, 0)));
        OtherProgram other(tt.db.path(), QStringLiteral("BEGIN IMMEDIATE"));
        r.loop.FormShow();
        QVERIFY(!r.loop.waitingForFile());
        QCOMPARE(r.loop.ringText(), times.at(0));
        for (const QString &t : times)
            r.tickAt(t);
        QCOMPARE(r.out.played, played(2));
        QCOMPARE(other.done(), 0);
        other.release();
        QVERIFY(r.loop.waitUntilWritten());
        QCOMPARE(tt.list(), listed(times, true));
        QVERIFY(ui.boxes.isEmpty());
    }

    // The shift moves the rings the runner holds at once; the file follows
    // once another program lets go of it.
    void shiftWhileTheFileIsHeld()
    {
        Timetable tt;
        ringsToday(tt, {"12:00:00", "12:00:10"});
        ScriptedUi ui;
        ClockedRunner r(tt.db.dir(), QDateTime(kDay, QTime(11, 59, 50)));
        r.start();
        OtherProgram other(tt.db.path(), QStringLiteral("BEGIN EXCLUSIVE"));
        r.loop.TimeShift(QStringLiteral("00:00:05"));
        r.tickAt(QStringLiteral("11:59:51"));
        QCOMPARE(r.loop.ringText(), QStringLiteral("12:00:05"));
        for (const char *t : {"12:00:00", "12:00:05", "12:00:10", "12:00:15"})
            r.tickAt(QLatin1String(t));
        QCOMPARE(r.out.played, played(2));
        other.release();
        QVERIFY(r.loop.waitUntilWritten());
        QCOMPARE(tt.list(), QStringList({"1|12:00:05|1", "2|12:00:15|1"}));
        QVERIFY(ui.boxes.isEmpty());
    }

    void fileMadeUnwritable_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("box");   // what the one box says, or empty for none
        QTest::newRow("deleted") << "deleted" << "Could not find file ";
        QTest::newRow("replaced by a non-database") << "garbage" << "Not a valid password or not a database file";
        QTest::newRow("disk full") << "full" << "database or disk is full";
        // A copy put in its place, as a restored backup is: nothing is lost,
        // so nothing is told; the new file gets the list.
        QTest::newRow("replaced by another copy") << "copy" << "";
    }
    // The rings go on from memory, the failure is told once however many
    // marks fail, and the marks land once writing works again.
    void fileMadeUnwritable()
    {
        QFETCH(QString, kind);
        QFETCH(QString, box);
        Timetable tt;
        const QStringList times = seconds(6);
        ringsToday(tt, times);
        QTemporaryDir program;
        const QString folder = program.filePath(QStringLiteral("DBFile"));
        QVERIFY(QDir().mkpath(folder));
        SmallDisk disk;
        if (kind == QLatin1String("full") && !disk.mount(folder))
            QSKIP("a full disk needs the right to mount a tmpfs");
        const QString db = folder + QStringLiteral("/DBVelmor2010.mdb");
        const QString spare = program.filePath(QStringLiteral("spare.mdb"));
        QVERIFY(QFile::copy(tt.db.path(), db));
        QVERIFY(QFile::copy(tt.db.path(), spare));
        auto putInPlace = [&](const QString &from) {
            const QString next = db + QStringLiteral(".new");
            QFile::remove(next);
            QVERIFY(QFile::copy(from, next));
            QCOMPARE(std::rename(QFile::encodeName(next).constData(), QFile::encodeName(db).constData()), 0);
        };

        ScriptedUi ui;
        ClockedRunner r(program.path(), QDateTime(kDay, QTime(11, 59, 59)));
        r.start();
        QCOMPARE(fileList(db), listed(times, false));
        if (kind == QLatin1String("deleted")) {
            QVERIFY(QFile::remove(db));
        } else if (kind == QLatin1String("garbage")) {
            const QString junk = program.filePath(QStringLiteral("junk"));
            QFile f(junk);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, 'x'));
            f.close();
            putInPlace(junk);
        } else if (kind == QLatin1String("copy")) {
            putInPlace(spare);
        } else {
            disk.fill();
        }
        for (const QString &t : times.mid(0, 4))
            r.second(t);
        // The fifth is given ahead already.
        QCOMPARE(r.out.played, played(5));
        if (box.isEmpty()) {
            QVERIFY2(ui.boxes.isEmpty(), qPrintable(ui.texts().join(QLatin1Char('|'))));
        } else {
            QCOMPARE(ui.boxes.size(), 1);
            QVERIFY2(ui.boxes[0].text.contains(box), qPrintable(ui.boxes[0].text));
            QCOMPARE(ui.boxes[0].caption, QStringLiteral("Sondrel"));
        }

        // Writing works again.
        if (kind == QLatin1String("deleted") || kind == QLatin1String("garbage"))
            putInPlace(spare);
        else if (kind == QLatin1String("full"))
            disk.free();
        QTRY_VERIFY_WITH_TIMEOUT(r.loop.waitUntilWritten(std::chrono::milliseconds(50)), 15000);
        for (const QString &t : times.mid(4))
            r.second(t);
        QCOMPARE(r.out.played, played(6));
        QCOMPARE(fileList(db), listed(times, true));
        QCOMPARE(ui.boxes.size(), box.isEmpty() ? 0 : 1);
    }

    // A failure to write is shown once while it lasts, not once per mark;
    // once a write lands, a new failure is shown again.
    void writeFailureShownOncePerStreak()
    {
        Timetable tt;
        const QStringList times = seconds(6);
        ringsToday(tt, times);
        ScriptedUi ui;
        ClockedRunner r(tt.db.dir(), QDateTime(kDay, QTime(11, 59, 59)));
        r.start();
        tt.db.exec(QStringLiteral("alter table tbunyi rename to tbunyi_away"));
        for (const QString &t : times.mid(0, 3))
            r.second(t);
        QCOMPARE(ui.boxes.size(), 1);
        QVERIFY2(ui.boxes[0].text.contains(QStringLiteral("tbunyi")), qPrintable(ui.boxes[0].text));
        tt.db.exec(QStringLiteral("alter table tbunyi_away rename to tbunyi"));
        QTRY_VERIFY_WITH_TIMEOUT(r.loop.waitUntilWritten(std::chrono::milliseconds(50)), 15000);
        QCOMPARE(tt.list(), listed(times.mid(0, 3), true) + listed(times, false).mid(3));
        r.second(times.at(3));
        QCOMPARE(ui.boxes.size(), 1);
        tt.db.exec(QStringLiteral("alter table tbunyi rename to tbunyi_away"));
        for (const QString &t : times.mid(4))
            r.second(t);
        QCOMPARE(ui.boxes.size(), 2);
        QCOMPARE(r.out.played, played(6));
    }

    // Ticks run while a box is open; a failure one of them shows is not
    // shown again when the box closes.
    void failureShownInsideAnotherBoxShownOnce()
    {
        struct NestedUi : ScriptedUi
        {
            std::function<void()> whileOpen;
            int messageBox(const QString &caption, const QString &text, MsgType type, int buttons) override
            {
                ScriptedUi::messageBox(caption, text, type, buttons);
                if (auto fn = std::exchange(whileOpen, {}))
                    fn();
                return mrOk;
            }
        };
        Timetable tt;
        ringsToday(tt, {"7:61", "12:00:02", "12:00:03", "13:00:00"});
        NestedUi ui;
        ClockedRunner r(tt.db.dir(), QDateTime(kDay, QTime(12, 0, 0)));
        r.start();
        ui.whileOpen = [&] {
            tt.db.exec(QStringLiteral("alter table tbunyi rename to tbunyi_away"));
            r.second(QStringLiteral("12:00:02"));
            r.second(QStringLiteral("12:00:03"));
        };
        r.second(QStringLiteral("12:00:01"));
        r.second(QStringLiteral("12:00:04"));
        r.second(QStringLiteral("12:00:05"));
        QCOMPARE(ui.boxes.size(), 2);
        QCOMPARE(ui.boxes[0].text, QStringLiteral("'7:61' is not a valid time."));
        QVERIFY2(ui.boxes[1].text.contains(QStringLiteral("tbunyi")), qPrintable(ui.boxes[1].text));
        QCOMPARE(r.out.played, QStringList({QFileInfo(wav(1)).fileName(), QFileInfo(wav(2)).fileName()}));
    }

    // "Keluar" while marks wait behind another program's lock: the runner
    // does not wait for the lock, and is gone within the second it promises
    // the desktop and a runner that takes over. The next start rebuilds the
    // list anyway.
    void keluarWhileTheFileIsHeld()
    {
        Timetable tt;
        const QStringList times = seconds(2);
        ringsToday(tt, times);
        ScriptedUi ui;
        FakeClock clock{QDateTime(kDay, QTime(11, 59, 59))};
        RecordingOutput out;
        WavePlayer player(&out);
        auto w = std::make_unique<Tfsondrel>(&player, clock.fn());
        w->loop.setProgramDir(tt.db.dir());
        w->show();
        QVERIFY(w->loop.waitUntilWritten());
        OtherProgram other(tt.db.path(), QStringLiteral("BEGIN EXCLUSIVE"));
        for (const QString &t : times) {
            clock.at(t);
            w->loop.Timer1Timer();
        }
        QCOMPARE(out.played, played(2));
        QSignalSpy closed(w.get(), &Tfsondrel::closed);
        QElapsedTimer took;
        took.start();
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("RzBitBtn1")), Qt::LeftButton);
        QCOMPARE(closed.count(), 1);
        w.reset();
        QVERIFY2(took.elapsed() < 1000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(other.done(), 0);
        QVERIFY(ui.boxes.isEmpty());
    }
};

const QDate TstRingFile::kDay(2024, 3, 4);

QTEST_MAIN(TstRingFile)
#include "tst_ringfile.moc"
