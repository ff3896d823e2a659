#include "runnertest.h"
#include "soundrecorder.h"

#include <QProcess>
#include <QtTest>

// The real Sondrel program in a program folder of its own, on a delivered
// database with two rings a few seconds ahead.
class TstEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void ringsTwoBellsOfToday()
    {
        const QDateTime now = QDateTime::currentDateTime();
        if (now.time() > QTime(23, 59, 30))
            QSKIP("too close to midnight for rings a few seconds ahead");
        Timetable tt(true);
        tt.category(1, QStringLiteral("Reguler"));
        tt.category(2, QStringLiteral("Ujian"));
        tt.active(1);
        const QTime base(now.time().hour(), now.time().minute(), now.time().second());
        const QString long_ = Fixture(QStringLiteral("s16_mono_8000_long.wav"));
        const QString short_ = Fixture(QStringLiteral("u8_mono_11025.wav"));
        // Some seconds ahead: the runner's sound stream needs a moment to
        // flow on the test server.
        tt.ring(ClockText(base.addSecs(5)), long_, now.date());
        tt.ring(ClockText(base.addSecs(7)), short_, now.date());
        tt.ring(ClockText(base.addSecs(6)), short_, now.date(), 2);   // not the active category
        const QString program = CopySondrel(tt.db.dir());

        const QString sink = qEnvironmentVariable("VELMOR_TEST_SINK");
        SinkRecorder rec;
        if (!sink.isEmpty())
            QVERIFY2(rec.start(sink), "parec did not start recording");

        QProcess sondrel;
        StartSondrel(sondrel, program);
        QVERIFY(sondrel.waitForStarted(5000));

        auto done = [&] {
            return tt.db.scalar(QStringLiteral("select count(*) from tbunyi where ismati")).toInt();
        };
        QTRY_COMPARE_WITH_TIMEOUT(done(), 2, 12000);
        QTest::qWait(600);   // the last bell's tail
        QCOMPARE(sondrel.state(), QProcess::Running);
        QCOMPARE(tt.db.rows(QStringLiteral("select kodeurut, kategori, ismati from tbunyi order by kodeurut")),
                 QStringList({"1|Reguler|1", "2|Reguler|1"}));
        sondrel.terminate();
        QVERIFY(sondrel.waitForFinished(5000));

        REQUIRE_TEST_SINK(checkedSink);
        const QVector<Segment> seg = FindSegments(rec.stop(), SinkRecorder::kRate);
        QStringList found;
        for (const Segment &s : seg)
            found << QStringLiteral("%1 s long at %2 s").arg(s.length).arg(s.start);
        const QString all = found.join(QStringLiteral("; "));
        QVERIFY2(seg.size() == 2, qPrintable(all));
        QVERIFY2(std::fabs(seg[0].length - 1.2) < 0.03, qPrintable(all));
        QVERIFY2(std::fabs(seg[1].length - 0.3) < 0.03, qPrintable(all));
        // Two clock seconds apart, as the timetable says, give or take the
        // test server's stream latency, which settles over the first seconds.
        QVERIFY2(std::fabs(seg[1].start - seg[0].start - 2.0) < 0.3, qPrintable(all));
    }
};

QTEST_MAIN(TstEndToEnd)
#include "tst_endtoend.moc"
