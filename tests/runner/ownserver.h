#pragma once
// A sound server of the test's own, for the tests of a server that restarts
// or starts after the runner.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

// A sound server of the test's own, with a null sink named "rs", started and
// stopped at will under a given default sample format, on a socket that
// stays the same, as a desktop's server restarts.
class OwnServer
{
public:
    explicit OwnServer() { m_socket = m_dir.filePath(QStringLiteral("native")); }
    ~OwnServer() { stop(); }

    QString address() const { return QStringLiteral("unix:") + m_socket; }

    bool start(const QString &format, int rate)
    {
        const QString conf = m_dir.filePath(QStringLiteral("daemon.conf"));
        QFile f(conf);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(QStringLiteral("default-sample-format = %1\ndefault-sample-rate = %2\n").arg(format).arg(rate).toUtf8());
        f.close();
        QDir(m_dir.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_CONFIG"), conf);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.remove(QStringLiteral("PULSE_SERVER"));
        m_proc.setProcessEnvironment(env);
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start(QStringLiteral("pulseaudio"),
                     {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"),
                      QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                      QStringLiteral("--log-level=error"),
                      QStringLiteral("-L"), QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + m_socket,
                      QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=rs")});
        if (!m_proc.waitForStarted(5000))
            return false;
        // Ready once its socket answers.
        for (int i = 0; i < 100; ++i) {
            QProcess info;
            info.start(QStringLiteral("pactl"), {QStringLiteral("-s"), address(), QStringLiteral("info")});
            if (info.waitForFinished(2000) && info.exitCode() == 0)
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    void stop()
    {
        if (m_proc.state() == QProcess::NotRunning)
            return;
        m_proc.kill();   // as a crash would: no goodbye to the clients
        m_proc.waitForFinished(5000);
    }

private:
    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_proc;
};

// Points the sound server's clients at the test's own server while the
// returned guard lives.
inline auto UseServer(const OwnServer &server)
{
    const QByteArray oldServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", server.address().toUtf8());
    return qScopeGuard([oldServer] {
        if (oldServer.isEmpty())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", oldServer);
    });
}
