#include "apperror.h"
#include "runnertest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <condition_variable>
#include <mutex>
#include <sys/stat.h>
#include <thread>

Q_DECLARE_METATYPE(QAudioFormat::SampleFormat)

namespace {

// A disk the test slows down, or stops for some files until it is let go.
// Shared with the reader threads, which may still wait in it after the test.
struct Disk
{
    std::mutex mutex;
    std::condition_variable letGo;
    QStringList dead;
    double bytesPerSecond = 0;   // 0: as fast as it is

    static ReadHook hook(const std::shared_ptr<Disk> &disk)
    {
        return [disk](const QString &path, qint64, qint64 bytes) {
            std::unique_lock lock(disk->mutex);
            disk->letGo.wait(lock, [&] { return !disk->dead.contains(path); });
            const double perSecond = disk->bytesPerSecond;
            lock.unlock();
            if (perSecond > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(qint64(double(bytes) / perSecond * 1e6)));
        };
    }
    void revive()
    {
        std::lock_guard lock(mutex);
        dead.clear();
        letGo.notify_all();
    }
};

// An output that keeps the last sound it was given.
class KeepingOutput : public RecordingOutput
{
public:
    std::optional<Sound> last;
    void play(const Sound &s) override
    {
        RecordingOutput::play(s);
        last = s;
    }
};

// A sample of the long song: each frame and channel tells where it lies.
qint16 songSample(qint64 frame, int channel)
{
    return qint16((frame * 7 + channel * 1000) % 20000 - 10000);
}

// A 16-bit stereo WAV of `frames` frames at 44.1 kHz, written a piece at a
// time.
void writeSong(const QString &path, qint64 frames)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray h;
    auto u32 = [&](quint32 v) { h.append(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&](quint16 v) { h.append(reinterpret_cast<const char *>(&v), 2); };
    const quint32 dataBytes = quint32(frames * 4);
    h.append("RIFF"); u32(36 + dataBytes); h.append("WAVE");
    h.append("fmt "); u32(16); u16(1); u16(2); u32(44100); u32(44100 * 4); u16(4); u16(16);
    h.append("data"); u32(dataBytes);
    f.write(h);
    QVector<qint16> piece;
    for (qint64 at = 0; at < frames; at += 65536) {
        piece.resize(std::min<qint64>(65536, frames - at) * 2);
        for (qsizetype i = 0; i < piece.size(); ++i)
            piece[i] = songSample(at + i / 2, int(i % 2));
        f.write(reinterpret_cast<const char *>(piece.constData()), piece.size() * 2);
    }
}

qint64 residentBytes()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

} // namespace

class TstWave : public QObject
{
    Q_OBJECT

    static QByteArray bytesOf(const QString &name)
    {
        QFile f(Fixture(name));
        if (!f.open(QIODevice::ReadOnly))
            qFatal("fixture %s missing", qPrintable(name));
        return f.readAll();
    }

    // Decodes rendered output back to floats, first channel only.
    static QVector<float> decode(const QByteArray &raw, const QAudioFormat &fmt)
    {
        QVector<float> out;
        const int step = fmt.bytesPerFrame();
        for (qsizetype at = 0; at + step <= raw.size(); at += step) {
            const char *p = raw.constData() + at;
            switch (fmt.sampleFormat()) {
            case QAudioFormat::UInt8: out << (quint8(*p) - 128) / 128.0f; break;
            case QAudioFormat::Int16: { qint16 v; memcpy(&v, p, 2); out << v / 32768.0f; break; }
            case QAudioFormat::Int32: { qint32 v; memcpy(&v, p, 4); out << float(v / 2147483648.0); break; }
            case QAudioFormat::Float: { float v; memcpy(&v, p, 4); out << v; break; }
            default: break;
            }
        }
        return out;
    }

private slots:
    void readsEveryCoding_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < ToneFixtures().size(); ++i)
            QTest::newRow(ToneFixtures().at(i).file) << i;
    }
    // Every coding comes out as the same tone: right length, level and pitch.
    void readsEveryCoding()
    {
        QFETCH(int, index);
        const ToneFixture &t = ToneFixtures().at(index);
        Sound s;
        QCOMPARE(ReadWave(bytesOf(QLatin1String(t.file)), s), WaveRead::Sound);
        QCOMPARE(s.sampleRate, t.rate);
        QCOMPARE(s.channels, t.channels);
        const qint64 expected = std::lround(t.rate * t.seconds);
        if (t.lossy)
            QVERIFY2(s.frames >= expected && s.frames < expected + 2048, qPrintable(QString::number(s.frames)));
        else
            QCOMPARE(s.frames, expected);
        const QVector<float> samples = DecodeAll(s);
        QCOMPARE(samples.size(), s.frames * s.channels);
        const double peakTolerance = t.lossy ? 0.04 : 0.01;
        // ADPCM's coarse steps add zero crossings of their own.
        const double pitchTolerance = t.lossy ? 0.05 : 0.02;
        for (int c = 0; c < s.channels; ++c) {
            QVector<float> ch;
            for (int i = c; i < samples.size(); i += s.channels)
                ch << samples[i];
            const auto seg = FindSegments(ch, s.sampleRate);
            QCOMPARE(seg.size(), 1);
            QVERIFY2(std::fabs(seg[0].length - t.seconds) < 0.01, qPrintable(QString::number(seg[0].length)));
            QVERIFY2(std::fabs(seg[0].peak - 0.5) < peakTolerance, qPrintable(QString::number(seg[0].peak)));
            QVERIFY2(std::fabs(seg[0].frequency - t.frequency) < t.frequency * pitchTolerance,
                     qPrintable(QString::number(seg[0].frequency)));
        }
    }

    void renderToOutputFormats_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QAudioFormat::SampleFormat>("format");
        QTest::newRow("8-bit mono up to 44100 stereo int16") << "u8_mono_11025.wav" << 44100 << 2 << QAudioFormat::Int16;
        QTest::newRow("24-bit 48000 down to 22050 uint8") << "s24_mono_48000.wav" << 22050 << 1 << QAudioFormat::UInt8;
        QTest::newRow("stereo to mono float") << "s16_stereo_22050.wav" << 48000 << 1 << QAudioFormat::Float;
        QTest::newRow("extensible to int32 stereo") << "ext24in32_stereo_32000.wav" << 44100 << 2 << QAudioFormat::Int32;
        QTest::newRow("float to 6 channels") << "f32_mono_44100.wav" << 48000 << 6 << QAudioFormat::Int16;
    }
    // Whatever the output wants, the whole sound arrives at its pitch.
    void renderToOutputFormats()
    {
        QFETCH(QString, file);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(QAudioFormat::SampleFormat, format);
        Sound s;
        QCOMPARE(ReadWave(bytesOf(file), s), WaveRead::Sound);
        QAudioFormat fmt;
        fmt.setSampleRate(rate);
        fmt.setChannelCount(channels);
        fmt.setSampleFormat(format);
        const QByteArray raw = RenderSound(s, fmt);
        QCOMPARE(raw.size() % fmt.bytesPerFrame(), 0);
        const qsizetype frames = raw.size() / fmt.bytesPerFrame();
        // The converter gives the sound's length at the new rate, give or
        // take a frame of rounding.
        QVERIFY2(std::abs(double(frames) - double(s.frames) * rate / s.sampleRate) <= 2, qPrintable(QString::number(frames)));
        const auto seg = FindSegments(decode(raw, fmt), rate);
        QCOMPARE(seg.size(), 1);
        QVERIFY(std::fabs(seg[0].length - s.seconds()) < 0.005);
        QVERIFY2(std::fabs(seg[0].peak - 0.5) < 0.02, qPrintable(QString::number(seg[0].peak)));
        const auto orig = FindSegments(FirstChannel(DecodeAll(s), s.channels), s.sampleRate);
        QVERIFY(std::fabs(seg[0].frequency - orig[0].frequency) < orig[0].frequency * 0.02);
        if (format == QAudioFormat::UInt8) {
            // Silence in unsigned 8-bit is 128, not 0: the fades must not jump.
            QVERIFY(std::abs(int(quint8(raw.at(0))) - 128) <= 1);
        }
    }

    void loadFailures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing file") << "/nonexistent/bell.wav"
                                      << "Cannot open file \"/nonexistent/bell.wav\". No such file or directory";
        QTest::newRow("a folder") << "/tmp" << "Cannot open file \"/tmp\". Is a directory";
        QTest::newRow("too short") << Fixture(QStringLiteral("too_short.wav"))
                                   << "Cannot read file \"" + Fixture(QStringLiteral("too_short.wav"))
                + "\". The file is too short for a WAV header";
    }
    void loadFailures()
    {
        QFETCH(QString, path);
        QFETCH(QString, error);
        RecordingOutput out;
        WavePlayer player(&out);
        player.LoadFromFile(Fixture(QStringLiteral("u8_mono_11025.wav")));
        try {
            player.LoadFromFile(path);
            QFAIL("no failure");
        } catch (const AppError &e) {
            QCOMPARE(e.text(), error);
        }
        // The sound before stays loaded: the failure ends the ring's tick.
        player.Play();
        QCOMPARE(out.played, QStringList{"u8_mono_11025.wav"});
    }

    void unreadableFileGivesSystemReason()
    {
        if (geteuid() == 0)
            QSKIP("root reads every file");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("locked.wav"));
        QFile::copy(Fixture(QStringLiteral("u8_mono_11025.wav")), path);
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        WavePlayer player(nullptr);
        QVERIFY_THROWS_EXCEPTION(AppError, player.LoadFromFile(path));
    }

    void filesThatAreNoSound_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("empty") << "empty.wav";
        QTest::newRow("text file") << "not_a_wave.wav";
        QTest::newRow("format chunk not first") << "list_before_fmt.wav";
    }
    // None raises; none leaves the previous ring's sound to be played for it.
    void filesThatAreNoSound()
    {
        QFETCH(QString, file);
        RecordingOutput out;
        WavePlayer player(&out);
        player.LoadFromFile(Fixture(QStringLiteral("u8_mono_11025.wav")));
        player.Play();
        const int stops = out.stops;
        player.LoadFromFile(Fixture(file));
        QVERIFY(!player.hasSound());
        player.Play();
        QCOMPARE(out.played.size(), 1);
        QCOMPARE(out.stops, stops);
    }

    void wavesThatCannotPlay_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        // The rates that once froze the runner: 200,000 frames at 5 Hz
        // would have been rendered to 35 minutes of sound at once.
        QTest::newRow("5 Hz") << SilentWave(5, 200000)
                              << "Its sample rate of 5 Hz lies outside the 1000 to 384000 Hz an output can play";
        QTest::newRow("1 Hz") << SilentWave(1, 200000)
                              << "Its sample rate of 1 Hz lies outside the 1000 to 384000 Hz an output can play";
        QTest::newRow("999 Hz") << SilentWave(999, 100)
                                << "Its sample rate of 999 Hz lies outside the 1000 to 384000 Hz an output can play";
        QTest::newRow("384001 Hz") << SilentWave(384001, 100)
                                   << "Its sample rate of 384001 Hz lies outside the 1000 to 384000 Hz an output can play";
        QTest::newRow("no samples") << SilentWave(8000, 0) << "It holds no sound";
        QTest::newRow("unknown coding") << bytesOf(QStringLiteral("unknown_coding.wav"))
                                        << "Its sound coding cannot be decoded";
    }
    // Said, not passed over in silence: the ring would be missed without a
    // trace. Nothing stays loaded and the sound before stops.
    void wavesThatCannotPlay()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bell.wav"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        RecordingOutput out;
        WavePlayer player(&out);
        player.LoadFromFile(Fixture(QStringLiteral("u8_mono_11025.wav")));
        player.Play();
        const int stops = out.stops;
        QElapsedTimer t;
        t.start();
        try {
            player.LoadFromFile(path);
            QFAIL("no failure");
        } catch (const AppError &e) {
            QCOMPARE(e.text(), "Cannot play file \"" + path + "\". " + reason);
        }
        QVERIFY2(t.elapsed() < 200, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!player.hasSound());
        QCOMPARE(out.stops, stops + 1);
        player.Play();
        QCOMPARE(out.played.size(), 1);
    }

    // Files that never end, or end too late, fail at once with the reason,
    // instead of holding the ring tick.
    void filesThatAreNoRegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("FIFO without a writer") << "fifo" << "It is not a regular file";
        QTest::newRow("endless device") << "/dev/zero" << "It is not a regular file";
    }
    void filesThatAreNoRegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QString path = kind;
        if (kind == QLatin1String("fifo")) {
            path = dir.filePath(QStringLiteral("bell.wav"));
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        RecordingOutput out;
        WavePlayer player(&out);
        QElapsedTimer t;
        t.start();
        try {
            player.LoadFromFile(path);
            QFAIL("no failure");
        } catch (const AppError &e) {
            QCOMPARE(e.text(), "Cannot open file \"" + path + "\". " + reason);
        }
        QVERIFY2(t.elapsed() < 200, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!player.hasSound());
    }

    // A file that delivers nothing (a share that went away) is given up
    // after the time limit, with the reason; while its reads hang, that file
    // alone is refused at once, and every other file still loads.
    void deadFileGivenUpAloneAndInTime()
    {
        QTemporaryDir dir;
        const QString dead = dir.filePath(QStringLiteral("dead.wav"));
        QVERIFY(QFile::copy(Fixture(QStringLiteral("u8_mono_11025.wav")), dead));
        auto disk = std::make_shared<Disk>();
        disk->dead << dead;
        RecordingOutput out;
        WavePlayer player(&out);
        player.setReadHook(Disk::hook(disk));
        struct Case
        {
            QString reason;
            qint64 atLeastMs, atMostMs;
        };
        const QString late = QStringLiteral("It could not be read within 0.5 s");
        const QString hanging = QStringLiteral("Earlier reads of this file still hang");
        // Up to kMaxHangingReadsPerFile reads are waited for; the rest of the
        // margin allows for a loaded machine.
        for (const Case &c : {Case{late, 450, 1500}, Case{late, 450, 1500}, Case{hanging, 0, 100}}) {
            QElapsedTimer t;
            t.start();
            try {
                player.LoadFromFile(dead);
                QFAIL("no failure");
            } catch (const AppError &e) {
                QCOMPARE(e.text(), "Cannot open file \"" + dead + "\". " + c.reason);
            }
            QVERIFY2(t.elapsed() >= c.atLeastMs && t.elapsed() <= c.atMostMs, qPrintable(QString::number(t.elapsed())));
        }
        QCOMPARE(FileSource::hangingReads(dead), kMaxHangingReadsPerFile);
        // Other files, read through the same hook, are not held back.
        for (const char *file : {"s16_stereo_22050.wav", "u8_mono_11025.wav"}) {
            QElapsedTimer t;
            t.start();
            player.LoadFromFile(Fixture(QLatin1String(file)));
            QVERIFY2(t.elapsed() < 200, qPrintable(QString::number(t.elapsed())));
            player.Play();
        }
        QCOMPARE(out.played, QStringList({"s16_stereo_22050.wav", "u8_mono_11025.wav"}));
        // Once the hanging reads end, the file is read again.
        disk->revive();
        QTRY_COMPARE(FileSource::hangingReads(dead), 0);
        player.LoadFromFile(dead);
        player.Play();
        QCOMPARE(out.played.last(), QStringLiteral("dead.wav"));
    }

    // A 10-minute stereo song at CD quality (106 MB) from a disk that
    // delivers 25 MB/s: it starts within the time limit, every sample comes
    // out in order while it plays, memory stays small, and replacing the
    // file by rename while it plays changes nothing.
    void longSongFromSlowDisk()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("song.wav"));
        constexpr qint64 kFrames = 44100LL * 600;
        writeSong(path, kFrames);
        auto disk = std::make_shared<Disk>();
        disk->bytesPerSecond = 25e6;
        KeepingOutput out;
        WavePlayer player(&out);
        player.setReadHook(Disk::hook(disk));
        QElapsedTimer t;
        t.start();
        player.LoadFromFile(path);
        player.Play();
        QVERIFY2(t.elapsed() < kReadTimeLimitMs, qPrintable(QString::number(t.elapsed())));
        QVERIFY(out.last);
        QCOMPARE(out.last->frames, kFrames);
        QFile::remove(path);
        QVERIFY(QFile::copy(Fixture(QStringLiteral("u8_mono_11025.wav")), path));

        QAudioFormat fmt;
        fmt.setSampleRate(44100);
        fmt.setChannelCount(2);
        fmt.setSampleFormat(QAudioFormat::Int16);
        SoundStream stream(*out.last, fmt);
        // Taken 50 times faster than it plays (8.8 MB/s), to be quick. The
        // reader may fall behind that on a busy machine; what must never
        // happen is that it falls behind the song played in real time.
        constexpr qint64 kPiece = 4096;
        constexpr double kSpeed = 50;
        QVector<qint16> piece(kPiece * 2);
        qint64 frame = 0;
        qint64 mostResident = 0;
        int reads = 0;
        QElapsedTimer played;
        played.start();
        while (!stream.atEnd()) {
            const qint64 n = stream.read(reinterpret_cast<char *>(piece.data()), kPiece);
            if (stream.starved()) {
                const qint64 realTime = played.elapsed() * 44100 / 1000;
                QVERIFY2(frame + n > realTime, qPrintable(QStringLiteral("short of sound at frame %1, %2 s into the song")
                                                              .arg(frame + n).arg(played.elapsed() / 1000.0)));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            for (qint64 i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                    if (std::abs(piece[i * 2 + c] - songSample(frame + i, c)) > 1)
                        QFAIL(qPrintable(QStringLiteral("frame %1 channel %2: %3, not %4")
                                             .arg(frame + i).arg(c).arg(piece[i * 2 + c]).arg(songSample(frame + i, c))));
            frame += n;
            if (++reads % 64 == 0)
                mostResident = std::max(mostResident, residentBytes());
            const qint64 due = qint64(double(frame) / 44100 / kSpeed * 1000);
            if (due > played.elapsed())
                std::this_thread::sleep_for(std::chrono::milliseconds(due - played.elapsed()));
        }
        QCOMPARE(frame, kFrames);
        QVERIFY2(mostResident > 0 && mostResident < 200LL * 1024 * 1024, qPrintable(QString::number(mostResident)));
    }

    void newSoundReplacesThePlayingOne()
    {
        RecordingOutput out;
        WavePlayer player(&out);
        player.LoadFromFile(Fixture(QStringLiteral("s16_mono_8000_long.wav")));
        player.Play();
        player.LoadFromFile(Fixture(QStringLiteral("list_after_fmt.wav")));
        QCOMPARE(out.stops, 2);   // each load of a sound stops the one playing
        player.Play();
        QCOMPARE(out.played, QStringList({"s16_mono_8000_long.wav", "list_after_fmt.wav"}));
    }

    void noOutputDeviceNoSoundNoError()
    {
        RecordingOutput out;
        out.device = false;
        WavePlayer player(&out);
        player.Play();   // nothing loaded
        player.LoadFromFile(Fixture(QStringLiteral("u8_mono_11025.wav")));
        player.Play();
        QVERIFY(out.played.isEmpty());
    }
};

QTEST_MAIN(TstWave)
#include "tst_wave.moc"
