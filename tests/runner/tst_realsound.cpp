#include "runnertest.h"
#include "soundrecorder.h"

#include <QtTest>
#include <chrono>
#include <thread>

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

    // Bells given just after consecutive second boundaries are a second
    // apart in the recording, whatever pieces the server asks the stream
    // for. The margin allows for a loaded machine; the benchmark holds the
    // strict figures.
    void bellsOfConsecutiveSecondsOneSecondApart()
    {
        REQUIRE_TEST_SINK(sink);
        SinkRecorder rec;
        QVERIFY2(rec.start(sink), "parec did not start recording");
        SinkOutput output;
        QVERIFY(output.open());
        WavePlayer player(&output);
        player.LoadFromFile(Fixture(QStringLiteral("list_after_fmt.wav")));
        player.Play();
        QTest::qWait(2500);

        constexpr int kBells = 5;
        for (int i = 0; i < kBells; ++i) {
            // As the ring tick does: load and play a few ms after the boundary.
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            QTest::qWait(int(1000 - now % 1000) - 50);
            std::this_thread::sleep_until(std::chrono::system_clock::time_point(
                std::chrono::milliseconds((QDateTime::currentMSecsSinceEpoch() / 1000 + 1) * 1000 + 3)));
            player.LoadFromFile(Fixture(QStringLiteral("u8_mono_11025.wav")));
            player.Play();
        }
        QTest::qWait(700);
        const QVector<Segment> seg = FindSegments(rec.stop(), SinkRecorder::kRate);
        QStringList found;
        for (const Segment &s : seg)
            found << describe(s);
        QVERIFY2(seg.size() >= kBells, qPrintable(found.join(QLatin1Char('\n'))));
        const qsizetype first = seg.size() - kBells;
        for (qsizetype i = first + 1; i < seg.size(); ++i) {
            const double gap = seg.at(i).start - seg.at(i - 1).start;
            QVERIFY2(std::fabs(gap - 1.0) < 0.025,
                     qPrintable(QStringLiteral("%1 s between bells\n").arg(gap, 0, 'f', 4) + found.join(QLatin1Char('\n'))));
            QVERIFY2(std::fabs(seg.at(i).length - 0.30) < 0.02, qPrintable(found.join(QLatin1Char('\n'))));
        }
    }
};

QTEST_MAIN(TstRealSound)
#include "tst_realsound.moc"
