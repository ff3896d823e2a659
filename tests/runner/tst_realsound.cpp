#include "runnertest.h"
#include "soundrecorder.h"

#include <QtTest>

// The real player on a real sound server: every bell must be heard whole,
// from its first sample to its last, in every coding.
class TstRealSound : public QObject
{
    Q_OBJECT

    static QString describe(const Segment &s)
    {
        return QStringLiteral("at %1 s: %2 s long, peak %3, %4 Hz")
            .arg(s.start, 0, 'f', 3).arg(s.length, 0, 'f', 3).arg(s.peak, 0, 'f', 2).arg(s.frequency, 0, 'f', 0);
    }

private slots:
    void everyBellHeardWhole()
    {
        REQUIRE_TEST_SINK(sink);
        SinkRecorder rec;
        QVERIFY2(rec.start(sink), "parec did not start recording");

        SinkOutput output;
        QVERIFY2(output.hasDevice(), "the sound server offers no output");
        QVERIFY(output.open());
        WavePlayer player(&output);

        // A new stream on the test server's null sink only starts to flow
        // after about two seconds (the runner opens its stream at start, long
        // before a ring), and the first stream on a fresh server can be lost:
        // a warm-up sound that the check below does not count on.
        player.LoadFromFile(Fixture(QStringLiteral("list_after_fmt.wav")));
        player.Play();
        QTest::qWait(2500);

        struct Expect
        {
            double seconds, frequency;
        };
        QVector<Expect> expected;
        for (const ToneFixture &t : ToneFixtures()) {
            player.LoadFromFile(Fixture(QLatin1String(t.file)));
            player.Play();
            expected << Expect{t.seconds, t.frequency};
            QTest::qWait(int(t.seconds * 1000) + 350);
        }
        // Short bells close together, as a school's pluck would come.
        for (int i = 0; i < 3; ++i) {
            player.LoadFromFile(Fixture(QStringLiteral("u8_mono_11025.wav")));
            player.Play();
            expected << Expect{0.30, 440};
            QTest::qWait(500);
        }
        QTest::qWait(300);
        const QVector<float> left = rec.stop();
        const QVector<Segment> seg = FindSegments(left, SinkRecorder::kRate);

        QStringList found;
        for (const Segment &s : seg)
            found << describe(s);
        QVERIFY2(seg.size() >= expected.size(), qPrintable(found.join(QLatin1Char('\n'))));
        // Anchored on the sounds themselves: the last ones recorded are ours.
        const qsizetype first = seg.size() - expected.size();
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const Segment &s = seg.at(first + i);
            const Expect &e = expected.at(i);
            const QString why = describe(s) + QStringLiteral(", expected %1 s at %2 Hz").arg(e.seconds).arg(e.frequency)
                + QStringLiteral("\nall:\n") + found.join(QLatin1Char('\n'));
            QVERIFY2(std::fabs(s.length - e.seconds) < 0.02, qPrintable(why));
            QVERIFY2(std::fabs(s.frequency - e.frequency) < e.frequency * 0.03, qPrintable(why));
            QVERIFY2(std::fabs(s.peak - 0.5) < 0.1, qPrintable(why));
        }
    }
};

QTEST_MAIN(TstRealSound)
#include "tst_realsound.moc"
