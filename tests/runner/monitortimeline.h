#pragma once
// A recording of a sink's monitor that knows when each of its samples was
// made, on the wall clock (CLOCK_REALTIME) and on the monotonic clock, so
// that a test can say "the sound that starts at p seconds into the
// recording was heard at W" and hold W against the second it was due.
//
// The rule: parec records the monitor (2 ms latency unless told otherwise)
// and its output is read on a thread of its own in reads of 256 bytes; each
// read notes both clocks as it returns and how many samples had then
// arrived, and SampleTimeline fits the timeline to those arrivals: the
// earliest fix it, in pieces that begin where the sample clock and the
// system's part for good (a sink suspended, samples lost).
//
// A sink makes its sound in blocks, and a sample is put up to one block
// before its block was made. The short latency keeps blocks short. On
// PipeWire it also makes the whole graph run in the shortest blocks the
// server allows (256 samples at 48 kHz, where a stream asking for 25 ms gets
// 1024), which a test of what plays into the sink may have to take into
// account. The recording is made at the server's own rate unless told
// otherwise: on PipeWire at any other, its blocks are resampled into counts
// that wobble by some 5 ms against the clock, and the line holds no better
// than that. Where the process may (as root), the reader and parec run at
// real-time priority, so that on a busy machine their reads still come
// promptly now and then.
//
// Depends on Qt Core and POSIX only, for the tests and the benchmarks alike.
#include "pipedchild.h"
#include "sampletimeline.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>
#include <QtEndian>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// Records a sink's monitor (s16le, stereo) and fits its timeline.
class MonitorTimeline
{
public:
    // Records at `rate`, or at the server's own default rate when 0, asking
    // the server for `latencyMs` (see the header).
    explicit MonitorTimeline(int rate = 0, int latencyMs = 2) : m_rate(rate), m_latencyMs(latencyMs) {}
    ~MonitorTimeline() { stop(); }
    MonitorTimeline(const MonitorTimeline &) = delete;
    MonitorTimeline &operator=(const MonitorTimeline &) = delete;

    // Starts recording `sink`'s monitor on `server` (a PULSE_SERVER
    // address; the default server when empty); returns once samples arrive.
    // A recorder records once.
    bool start(const QString &sink, const QString &server = {}, int timeoutMs = 15000)
    {
        if (m_rate <= 0)
            m_rate = serverRate(server);
        QStringList argv = {QStringLiteral("parec"), QStringLiteral("-d"), sink + QStringLiteral(".monitor"),
                            QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(m_rate),
                            QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=%1").arg(m_latencyMs)};
        if (!server.isEmpty())
            argv << QStringLiteral("-s") << server;
        if (!m_parec.start(argv, PipedChild::ReadItsOutput))
            return false;
        m_raised = RaiseMeasuring(m_parec.pid());
        m_thread = std::thread([this] { run(); });
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return !m_arrivals.empty() || m_ended; });
        const bool flowing = !m_arrivals.empty();
        lock.unlock();
        if (!flowing)
            stop();
        return flowing;
    }

    // Ends the recording; what was recorded stays.
    void stop()
    {
        m_parec.endProgram();
        if (m_thread.joinable())
            m_thread.join();
        m_parec.closeFd();
    }

    int rate() const { return m_rate; }
    // Whether the reader and parec run above the load (see the header).
    bool raised() const { return m_raised && m_readerRaised; }

    qint64 frames() const
    {
        std::lock_guard lock(m_mutex);
        return m_arrivals.empty() ? 0 : m_arrivals.back().frames;
    }
    double seconds() const { return double(frames()) / m_rate; }

    // The left channel recorded so far.
    QVector<float> left() const
    {
        QByteArray raw;
        {
            std::lock_guard lock(m_mutex);
            raw = m_raw;
        }
        QVector<float> x(raw.size() / 4);
        for (qsizetype i = 0; i < x.size(); ++i)
            x[i] = qFromLittleEndian<qint16>(raw.constData() + i * 4) / 32768.0f;
        return x;
    }

    // The timeline of what was recorded so far.
    SampleTimeline timeline() const
    {
        std::vector<MonitorArrival> arrivals;
        {
            std::lock_guard lock(m_mutex);
            if (m_fitted.frames() == (m_arrivals.empty() ? 0 : m_arrivals.back().frames) && !m_fitted.isEmpty())
                return m_fitted;
            arrivals = m_arrivals;
        }
        SampleTimeline fitted = SampleTimeline::fit(arrivals, m_rate);
        std::lock_guard lock(m_mutex);
        m_fitted = fitted;
        return fitted;
    }
    qint64 wallUsAt(double seconds) const { return timeline().wallUsAt(seconds); }
    qint64 monoUsAt(double seconds) const { return timeline().monoUsAt(seconds); }

    // Waits until the samples the sink made at the wall-clock moment `wallUs`
    // are in the recording. A caller on the application's thread keeps its
    // events going meanwhile.
    bool waitUntilMade(qint64 wallUs, int timeoutMs = 15000) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const SampleTimeline t = timeline();
            if (!t.isEmpty() && t.wallUsAt(double(t.frames() - 1) / m_rate) >= wallUs)
                return true;
            if (std::chrono::steady_clock::now() > until)
                return false;
            {
                std::unique_lock lock(m_mutex);
                if (m_ended)
                    return false;
                m_changed.wait_for(lock, std::chrono::milliseconds(20));
            }
            if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
                QCoreApplication::processEvents();
        }
    }

    // All reads so far, for a measurement that looks at them itself.
    std::vector<MonitorArrival> arrivals() const
    {
        std::lock_guard lock(m_mutex);
        return m_arrivals;
    }

private:
    void run()
    {
        m_readerRaised = RaiseMeasuring();
        const int fd = m_parec.fd();
        char buf[256];
        qint64 bytes = 0;
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            const qint64 mono = ClockUs(CLOCK_MONOTONIC);
            const qint64 wall = ClockUs(CLOCK_REALTIME);
            bytes += n;
            {
                std::lock_guard lock(m_mutex);
                m_raw.append(buf, n);
                if (m_arrivals.empty() || m_arrivals.back().frames < bytes / 4)
                    m_arrivals.push_back({bytes / 4, wall, mono});
            }
            m_changed.notify_all();
        }
        std::lock_guard lock(m_mutex);
        m_ended = true;
        m_changed.notify_all();
    }

    // The default sample rate `pactl info` reports; 44.1 kHz when it says none.
    static int serverRate(const QString &server)
    {
        QStringList args;
        if (!server.isEmpty())
            args << QStringLiteral("-s") << server;
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), args << QStringLiteral("info"));
        if (pactl.waitForFinished(10000))
            for (const QByteArray &line : pactl.readAllStandardOutput().split('\n'))
                if (line.startsWith("Default Sample Spec") && line.endsWith("Hz"))
                    if (const int rate = line.mid(line.lastIndexOf(' ') + 1).chopped(2).toInt(); rate > 0)
                        return rate;
        return 44100;
    }

    int m_rate;
    int m_latencyMs;
    PipedChild m_parec;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    QByteArray m_raw;
    std::vector<MonitorArrival> m_arrivals;
    mutable SampleTimeline m_fitted;
    bool m_ended = false;
    bool m_raised = false;
    std::atomic<bool> m_readerRaised{false};
};
