// The whole road of one ring: the administrator keeps a category, a period
// with its WAV file and a timetable row for today in Velmor's windows, sets
// the category active and presses "Aktif"; the real Sondrel that starts rings
// the bell.
#include "apppaths.h"
#include "schema.h"
#include "scriptedui.h"
#include "runnertest.h"
#include "soundrecorder.h"
#include "timetext.h"
#include "uinpjam.h"
#include "umain.h"
#include "umjam.h"
#include "umkategori.h"
#include "umodul.h"
#include "usetjamaktif.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <csignal>
#include <cmath>
#include <memory>

namespace {

// Answers boxes and dialogs like ScriptedUi, but really starts the runner
// (and only the runner: the share commands are just recorded).
class RoadUi : public ScriptedUi
{
public:
    // Sends SIGTERM to each runner started, also when a check returned early, so no Sondrel
    // outlives the test.
    ~RoadUi() override
    {
        // Never leave a runner behind, also when a check failed.
        for (qint64 pid : runners)
            ::kill(pid_t(pid), SIGTERM);
    }
    // Records every call through ScriptedUi as usual; only a program whose file name is Sondrel is
    // really started, detached with its output sent to the null device. Any other program returns
    // true without running.
    bool startDetached(const QString &program, const QStringList &args, const QString &workingDir,
                       ChildOutput output = ChildOutput::Shown) override
    {
        ScriptedUi::startDetached(program, args, workingDir, output);
        if (QFileInfo(program).fileName() != QLatin1String("Sondrel"))
            return true;
        qint64 pid = 0;
        QProcess p;
        p.setProgram(program);
        p.setArguments(args);
        p.setWorkingDirectory(workingDir);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        // The pid is kept only when the start succeeded.
        const bool ok = p.startDetached(&pid);
        if (ok)
            runners << pid;
        return ok;
    }
    // Pids of the started runners, stopped at the end of the test and again in the destructor.
    QList<qint64> runners;
};

// Finds a push button under w by object name; findChild gives null when there is none.
QPushButton *button(QWidget *w, const char *name)
{
    return w->findChild<QPushButton *>(QString::fromLatin1(name));
}

} // namespace

class TstRoadOfOneRing : public QObject
{
    Q_OBJECT
private slots:
    void administratorMakesTheBellRing()
    {
        const QDateTime now = QDateTime::currentDateTime();
        // The ring is typed for now + 120 s and must stay on today's clock, so the test is skipped
        // this close to midnight.
        if (now.time() > QTime(23, 56, 0))
            QSKIP("too close to midnight for a ring a few seconds ahead");

        QTemporaryDir program;
        // The windows look for DBFile/DBVelmor2010.mdb under the temporary program folder set
        // here.
        SetProgramDir(program.path());
        QVERIFY(QDir().mkpath(program.path() + QStringLiteral("/DBFile")));
        const QString dbPath = program.path() + QStringLiteral("/DBFile/DBVelmor2010.mdb");
        {
            Connection c;
            c.create(dbPath, DatabasePassword());
            CreateSchema(c);
            InsertDeliveredRows(c, {QStringLiteral("admin"), QStringLiteral("admin")});
        }
        // A copy, not a link: the runner finds its database beside the file it runs from.
        QVERIFY(QFile::copy(qEnvironmentVariable("VELMOR_PROGRAM_DIR") + QStringLiteral("/Sondrel"),
                            program.path() + QStringLiteral("/Sondrel")));
        const QString wav = QStringLiteral(RUNNER_FIXTURES) + QStringLiteral("/s16_mono_8000_long.wav");

        RoadUi ui;
        Tfmodul modul;
        Tfmain main(program.path());
        // The main window must act as server and the data module's connection must be open before
        // any window is used.
        QVERIFY(main.IsServer());
        QVERIFY(modul.ADOConnection1.isOpen());

        // A category.
        main.findChild<QToolButton *>(QStringLiteral("AdvGlowButton2"))->click();
        QVERIFY(fmkategori);
        QTest::mouseClick(button(fmkategori, "btntambah"), Qt::LeftButton);
        QTest::keyClicks(fmkategori->findChild<QLineEdit *>(QStringLiteral("dxDBEdit1")), QStringLiteral("Reguler"));
        QTest::mouseClick(button(fmkategori, "btnsimpan"), Qt::LeftButton);
        QTest::mouseClick(button(fmkategori, "btnkeluar"), Qt::LeftButton);

        // A period with its sound.
        main.findChild<QToolButton *>(QStringLiteral("AdvGlowButton3"))->click();
        QVERIFY(fmjam);
        QTest::mouseClick(fmjam->btntambah, Qt::LeftButton);
        QTest::keyClicks(fmjam->dxDBEdit1, QStringLiteral("Jam Ke 1"));
        // The scripted UI answers the next file dialog, the one RzBitBtn1 opens, with the fixture
        // WAV.
        ui.fileNames.enqueue(wav);
        QTest::mouseClick(fmjam->RzBitBtn1, Qt::LeftButton);
        QTest::mouseClick(fmjam->btnsimpan, Qt::LeftButton);
        QTest::mouseClick(fmjam->btnkeluar, Qt::LeftButton);

        // Today's ring, later than the runner's start takes; it is brought
        // forward once the runner is ready.
        const QTime typedAt = QTime::currentTime().addSecs(120);
        main.findChild<QToolButton *>(QStringLiteral("AdvGlowButton4"))->click();
        QVERIFY(finpjam);
        QTest::mouseClick(finpjam->btntambah, Qt::LeftButton);
        // The day combo lists long day names, and today's must be among them.
        const int today = finpjam->cxLookupComboBox2->findText(LongDayName(QDate::currentDate()));
        QVERIFY(today >= 0);
        finpjam->cxLookupComboBox2->setCurrentIndex(today);
        finpjam->cxDBTimeEdit1->setFocus();
        // Selecting all makes the typed clock text replace what the time field held.
        finpjam->cxDBTimeEdit1->selectAll();
        QTest::keyClicks(finpjam->cxDBTimeEdit1, ClockText(typedAt));
        QTest::mouseClick(finpjam->btnsimpan, Qt::LeftButton);
        QTest::mouseClick(finpjam->btnkeluar, Qt::LeftButton);

        // The category active, and the runner started.
        main.findChild<QToolButton *>(QStringLiteral("AdvGlowButton6"))->click();
        QVERIFY(fsetjamaktif);
        // Reguler, the category made above, becomes the active one.
        fsetjamaktif->dxLookupEdit1->setCurrentIndex(fsetjamaktif->dxLookupEdit1->findText(QStringLiteral("Reguler")));
        QTest::mouseClick(fsetjamaktif->btnsimpan, Qt::LeftButton);

        const QString sink = qEnvironmentVariable("VELMOR_TEST_SINK");
        SinkRecorder rec;
        if (!sink.isEmpty())
            QVERIFY2(rec.start(sink), "parec did not start recording");
        // The runner waits for the file until its sound stream flows; the
        // ring is brought to a few seconds from now then.
        auto hold = std::make_unique<HeldDatabase>(dbPath);
        // Batal is the press that starts the runner: exactly one Sondrel must be running and no
        // box shown.
        QTest::mouseClick(fsetjamaktif->btnbatal, Qt::LeftButton);
        QCOMPARE(ui.runners.size(), 1);
        QVERIFY2(ui.boxes.isEmpty(), qPrintable(ui.texts().join(QLatin1Char('|'))));

        Connection check;
        check.setConnectionString(BuildConnectionString(dbPath));
        // Reads the ring rows in tbunyi as "kategori|jamke|jam|bunyi|ismati" strings.
        auto rings = [&] {
            Query q(&check);
            OpenQuery(q, QStringLiteral("select kategori, jamke, jam, bunyi, ismati from tbunyi"));
            QStringList out;
            for (int r = 0; r < q.rowCount(); ++r)
                out << QStringList({q.valueAt(r, QStringLiteral("kategori")).toString(), q.valueAt(r, QStringLiteral("jamke")).toString(),
                                    q.valueAt(r, QStringLiteral("jam")).toString(), q.valueAt(r, QStringLiteral("bunyi")).toString(),
                                    q.valueAt(r, QStringLiteral("ismati")).toString()})
                           .join(QLatin1Char('|'));
            return out;
        };
        // Expected tbunyi row for a ring at the given time; ismati is 1 once the ring is done and
        // 0 before.
        auto row = [&](const QTime &at, bool done) {
            return QStringList({QStringLiteral("Reguler"), QStringLiteral("Jam Ke 1"), ClockText(at), wav,
                                QString::number(int(done))})
                .join(QLatin1Char('|'));
        };
        if (!sink.isEmpty())
            QVERIFY2(WaitForStream(ui.runners.first()), "the runner's sound stream did not start");
        // Moves the held rings to kRingLead ahead of now; releasing the hold then lets the runner
        // read the file.
        const QTime ringAt = hold->moveRingsToNow(kRingLead);
        hold.reset();
        // The ring must first show pending at the moved time, within 30 s, then done, within 20 s.
        QTRY_COMPARE_WITH_TIMEOUT(rings(), QStringList({row(ringAt, false)}), 30000);
        const QString expected = row(ringAt, true);
        QTRY_COMPARE_WITH_TIMEOUT(rings(), QStringList({expected}), 20000);
        if (!sink.isEmpty()) {
            // Empty once a 500 pitch has been heard; otherwise the text says what was missed.
            const QString unheard = rec.waitUntilHeard(500, 1);
            QVERIFY2(unheard.isEmpty(), qPrintable(unheard));
        }
        for (qint64 pid : ui.runners)
            ::kill(pid_t(pid), SIGTERM);

        REQUIRE_TEST_SINK(checkedSink);
        // The recording must hold exactly one sound segment, at pitch 500, lasting 1.2 s within
        // 0.03 s.
        const QVector<Segment> seg = FindSegments(rec.stop(), SinkRecorder::kRate);
        const QString all = Describe(seg);
        QVERIFY2(seg.size() == 1 && AtPitch(seg, 500).size() == 1, qPrintable(all));
        QVERIFY2(std::fabs(seg[0].length - 1.2) < 0.03, qPrintable(all));
        // Clears the program folder for whatever runs later.
        SetProgramDir(QString());
    }
};

QTEST_MAIN(TstRoadOfOneRing)
#include "tst_roadofonering.moc"
