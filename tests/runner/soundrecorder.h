#pragma once
// Records what reaches the test sound server's sink, for the tests that check
// a bell is heard whole. The server is started by scripts/test.sh, which names
// its sink in VELMOR_TEST_SINK.
#include "runnertest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QVector>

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
    auto listed = [&] { return tt.db.scalar(QStringLiteral("select count(*) from tbunyi")).toInt(); };
    QTRY_COMPARE_WITH_TIMEOUT(listed(), rings, 30000);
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
