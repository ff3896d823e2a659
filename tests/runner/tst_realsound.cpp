#include "apperror.h"
#include "runnertest.h"
#include "sinkoutput.h"
#include "ownserver.h"
#include "soundrecorder.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <thread>

Q_DECLARE_METATYPE(QAudioFormat::SampleFormat)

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

    // Every sound found, a line each, for a failure message.
    static QString describeAll(const QVector<Segment> &segments)
    {
        QStringList lines;
        for (const Segment &s : segments)
            lines << describe(s);
        return lines.join(QLatin1Char('\n'));
    }

    // Records the sink and opens the stream, then waits until a bell given
    // now begins at its moment: a new stream on an idle null sink is only
    // taken up after the sink has played the up to two seconds it went
    // ahead by before the stream came.
    static void startFlowing(const QString &sink, SinkRecorder &rec, SinkOutput &output)
    {
        QVERIFY2(rec.start(sink), "parec did not start recording");
        QVERIFY2(output.open(), "the sound server offers no output");
        QVERIFY(output.hasDevice());
        QTRY_VERIFY_WITH_TIMEOUT(output.onTime(), 15000);
    }

    static Sound sound(const QString &file)
    {
        Sound s;
        QFile f(Fixture(file));
        if (!f.open(QIODevice::ReadOnly) || ReadWave(f.readAll(), s) != WaveRead::Sound)
            qFatal("fixture %s", qPrintable(file));
        return s;
    }

    static void untilJustAfterNextSecond()
    {
        std::this_thread::sleep_until(std::chrono::system_clock::time_point(
            std::chrono::milliseconds((QDateTime::currentMSecsSinceEpoch() / 1000 + 1) * 1000 + 3)));
    }

    // As the ring loop gives a bell: in the second before its own, for the
    // boundary of the next. Returns that moment (µs), and whether the bell is
    // given well ahead of it: a busy machine may wake the test late, and a
    // bell given late is rightly late, so it says nothing of the spacing.
    static std::pair<qint64, bool> untilASecondAhead()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        std::this_thread::sleep_until(
            std::chrono::system_clock::time_point(std::chrono::milliseconds((now / 1000 + 1) * 1000 + 3)));
        const qint64 given = QDateTime::currentMSecsSinceEpoch();
        const qint64 moment = given / 1000 + 1;
        return {moment * 1000000, given % 1000 < 500};
    }
    // Bells given a second ahead land a second apart within this on a busy
    // machine: what the runner promises.
    static constexpr double kSpacing = 0.010;

private slots:
    void everyBellHeardWhole()
    {
        REQUIRE_TEST_SINK(sink);
        SinkRecorder rec;
        SinkOutput output;
        WavePlayer player(&output);
        startFlowing(sink, rec, output);
        if (QTest::currentTestFailed())
            return;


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

        const QString all = describeAll(seg);
        QVERIFY2(seg.size() >= expected.size(), qPrintable(all));
        // Anchored on the sounds themselves: the last ones recorded are ours.
        const qsizetype first = seg.size() - expected.size();
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const Segment &s = seg.at(first + i);
            const Expect &e = expected.at(i);
            const QString why = describe(s) + QStringLiteral(", expected %1 s at %2 Hz").arg(e.seconds).arg(e.frequency)
                + QStringLiteral("\nall:\n") + all;
            QVERIFY2(std::fabs(s.length - e.seconds) < 0.02, qPrintable(why));
            QVERIFY2(std::fabs(s.frequency - e.frequency) < e.frequency * 0.03, qPrintable(why));
            QVERIFY2(std::fabs(s.peak - 0.5) < 0.1, qPrintable(why));
        }
    }

    // Bells given a second ahead of consecutive second boundaries are a
    // second apart in the recording, whatever pieces the server asks the
    // stream for, and however the machine keeps this thread and the sound
    // thread waiting.
    void bellsOfConsecutiveSecondsOneSecondApart()
    {
        REQUIRE_TEST_SINK(sink);
        SinkRecorder rec;
        SinkOutput output;
        WavePlayer player(&output);
        startFlowing(sink, rec, output);
        if (QTest::currentTestFailed())
            return;

        constexpr int kBells = 5;
        QVector<bool> inTime;
        for (int i = 0; i < kBells; ++i) {
            const auto [moment, ahead] = untilASecondAhead();
            player.Prepare(Fixture(QStringLiteral("u8_mono_11025.wav")), moment);
            inTime << ahead;
        }
        const QString heard = rec.waitUntilHeard(440, kBells);
        QVERIFY2(heard.isEmpty(), qPrintable(heard));
        const QVector<Segment> seg = FindSegments(rec.stop(), SinkRecorder::kRate);
        const QString all = describeAll(seg);
        QVERIFY2(seg.size() >= kBells, qPrintable(all));
        const qsizetype first = seg.size() - kBells;
        for (qsizetype i = first + 1; i < seg.size(); ++i) {
            const double gap = seg.at(i).start - seg.at(i - 1).start;
            if (inTime.at(i - first) && inTime.at(i - first - 1))
                QVERIFY2(std::fabs(gap - 1.0) < kSpacing,
                         qPrintable(QStringLiteral("%1 s between bells\n").arg(gap, 0, 'f', 4) + all));
            QVERIFY2(std::fabs(seg.at(i).length - 0.30) < 0.02, qPrintable(all));
        }
    }

    // A tick whose ring was not given ahead sounds it in its own second and
    // at once gives the next second's ring ahead, both within a moment. Both
    // are heard whole: the first not cut where the part written at once
    // ends, nor lost to the second.
    void ownBellThenNextGivenAhead()
    {
        REQUIRE_TEST_SINK(sink);
        QTemporaryDir dir;
        const QString own = WriteTone(dir.path(), 500, 0.8);
        const QString next = WriteTone(dir.path(), 440, 0.3);
        SinkRecorder rec;
        SinkOutput output;
        WavePlayer player(&output);
        startFlowing(sink, rec, output);
        if (QTest::currentTestFailed())
            return;

        untilJustAfterNextSecond();
        const qint64 moment = (QDateTime::currentMSecsSinceEpoch() / 1000 + 1) * 1000000;
        // The sound thread comes to them only once both are given.
        output.holdPlacing(true);
        player.LoadFromFile(own);
        player.Play();
        player.Prepare(next, moment);
        output.holdPlacing(false);
        const QString heard = rec.waitUntilHeard(440, 1);
        QVERIFY2(heard.isEmpty(), qPrintable(heard));
        const QVector<Segment> seg = FindSegments(rec.stop(), SinkRecorder::kRate);
        const QString all = describeAll(seg);
        QVERIFY2(seg.size() >= 2, qPrintable(all));
        const Segment &first = seg.at(seg.size() - 2);
        const Segment &second = seg.last();
        QVERIFY2(std::fabs(first.frequency - 500) < 15 && std::fabs(first.length - 0.8) < 0.02, qPrintable(all));
        QVERIFY2(std::fabs(second.frequency - 440) < 15 && std::fabs(second.length - 0.3) < 0.02, qPrintable(all));
    }

    // A bell the stream has queued whole still stops when a file that
    // cannot play is loaded for the next ring: it is cut there, not heard on.
    void unplayableFileStopsTheBellPlaying()
    {
        REQUIRE_TEST_SINK(sink);
        SinkRecorder rec;
        SinkOutput output;
        WavePlayer player(&output);
        startFlowing(sink, rec, output);
        if (QTest::currentTestFailed())
            return;
        QTemporaryDir dir;
        const QString bad = dir.filePath(QStringLiteral("bad.wav"));
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(SilentWave(5, 200000));
        f.close();

        player.LoadFromFile(Fixture(QStringLiteral("s16_mono_8000_long.wav")));
        player.Play();
        QTest::qWait(400);
        QVERIFY_THROWS_EXCEPTION(AppError, player.LoadFromFile(bad));
        QTest::qWait(1500);
        const QVector<Segment> seg = FindSegments(rec.stop(), SinkRecorder::kRate);
        const QString all = describeAll(seg);
        QVERIFY2(!seg.isEmpty(), "nothing recorded");
        QVERIFY2(std::fabs(seg.last().frequency - 500) < 15, qPrintable(all));
        QVERIFY2(seg.last().length > 0.2 && seg.last().length < 0.8, qPrintable(all));
    }

private:
    // Once the late long tone has been heard (the next bell would replace
    // it), rings `plucks` plucks just after consecutive seconds. Recorded:
    // the long tone whole, then the plucks whole and a second apart.
    static void plucksAfterTheLateOne(SinkRecorder &rec, SinkOutput &output, int plucks)
    {
        const QString late = rec.waitUntilHeard(500, 1);
        QVERIFY2(late.isEmpty(), qPrintable(late));
        const Sound pluck = sound(QStringLiteral("u8_mono_11025.wav"));
        QVector<bool> inTime{true};   // the late one is not compared
        for (int i = 0; i < plucks; ++i) {
            const auto [moment, ahead] = untilASecondAhead();
            inTime << ahead;
            output.playAt(pluck, moment);
        }
        const QString heard = rec.waitUntilHeard(440, plucks);
        QVERIFY2(heard.isEmpty(), qPrintable(heard));
        checkLateOneThenOnTime(FindSegments(rec.stop(), SinkRecorder::kRate), inTime);
    }

    // Sounds recorded: the long tone whole and ended before the plucks, and
    // the plucks whole, those given in time a second apart.
    static void checkLateOneThenOnTime(const QVector<Segment> &seg, const QVector<bool> &inTime)
    {
        const qsizetype plucks = inTime.size() - 1;
        const QByteArray all = describeAll(seg).toLocal8Bit();
        QVERIFY2(seg.size() == plucks + 1, all.constData());
        for (qsizetype i = 0; i < seg.size(); ++i) {
            const double length = i == 0 ? 1.20 : 0.30;
            const double frequency = i == 0 ? 500 : 440;
            QVERIFY2(std::fabs(seg.at(i).length - length) < 0.02, all.constData());
            QVERIFY2(std::fabs(seg.at(i).frequency - frequency) < frequency * 0.03, all.constData());
            QVERIFY2(std::fabs(seg.at(i).peak - 0.5) < 0.1, all.constData());
        }
        for (qsizetype i = 2; i < seg.size(); ++i)
            if (inTime.at(i) && inTime.at(i - 1))
                QVERIFY2(std::fabs(seg.at(i).start - seg.at(i - 1).start - 1.0) < kSpacing, all.constData());
    }

private slots:
    void bellBeforeTheSinkTakesTheStream_data()
    {
        QTest::addColumn<bool>("streamMade");
        QTest::newRow("while the stream is made") << false;
        QTest::newRow("once it is made") << true;
    }
    // An idle null sink has played up to two seconds ahead when a new
    // stream comes: a bell given before the sink takes the stream is late,
    // and must still be heard whole, not replaced by the bells after it.
    void bellBeforeTheSinkTakesTheStream()
    {
        REQUIRE_TEST_SINK(sink);
        QFETCH(bool, streamMade);
        OwnServer server;
        QVERIFY2(server.start(QStringLiteral("s16le"), 44100), "pulseaudio did not start");
        const auto restore = UseServer(server);
        SinkRecorder rec;
        QVERIFY2(rec.start(QStringLiteral("rs")), "parec did not start recording");
        SinkOutput output;
        if (streamMade)
            QVERIFY(output.open());
        // As the ring tick gives it: just after its second. Longer than what
        // is written of it at once, so the rest must follow it.
        untilJustAfterNextSecond();
        output.play(sound(QStringLiteral("s16_mono_8000_long.wav")));
        QTRY_VERIFY_WITH_TIMEOUT(output.onTime(), 15000);
        plucksAfterTheLateOne(rec, output, 2);
    }

    void bellAfterServerRestart_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QAudioFormat::SampleFormat>("afterFormat");
        QTest::newRow("16 bits, then float") << "s16le" << "float32le" << QAudioFormat::Float;
        // The frame shrinks: a bell made for the old format would be
        // written past the piece the server lends.
        QTest::newRow("float, then 16 bits") << "float32le" << "s16le" << QAudioFormat::Int16;
    }
    // The server goes away while a bell plays and comes back with another
    // sample format and rate. The stream is made again on its own, in the
    // new format. A bell given before it is back waits for it and is heard
    // whole; once the sink takes the stream, the bells sound a second apart.
    void bellAfterServerRestart()
    {
        REQUIRE_TEST_SINK(sink);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QAudioFormat::SampleFormat, afterFormat);
        OwnServer server;
        QVERIFY2(server.start(before, 44100), "pulseaudio did not start");
        const auto restore = UseServer(server);
        SinkOutput output;
        output.play(sound(QStringLiteral("s16_mono_8000_long.wav")));
        QTRY_VERIFY_WITH_TIMEOUT(output.format().isValid(), 10000);
        QVERIFY(output.format().sampleFormat() != afterFormat);
        QTRY_VERIFY_WITH_TIMEOUT(output.onTime(), 15000);
        // A long bell is queued and playing when the server dies.
        untilJustAfterNextSecond();
        output.play(sound(QStringLiteral("s16_mono_8000_long.wav")));
        QTest::qWait(300);
        server.stop();
        QVERIFY2(server.start(after, 48000), "pulseaudio did not start again");
        SinkRecorder rec;
        QVERIFY2(rec.start(QStringLiteral("rs")), "parec did not start recording");
        untilJustAfterNextSecond();
        output.play(sound(QStringLiteral("s16_mono_8000_long.wav")));
        QTRY_VERIFY_WITH_TIMEOUT(output.format().sampleFormat() == afterFormat, 10000);
        QCOMPARE(output.format().sampleRate(), 48000);
        QTRY_VERIFY_WITH_TIMEOUT(output.onTime(), 15000);
        plucksAfterTheLateOne(rec, output, 3);
    }
};

QTEST_MAIN(TstRealSound)
#include "tst_realsound.moc"
