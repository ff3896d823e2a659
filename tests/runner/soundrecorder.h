#pragma once
// Records what reaches the test sound server's sink, for the tests that check
// a bell is heard whole. The server is started by scripts/test.sh, which names
// its sink in VELMOR_TEST_SINK.
#include "benchdb.h"
#include "runnertest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QVector>
#include <algorithm>
#include <cmath>

// Skips without a sound server, but fails under CI, where one must exist.
#define REQUIRE_TEST_SINK(sinkVar)                                                                                \
    const QString sinkVar = qEnvironmentVariable("VELMOR_TEST_SINK");                                            \
    do {                                                                                                         \
        if (sinkVar.isEmpty()) {                                                                                 \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                                             \
                QFAIL("CI must check the sound: VELMOR_TEST_SINK is not set (run the tests with scripts/test.sh)"); \
            QSKIP("No test sound server: VELMOR_TEST_SINK is not set (scripts/test.sh starts one); sound not checked"); \
        }                                                                                                        \
    } while (0)

// Waits until the program `pid` has a stream on the test sound server that
// is not corked, that is until its bells can flow. A runner needs a moment
// for that after it starts, and a long one on a busy machine: a test sets its
// rings after this, not a fixed number of seconds after the start.
inline bool WaitForStream(qint64 pid, int timeoutMs = 30000)
{
    const QString owner = QStringLiteral("application.process.id = \"%1\"").arg(pid);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
        if (pactl.waitForFinished(5000)) {
            const QString inputs = QString::fromLocal8Bit(pactl.readAllStandardOutput());
            for (const QString &input : inputs.split(QStringLiteral("Sink Input #")))
                if (input.contains(owner) && input.contains(QStringLiteral("Corked: no")))
                    return true;
        }
        QTest::qWait(100);
    }
    return false;
}

// Once the runner's stream flows, brings the held timetable's rings forward
// to a few seconds from now and lets the runner read them; waits until it has
// listed `rings` rings. `first`, when given, gets the first ring's moment.
inline void ReadyToRing(Timetable &tt, HeldDatabase &hold, QProcess &sondrel, int rings, QDateTime *first = nullptr)
{
    if (!qEnvironmentVariableIsEmpty("VELMOR_TEST_SINK"))
        QVERIFY2(WaitForStream(sondrel.processId()), "the runner's sound stream did not start");
    const QTime at = hold.moveRingsToNow(kRingLead);
    if (first)
        *first = QDateTime(QDate::currentDate(), at);
    hold.release();
    QTRY_COMPARE_WITH_TIMEOUT(ListedRings(tt), rings, 30000);
}

// The i-th of a ladder of pitches 10 % apart, from 300 Hz: far enough apart
// for AtPitch to tell each from its neighbours, and the 21st still below
// 2.1 kHz, where a 0.3 s tone's pitch is read well from the recording.
inline double LadderPitch(int i)
{
    return 300.0 * std::pow(1.1, i);
}

// A tone at half scale as a 16-bit mono WAV in `dir`; returns its path.
inline QString WriteTone(const QString &dir, double frequency, double seconds = 0.3)
{
    constexpr int rate = 44100;
    QVector<qint16> tone(qsizetype(rate * seconds));
    for (qsizetype i = 0; i < tone.size(); ++i)
        tone[i] = qint16(std::lround(16383 * std::sin(2 * M_PI * frequency * double(i) / rate)));
    const QString path = QStringLiteral("%1/tone%2.wav").arg(dir).arg(qRound(frequency));
    WriteBenchWave(path, rate, tone);
    return path;
}

// How late a recorded bell may be, against the most punctual bell of its
// run: what a busy machine keeps for nearly every tick, and less than a tick
// that waited for the database file would cost. The onset benchmark measures
// the onsets themselves.
constexpr double kBellLate = 0.15;
// Now and then a busy machine wakes a tick later than that (0.19 s was seen
// under the busy-machine load): a run of dozens of bells may have this many
// such, none later than kStragglerLate. That is still within the bell's
// second, where a bell a second off or one missed is not.
constexpr int kStragglers = 2;
constexpr double kStragglerLate = 0.4;

// A bell the timetable gives: its pitch, and its second counted from the
// first ring's.
struct TimetabledBell
{
    double frequency;
    int second;
};

// `n` bells on consecutive seconds, the first `pitches` each at a pitch of
// its own and the rest going through them again.
inline QVector<TimetabledBell> ConsecutiveBells(int n, int pitches = 0)
{
    QVector<TimetabledBell> bells;
    for (int i = 0; i < n; ++i)
        bells << TimetabledBell{LadderPitch(pitches > 0 ? i % pitches : i), i};
    return bells;
}

// Whether the sounds recorded are the timetable's bells and nothing else:
// each once, in order, at its pitch, and on its second (kBellLate,
// kStragglers). Empty when they are, else what went wrong and what was heard.
// `latest` gets how late the latest bell was.
inline QString CompareBells(const QVector<Segment> &heard, const QVector<TimetabledBell> &bells,
                            double *latest = nullptr)
{
    QStringList wrong;
    if (heard.size() != bells.size())
        wrong << QStringLiteral("%1 sounds for %2 bells").arg(heard.size()).arg(bells.size());
    const qsizetype n = std::min(heard.size(), bells.size());
    // The recording's timeline starts at no known moment: each bell's
    // lateness is counted from the most punctual one.
    QVector<double> offset(n);
    for (qsizetype i = 0; i < n; ++i)
        offset[i] = heard[i].start - bells[i].second;
    const double punctual = n > 0 ? *std::min_element(offset.cbegin(), offset.cend()) : 0;
    double worst = 0;
    int stragglers = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (AtPitch({heard[i]}, bells[i].frequency).isEmpty())
            wrong << QStringLiteral("sound %1 is %2 Hz, bell %1 is %3 Hz")
                         .arg(i + 1).arg(heard[i].frequency, 0, 'f', 0).arg(bells[i].frequency, 0, 'f', 0);
        const double late = offset[i] - punctual;
        worst = std::max(worst, late);
        if (late > kBellLate && (++stragglers > kStragglers || late > kStragglerLate))
            wrong << QStringLiteral("sound %1 comes %2 s late").arg(i + 1).arg(late, 0, 'f', 3);
    }
    if (latest)
        *latest = worst;
    if (wrong.isEmpty())
        return {};
    return wrong.join(QStringLiteral("; ")) + QStringLiteral("\nheard: ") + Describe(heard);
}

class SinkRecorder
{
public:
    static constexpr int kRate = 44100;

    // Starts parec on the sink's monitor; returns once samples arrive.
    bool start(const QString &sink)
    {
        m_path = m_dir.filePath(QStringLiteral("rec.raw"));
        m_proc.setStandardOutputFile(m_path);
        m_proc.start(QStringLiteral("parec"), {QStringLiteral("-d"), sink + QStringLiteral(".monitor"),
                                               QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                                               QStringLiteral("--channels=2")});
        if (!m_proc.waitForStarted(5000))
            return false;
        for (int i = 0; i < 100 && QFileInfo(m_path).size() == 0; ++i)
            QTest::qWait(50);
        return QFileInfo(m_path).size() > 0;
    }

    // Stops the recording and returns its left channel.
    QVector<float> stop()
    {
        m_proc.terminate();
        if (!m_proc.waitForFinished(3000)) {
            m_proc.kill();
            m_proc.waitForFinished(3000);
        }
        return left();
    }

    // The left channel recorded so far.
    QVector<float> left() const
    {
        QFile f(m_path);
        QVector<float> left;
        if (!f.open(QIODevice::ReadOnly))
            return left;
        const QByteArray raw = f.readAll();
        left.reserve(raw.size() / 4);
        for (qsizetype at = 0; at + 4 <= raw.size(); at += 4) {
            qint16 v;
            memcpy(&v, raw.constData() + at, 2);
            left << v / 32768.0f;
        }
        return left;
    }

    // Waits until `count` sounds of the pitch `frequency` have been recorded
    // whole (a little silence after the last): the recording runs behind
    // the program by however long the server and a busy machine take.
    // Returns what was heard when they were not.
    QString waitUntilHeard(double frequency, int count, int timeoutMs = 15000) const
    {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            const QVector<float> x = left();
            const QVector<Segment> all = FindSegments(x, kRate);
            const QVector<Segment> bells = AtPitch(all, frequency);
            if (bells.size() >= count && bells.last().start + bells.last().length + 0.1 < double(x.size()) / kRate)
                return {};
            if (waited.elapsed() > timeoutMs)
                return QStringLiteral("%1 bells at %2 Hz not heard in %3 s of recording: %4")
                    .arg(count).arg(frequency).arg(double(x.size()) / kRate).arg(Describe(all));
            QTest::qWait(250);
        }
    }

    ~SinkRecorder()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(3000);
        }
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    QProcess m_proc;
};

// The runners' timetable of tones: one ring at each of `seconds`, counted
// from RungBells::kFarAhead seconds from now, each a tone `bellSeconds` long
// at its pitch in `pitches`. The test's reads wait out the runner's commits
// on a slow disk, as RungBells' do. Returns the day they ring on.
inline QDate TimetableTones(Runners &r, const QVector<int> &seconds, const QVector<double> &pitches,
                            double bellSeconds);

// A timetable of bells rung by real runners: each ring at its second, counted
// from the first ring's, with a tone of its own pitch; and what the test sink
// hears of them. The rings are set far ahead, so that none comes before a
// runner is ready; ReadyToRing brings them forward.
struct RungBells
{
    static constexpr int kFarAhead = 120;

    Runners r;
    QVector<TimetabledBell> timetable;
    SinkRecorder rec;

    explicit RungBells(QVector<TimetabledBell> bells) : timetable(std::move(bells))
    {
        // On a slow disk each of the runner's commits keeps readers out for
        // seconds, and one commit follows the other while bells ring every
        // second: the test's reads wait them out.
        r.tt.db.conn().setBusyTimeout(60000);
        const QDateTime now = QDateTime::currentDateTime();
        const QTime base(now.time().hour(), now.time().minute(), now.time().second());
        for (const TimetabledBell &b : std::as_const(timetable))
            r.tt.ring(ClockText(base.addSecs(kFarAhead + b.second)), WriteTone(r.tt.db.dir(), b.frequency),
                      now.date());
    }
    // Whether a timetable whose last ring comes `seconds` after its first
    // would run past midnight if set now.
    static bool nearMidnight(int seconds)
    {
        return QTime::currentTime() > QTime(23, 59, 59).addSecs(-(kFarAhead + seconds + 60));
    }

    int rings() const { return int(timetable.size()); }
    int done() { return r.count(QStringLiteral("ismati")); }
    QString path() const { return r.tt.db.path(); }

    // Waits until the last bell has been heard whole, then compares all that
    // was heard with the timetable (CompareBells); says how many sounds were
    // heard and how late the latest was.
    QString compare()
    {
        const TimetabledBell &last = timetable.last();
        const int lastPitch = int(std::count_if(timetable.cbegin(), timetable.cend(),
                                                [&](const TimetabledBell &b) { return b.frequency == last.frequency; }));
        if (QString unheard = rec.waitUntilHeard(last.frequency, lastPitch); !unheard.isEmpty())
            return unheard;
        const QVector<Segment> heard = FindSegments(rec.stop(), SinkRecorder::kRate);
        double latest = 0;
        const QString wrong = CompareBells(heard, timetable, &latest);
        qInfo("%lld sounds heard for %d bells; the latest came %.3f s after the most punctual", qlonglong(heard.size()),
              rings(), latest);
        return wrong;
    }
};

inline QDate TimetableTones(Runners &r, const QVector<int> &seconds, const QVector<double> &pitches,
                            double bellSeconds)
{
    r.tt.db.conn().setBusyTimeout(60000);
    const QDateTime now = QDateTime::currentDateTime();
    const QTime base(now.time().hour(), now.time().minute(), now.time().second());
    for (qsizetype i = 0; i < seconds.size(); ++i)
        r.tt.ring(ClockText(base.addSecs(RungBells::kFarAhead + seconds[i])),
                  WriteTone(r.tt.db.dir(), pitches[i], bellSeconds), now.date());
    return now.date();
}
