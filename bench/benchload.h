#pragma once
// The busy-machine load a benchmark runs beside its measurement, chosen on
// its command line: --busy is stress-ng --cpu <twice the cores> --hdd 2 --vm 2
// --vm-bytes 512M; --heavier twice that, --cpu <4 x cores> --hdd 4 --vm 4;
// neither, the machine as it is. The load runs from start(), which gives it
// three seconds to build up, until stop() or the object's end: stress-ng is
// asked to end, and killed when it lingers.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <thread>

class BenchLoad
{
public:
    enum Level { AsItIs, Busy, Heavier };

    // The level the arguments ask for; its options are taken out of them.
    static Level take(QStringList &args)
    {
        const bool heavier = args.removeAll(QStringLiteral("--heavier")) > 0;
        const bool busy = args.removeAll(QStringLiteral("--busy")) > 0;
        return heavier ? Heavier : busy ? Busy : AsItIs;
    }

    explicit BenchLoad(Level level) : m_level(level) {}
    ~BenchLoad() { stop(); }
    BenchLoad(const BenchLoad &) = delete;
    BenchLoad &operator=(const BenchLoad &) = delete;

    Level level() const { return m_level; }

    // False when the load was asked for and stress-ng did not start.
    bool start()
    {
        if (m_level == AsItIs)
            return true;
        const bool heavier = m_level == Heavier;
        const int cpus = (heavier ? 4 : 2) * int(std::thread::hardware_concurrency());
        const QString workers = heavier ? QStringLiteral("4") : QStringLiteral("2");
        m_stress.start(QStringLiteral("stress-ng"),
                       {QStringLiteral("--cpu"), QString::number(cpus), QStringLiteral("--hdd"), workers,
                        QStringLiteral("--vm"), workers, QStringLiteral("--vm-bytes"), QStringLiteral("512M"),
                        QStringLiteral("--quiet")});
        if (!m_stress.waitForStarted(5000))
            return false;
        QThread::sleep(3);   // the load builds up
        return true;
    }

    void stop()
    {
        if (m_stress.state() == QProcess::NotRunning)
            return;
        m_stress.terminate();
        if (!m_stress.waitForFinished(10000)) {
            m_stress.kill();
            m_stress.waitForFinished(5000);
        }
    }

    const char *describe() const
    {
        return m_level == Heavier ? "heavier (stress-ng --cpu 4x cores --hdd 4 --vm 4 --vm-bytes 512M)"
             : m_level == Busy    ? "busy (stress-ng --cpu 2x cores --hdd 2 --vm 2 --vm-bytes 512M)"
                                  : "as it is";
    }

    // The machine's load average over the last minute, as the kernel says.
    static QByteArray average()
    {
        QFile f(QStringLiteral("/proc/loadavg"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0) : QByteArray("?");
    }

private:
    Level m_level;
    QProcess m_stress;
};
