#pragma once
// Shared pieces of the runner's tests: a clock the test sets, an output that
// records what was played, a timetable on a fresh database, and the sound
// measurements used on decoded and on recorded sound.
#include "dbfixture.h"
#include "ringloop.h"
#include "singlerunner.h"
#include "timetext.h"
#include "waveplayer.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#ifndef RUNNER_FIXTURES
#error RUNNER_FIXTURES must name the folder of the WAV fixtures
#endif

inline QString Fixture(const QString &name)
{
    return QStringLiteral(RUNNER_FIXTURES "/") + name;
}

// A 16-bit mono WAV of silence at any sample rate, written as a damaged or
// odd file would be.
inline QByteArray SilentWave(quint32 rate, quint32 frames)
{
    QByteArray b;
    auto u32 = [&](quint32 v) { b.append(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&](quint16 v) { b.append(reinterpret_cast<const char *>(&v), 2); };
    b.append("RIFF");
    u32(36 + frames * 2);
    b.append("WAVE");
    b.append("fmt ");
    u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    b.append("data");
    u32(frames * 2);
    b.append(QByteArray(qsizetype(frames) * 2, '\0'));
    return b;
}

// A date the tests ring on, and the clock they set.
struct FakeClock
{
    QDateTime now{QDate(2024, 3, 4), QTime(10, 0, 0)};
    RingLoop::Clock fn()
    {
        return [this] { return now; };
    }
    void at(const QString &time) { now.setTime(StrToTime(time)); }
};

class RecordingOutput : public SoundOutput
{
public:
    bool device = true;
    QStringList played;   // file names of the sounds played, in order
    int stops = 0;

    bool hasDevice() const override { return device; }
    void play(const Sound &s) override { played << QFileInfo(s.source).fileName(); }
    // A bell given ahead counts as played: it begins at its moment unless it
    // is withdrawn first.
    void playAt(const Sound &s, qint64 atUs) override
    {
        played << QFileInfo(s.source).fileName();
        ahead.insert(atUs, int(played.size()) - 1);
    }
    void withdraw(qint64 atUs) override
    {
        if (const auto it = ahead.find(atUs); it != ahead.end()) {
            played.removeAt(*it);
            ++withdrawn;
            ahead.erase(it);
        }
    }
    void stop() override { ++stops; }
    // The output saw the wall clock set before these bells' moments.
    bool takenBack(qint64 atUs) const override { return takenBackAt.contains(atUs); }
    QMap<qint64, int> ahead;   // bells given ahead: their moment, their place in `played`
    int withdrawn = 0;
    QList<qint64> takenBackAt;
};

// The runner's state machine over a timetable, driven by a fake clock.
struct ClockedRunner
{
    FakeClock clock;
    RecordingOutput out;
    WavePlayer player{&out};
    RingLoop loop;
    explicit ClockedRunner(const QString &programDir, QDateTime start) : clock{start}, loop(&player, clock.fn())
    {
        loop.setProgramDir(programDir);
    }
    // Start-up, and the list it built written to tbunyi.
    void start()
    {
        loop.FormShow();
        loop.waitUntilWritten();
    }
    // One clock second: each timer that is on runs its handler, and what the
    // tick marked is written to tbunyi (on the writer's thread) before the
    // next second.
    void second(const QString &time)
    {
        tickAt(time);
        loop.waitUntilWritten();
    }
    void tick()
    {
        tickOnly();
        loop.waitUntilWritten();
    }
    // The same second without waiting for the file: it may be held.
    void tickAt(const QString &time)
    {
        clock.at(time);
        tickOnly();
    }
    void tickOnly()
    {
        if (loop.Timer1.isEnabled())
            loop.Timer1Timer();
        if (loop.Timer2.isEnabled())
            loop.Timer2Timer();
    }
    QStringList grid() const
    {
        QStringList rows;
        for (int r = 0; r < loop.ADOQuery4.rowCount(); ++r)
            rows << loop.ADOQuery4.valueAt(r, QStringLiteral("jam")).toString();
        return rows;
    }
};

// A delivered database with one active category and helpers to add a
// timetable; its folder is a program folder for the runner.
class Timetable
{
public:
    // delivered: the whole delivered database; otherwise only the weekdays
    // the runner needs (hashing the first user's password takes a while).
    explicit Timetable(bool delivered = false) : db(delivered)
    {
        if (delivered)
            return;
        const QDate monday(2024, 1, 1);
        for (int i = 0; i < 7; ++i)
            db.exec(QStringLiteral("insert into tmhari (Kode, hari) values (?, ?)"), {i + 1, LongDayName(monday.addDays(i))});
    }

    DbFixture db;

    void category(int kode, const QString &name)
    {
        db.exec(QStringLiteral("insert into tmkategori (Kode, Kategori) values (?, ?)"), {kode, name});
    }
    void active(int kodekategori)
    {
        db.exec(QStringLiteral("delete from tsetaktif"));
        db.exec(QStringLiteral("insert into tsetaktif (kode, kodekategori) values (1, ?)"), {kodekategori});
    }
    // A period named after its sound file; returns its key.
    int period(const QString &sound)
    {
        const int kode = db.scalar(QStringLiteral("select count(*) from tmjam")).toInt() + 1;
        db.exec(QStringLiteral("insert into tmjam (kode, jamke, Bunyi) values (?, ?, ?)"),
                {kode, QStringLiteral("Jam ") + QString::number(kode), sound});
        return kode;
    }
    void ring(const QString &jam, const QString &sound, const QDate &day, int kategori = 1)
    {
        const int hari = db.scalar(QStringLiteral("select Kode from tmhari where hari=?"), {LongDayName(day)}).toInt();
        const int kode = db.scalar(QStringLiteral("select count(*) from tsetjam")).toInt() + 1;
        db.exec(QStringLiteral("insert into tsetjam (kode, kodekategori, kodehari, kodejam, jam) values (?, ?, ?, ?, ?)"),
                {kode, kategori, hari, period(sound), jam});
    }
    // "kodeurut|jam|ismati" of every tbunyi row.
    QStringList list()
    {
        return db.rows(QStringLiteral("select kodeurut, jam, ismati from tbunyi order by kodeurut"));
    }
};

// One of four short sounds, told apart by their files' names.
inline QString RingWav(int i)
{
    static const char *const files[] = {"u8_mono_11025.wav", "s16_stereo_22050.wav", "s24_mono_48000.wav",
                                        "s32_mono_16000.wav"};
    return Fixture(QLatin1String(files[i % 4]));
}

// The active category "Reguler" with the given rings on `day`, each with
// its own sound.
inline void RingsOn(Timetable &tt, const QDate &day, const QStringList &times)
{
    tt.category(1, QStringLiteral("Reguler"));
    tt.active(1);
    for (int i = 0; i < times.size(); ++i)
        tt.ring(times.at(i), RingWav(i), day);
}

// Holds the database with an exclusive lock, under which nobody else can
// read it: a runner started meanwhile waits for the file and reads today's
// timetable the moment it is free. A test that starts a runner on the real
// clock sets the rings once the runner is ready and then lets go, so however
// long the machine took to start the runner, no ring has passed yet.
//
// `lock` takes the other kinds of hold another program may take
// ("BEGIN IMMEDIATE" lets others read, but not write).
class HeldDatabase
{
public:
    explicit HeldDatabase(const QString &path, const QString &lock = QStringLiteral("BEGIN EXCLUSIVE"))
    {
        conn.setConnectionString(BuildConnectionString(path));
        // The runner's own write may be under way: the hold begins once it
        // is through, however slowly its disk flushes.
        conn.setBusyTimeout(60000);
        conn.exec(lock);
    }
    ~HeldDatabase() { release(); }
    HeldDatabase(const HeldDatabase &) = delete;
    HeldDatabase &operator=(const HeldDatabase &) = delete;

    // Moves every timetable row by one offset, so that the earliest comes
    // `leadSeconds` after the current second. Returns the earliest ring's
    // new time.
    QTime moveRingsToNow(int leadSeconds)
    {
        Query q(&conn);
        OpenQuery(q, QStringLiteral("select kode, jam from tsetjam"));
        std::optional<QTime> earliest;
        for (int r = 0; r < q.rowCount(); ++r)
            if (const auto t = TryParseTime(q.valueAt(r, QStringLiteral("jam")).toString()); t && (!earliest || *t < *earliest))
                earliest = t;
        const QTime now = QTime::currentTime();
        const QTime first = QTime(now.hour(), now.minute(), now.second()).addSecs(leadSeconds);
        if (!earliest)
            return first;
        const int offset = earliest->secsTo(first);
        for (int r = 0; r < q.rowCount(); ++r) {
            const auto t = TryParseTime(q.valueAt(r, QStringLiteral("jam")).toString());
            if (!t)
                continue;
            Query u(&conn);
            ExecQuery(u, QStringLiteral("update tsetjam set jam=? where kode=?"),
                      {ClockText(t->addSecs(offset)), q.valueAt(r, QStringLiteral("kode"))});
        }
        return first;
    }
    void release()
    {
        if (std::exchange(m_held, false))
            conn.exec(QStringLiteral("COMMIT"));
    }

    Connection conn;

private:
    bool m_held = true;
};

// The rows of tbunyi that match `where`; -1 while the file cannot be read:
// a runner's commits kept it for as long as the test's connection waits.
inline int ListedRings(Timetable &tt, const QString &where = QStringLiteral("1"))
{
    try {
        return tt.db.scalar(QStringLiteral("select count(*) from tbunyi where ") + where).toInt();
    } catch (const DbBusyError &) {
        return -1;
    }
}

// How far ahead of the current second HeldDatabase sets the first ring: the
// runner reads at its next clock tick, and has a tick to spare.
constexpr int kRingLead = 4;

// The real Sondrel program, copied into a program folder (a copy, not a
// link: the program looks for its database beside the file it runs from).
inline QString CopySondrel(const QString &programDir)
{
    const QString built = qEnvironmentVariable("VELMOR_PROGRAM_DIR") + QStringLiteral("/Sondrel");
    const QString program = programDir + QStringLiteral("/Sondrel");
    if (!QFile::copy(built, program))
        qFatal("cannot copy %s to %s", qPrintable(built), qPrintable(program));
    return program;
}

// Starts a copied Sondrel without a display; its output goes to the test's.
// `extra` is added to the environment it inherits.
inline void StartSondrel(QProcess &p, const QString &program, const QProcessEnvironment &extra = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(extra);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, {});
}

// Real Sondrel programs started on one timetable (categories "Reguler",
// active, and "Ujian"), from a program folder of their own; whatever still
// runs at the end is killed.
struct Runners
{
    Timetable tt;
    QString program;
    std::vector<std::unique_ptr<QProcess>> started;

    Runners()
    {
        tt.category(1, QStringLiteral("Reguler"));
        tt.category(2, QStringLiteral("Ujian"));
        tt.active(1);
        program = CopySondrel(tt.db.dir());
    }
    ~Runners()
    {
        for (auto &p : started) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }
    QProcess &start(const QProcessEnvironment &extra = {})
    {
        started.push_back(std::make_unique<QProcess>());
        StartSondrel(*started.back(), program, extra);
        if (!started.back()->waitForStarted(5000))
            qFatal("Sondrel did not start");
        return *started.back();
    }
    // The processes running this copy of the program, whoever started
    // them (other tests run Sondrel too, from other folders).
    QList<qint64> live() const
    {
        const QString exe = QFileInfo(program).canonicalFilePath();
        QList<qint64> pids;
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &e : entries) {
            bool ok = false;
            const qint64 pid = e.toLongLong(&ok);
            if (ok && QFileInfo(QStringLiteral("/proc/%1/exe").arg(e)).symLinkTarget() == exe)
                pids << pid;
        }
        return pids;
    }
    QStringList categories() { return tt.db.rows(QStringLiteral("select distinct kategori from tbunyi")); }
    int count(const QString &where) { return ListedRings(tt, where); }
    SingleRunner claim() const { return SingleRunner(RingLoop::DatabaseIn(tt.db.dir())); }
};

// A stretch of sound in a mono signal: where it starts and how long it lasts
// (seconds), its peak and its pitch.
struct Segment
{
    double start = 0;
    double length = 0;
    double peak = 0;
    double frequency = 0;
};

// The sounds found, for a failure message: "1.2 s long at 3.4 s; ...".
inline QString Describe(const QVector<Segment> &segments)
{
    QStringList found;
    for (const Segment &s : segments)
        found << QStringLiteral("%1 s long at %2 s, %3 Hz").arg(s.length).arg(s.start).arg(s.frequency, 0, 'f', 0);
    return found.join(QStringLiteral("; "));
}

// Splits a signal into its sounds: 2 ms windows louder than `threshold`, with
// gaps shorter than 30 ms bridged.
inline QVector<Segment> FindSegments(const QVector<float> &x, int rate, float threshold = 0.05f)
{
    const int win = std::max(1, rate / 500);
    const int bridge = rate * 30 / 1000 / win;
    QVector<Segment> out;
    int first = -1, last = -1;
    auto finish = [&] {
        const qsizetype a = qsizetype(first) * win;
        const qsizetype b = std::min<qsizetype>(qsizetype(last + 1) * win, x.size());
        Segment s;
        s.start = double(a) / rate;
        s.length = double(b - a) / rate;
        int crossings = 0;
        for (qsizetype i = a; i < b; ++i) {
            s.peak = std::max(s.peak, double(std::fabs(x[i])));
            if (i > a && (x[i - 1] < 0) != (x[i] < 0))
                ++crossings;
        }
        s.frequency = s.length > 0 ? crossings / 2.0 / s.length : 0;
        out << s;
    };
    const int windows = int(x.size() / win);
    for (int w = 0; w < windows; ++w) {
        float peak = 0;
        for (int i = w * win; i < (w + 1) * win; ++i)
            peak = std::max(peak, std::fabs(x[i]));
        if (peak < threshold)
            continue;
        if (first >= 0 && w - last > bridge) {
            finish();
            first = -1;
        }
        if (first < 0)
            first = w;
        last = w;
    }
    if (first >= 0)
        finish();
    return out;
}

// The sounds of one bell's pitch (within 3 %): a recording tells its bells
// apart by their tones, not by where they fall among the sounds found.
inline QVector<Segment> AtPitch(const QVector<Segment> &segments, double frequency)
{
    QVector<Segment> out;
    for (const Segment &s : segments)
        if (std::fabs(s.frequency - frequency) < frequency * 0.03)
            out << s;
    return out;
}

// Every sample of a sound, decoded in its own rate and channels.
inline QVector<float> DecodeAll(const Sound &sound)
{
    SoundDecoder d(sound.data);
    QVector<float> all;
    QVector<float> piece(1024 * std::max(1, d.channels()));
    while (const qint64 n = d.read(piece.data(), 1024))
        all.append(QVector<float>(piece.constBegin(), piece.constBegin() + n * d.channels()));
    return all;
}

// The first channel of interleaved samples.
inline QVector<float> FirstChannel(const QVector<float> &samples, int channels)
{
    QVector<float> mono;
    mono.reserve(samples.size() / channels);
    for (qsizetype i = 0; i < samples.size(); i += channels)
        mono << samples[i];
    return mono;
}

// The WAV fixtures that hold a tone, with what the script made them with.
struct ToneFixture
{
    const char *file;
    int rate;
    int channels;
    double seconds;
    double frequency;
    // A lossy coding: the level is only near 0.5, and block codings pad the
    // last block with silence.
    bool lossy = false;
};

inline const QVector<ToneFixture> &ToneFixtures()
{
    static const QVector<ToneFixture> tones = {
        {"u8_mono_11025.wav", 11025, 1, 0.30, 440},
        {"s16_stereo_22050.wav", 22050, 2, 0.30, 660},
        {"s24_mono_48000.wav", 48000, 1, 0.25, 880},
        {"s32_mono_16000.wav", 16000, 1, 0.30, 550},
        {"f32_mono_44100.wav", 44100, 1, 0.30, 770},
        {"ext24in32_stereo_32000.wav", 32000, 2, 0.30, 990},
        {"s16_mono_8000_long.wav", 8000, 1, 1.20, 500},
        {"list_after_fmt.wav", 8000, 1, 0.20, 600},
        {"ulaw_mono_8000.wav", 8000, 1, 0.30, 700, true},
        {"alaw_stereo_8000.wav", 8000, 2, 0.30, 450, true},
        {"ima_adpcm_mono_22050.wav", 22050, 1, 0.30, 820, true},
        {"ms_adpcm_stereo_11025.wav", 11025, 2, 0.30, 630, true},
    };
    return tones;
}
