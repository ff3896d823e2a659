#pragma once
// Sound servers of the test's own, for the tests of a server that restarts
// or starts after the runner, or that run one case on each kind of server.
//
// Each has a null sink named "rs", set as its default, and is started and
// stopped at will under a given default sample format and rate, on a socket
// that stays the same, as a desktop's server restarts. Stopping kills it as
// a crash would: its clients get no goodbye. Whatever it started ends with
// the object, and with the test process however that ends (a test killed by
// its time limit included): a server left behind would hold on to sockets
// and CPU under the next tests.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMetaType>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <unistd.h>

// A sound server of the test's own, whatever its kind.
class OwnSoundServer
{
public:
    virtual ~OwnSoundServer() = default;
    // Starts it with this default sample format (PulseAudio's names:
    // "s16le", "float32le") and rate; ready once its socket answers and "rs"
    // is the default sink.
    virtual bool start(const QString &format, int rate) = 0;
    virtual void stop() = 0;
    // For PULSE_SERVER or a client's -s.
    virtual QString address() const = 0;
};

// Whether `pactl` gets an answer from the server at `address` to `args`;
// `out` gets what it said.
inline bool Pactl(const QString &address, const QStringList &args, QString *out = nullptr)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), QStringList{QStringLiteral("-s"), address} + args);
    if (!pactl.waitForFinished(5000) || pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0)
        return false;
    if (out)
        *out = QString::fromLocal8Bit(pactl.readAllStandardOutput());
    return true;
}

// Suspends the sink of the server at `address`, or resumes it. On
// PulseAudio a suspended sink makes no sound and its monitor delivers nothing
// until it resumes. PipeWire (0.3.65) suspends no sink that is in use: its
// monitor goes on delivering, silence, and the streams that play into it are
// silent from then on, new ones too, until none is left.
inline bool SuspendSink(const QString &address, const QString &sink, bool suspended)
{
    return Pactl(address,
                 {QStringLiteral("suspend-sink"), sink, suspended ? QStringLiteral("1") : QStringLiteral("0")});
}

// PulseAudio, with the null sink loaded at its start.
class OwnServer : public OwnSoundServer
{
public:
    explicit OwnServer() { m_socket = m_dir.filePath(QStringLiteral("native")); }
    ~OwnServer() override { stop(); }

    QString address() const override { return QStringLiteral("unix:") + m_socket; }

    bool start(const QString &format, int rate) override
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
        // One process: it goes with the test that started it.
        m_proc.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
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
            if (Pactl(address(), {QStringLiteral("info")}))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    void stop() override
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

// PipeWire as a desktop runs it: pipewire, its session manager (wireplumber,
// which keeps the default sink and needs a session bus) and pipewire-pulse
// for PulseAudio's clients, in one D-Bus session of their own and one
// process group, with a runtime folder and a home of their own so that
// neither the machine's servers nor a user's settings come into it. The
// graph runs at the given rate, so that nothing is resampled on its way to
// a recorder at that rate.
class OwnPipeWire : public OwnSoundServer
{
public:
    OwnPipeWire()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ~OwnPipeWire() override { stop(); }

    QString address() const override
    {
        return QStringLiteral("unix:") + runtime() + QStringLiteral("/pulse/native");
    }

    bool start(const QString &format, int rate) override
    {
        stop();
        if (!configure(format, rate))
            return false;
        // What a killed server left: pipewire would find its old socket and
        // the wait below would not wait for the new one.
        for (const char *stale : {"pipewire-0", "pipewire-0-manager"})
            QFile::remove(runtime() + QLatin1Char('/') + QLatin1String(stale));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"PULSE_SERVER", "PULSE_RUNTIME_PATH", "PIPEWIRE_REMOTE", "DBUS_SESSION_BUS_ADDRESS",
                                 "DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        env.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), runtime());
        m_proc.setProcessEnvironment(env);
        // Its chatter goes to a log, shown when it does not come up.
        m_proc.setStandardOutputFile(log(), QIODevice::Append);
        m_proc.setStandardErrorFile(log(), QIODevice::Append);
        // A session and process group of its own, which stop() kills whole.
        m_proc.setChildProcessModifier([] { ::setsid(); });
        // The others connect to pipewire once its socket is there. The first
        // job waits on standard input, a pipe only this test process
        // writes: when the test ends, however it ends, the pipe closes and
        // the job kills the group.
        const QString script = QStringLiteral(
            "exec 3<&0\n"
            "{ cat <&3 >/dev/null; kill -KILL 0; } &\n"
            "pipewire 3<&- & pw=$!\n"
            "until [ -S \"$PIPEWIRE_RUNTIME_DIR/pipewire-0\" ]; do kill -0 $pw || exit 1; sleep 0.02; done\n"
            "wireplumber 3<&- &\n"
            "pipewire-pulse 3<&- &\n"
            "wait $pw\n");
        m_proc.start(QStringLiteral("dbus-run-session"),
                     {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script});
        if (!m_proc.waitForStarted(5000))
            return false;
        m_group = pid_t(m_proc.processId());
        if (!ready()) {
            QFile f(log());
            qWarning("PipeWire did not come up: %s", f.open(QIODevice::ReadOnly) ? f.readAll().constData() : "no log");
            stop();
            return false;
        }
        return true;
    }

    void stop() override
    {
        if (m_group <= 0)
            return;
        ::kill(-m_group, SIGKILL);   // as a crash would, all of it at once
        m_proc.waitForFinished(5000);
        // The rest of the group is reaped by init, when it gets to it; their
        // sockets are let go once they have ended.
        for (int i = 0; i < 500 && running(m_group); ++i)
            QThread::msleep(10);
        m_group = -1;
    }

private:
    QString runtime() const { return m_dir.filePath(QStringLiteral("run")); }
    QString log() const { return m_dir.filePath(QStringLiteral("server.log")); }

    // Whether a process of the group has not ended yet (is not a zombie).
    static bool running(pid_t group)
    {
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &e : entries) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(e));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // pid (comm) state ppid pgrp ...: comm may hold anything but ')'.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 2 && fields[2].toInt() == group && fields[0] != "Z")
                return true;
        }
        return false;
    }
    static bool write(const QString &path, const QString &text)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) == text.toUtf8().size();
    }

    // The graph's rate and pipewire-pulse's default format, in the home
    // they read their settings from.
    bool configure(const QString &format, int rate)
    {
        static const QMap<QString, QString> formats = {{QStringLiteral("s16le"), QStringLiteral("S16")},
                                                       {QStringLiteral("s24le"), QStringLiteral("S24")},
                                                       {QStringLiteral("s32le"), QStringLiteral("S32")},
                                                       {QStringLiteral("float32le"), QStringLiteral("F32")}};
        if (!formats.contains(format))
            return false;
        const QString config = m_dir.filePath(QStringLiteral(".config/pipewire/"));
        return write(config + QStringLiteral("pipewire.conf.d/clock.conf"),
                     QStringLiteral("context.properties = {\n  default.clock.rate = %1\n"
                                    "  default.clock.allowed-rates = [ %1 ]\n}\n").arg(rate))
            && write(config + QStringLiteral("pipewire-pulse.conf.d/format.conf"),
                     QStringLiteral("pulse.properties = {\n  pulse.default.format = %1\n}\n")
                         .arg(formats.value(format)));
    }

    // Waits until pipewire-pulse answers, loads the null sink and makes it
    // the default; wireplumber takes the default once it is up.
    bool ready()
    {
        QElapsedTimer waited;
        waited.start();
        bool loaded = false;
        while (waited.elapsed() < 30000 && m_proc.state() == QProcess::Running) {
            QString info;
            if (Pactl(address(), {QStringLiteral("info")}, &info)) {
                if (info.contains(QStringLiteral("Default Sink: rs\n")))
                    return true;
                if (!loaded)
                    loaded = Pactl(address(), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                               QStringLiteral("sink_name=rs")});
                if (loaded)
                    Pactl(address(), {QStringLiteral("set-default-sink"), QStringLiteral("rs")});
            }
            QTest::qWait(50);
        }
        return false;
    }

    QTemporaryDir m_dir;
    QProcess m_proc;
    pid_t m_group = -1;
};

// The kinds of server a case can run on, as rows "pulseaudio" and
// "pipewire" of a data-driven test.
enum class ServerKind { PulseAudio, PipeWire };
Q_DECLARE_METATYPE(ServerKind)

inline const char *ServerName(ServerKind kind)
{
    return kind == ServerKind::PulseAudio ? "pulseaudio" : "pipewire";
}

inline std::unique_ptr<OwnSoundServer> MakeOwnServer(ServerKind kind)
{
    if (kind == ServerKind::PulseAudio)
        return std::make_unique<OwnServer>();
    return std::make_unique<OwnPipeWire>();
}

// Starts a server of a kind at its own usual format: PipeWire runs its graph
// in float at 48 kHz, PulseAudio in 16 bits at 44.1 kHz.
inline bool StartAtUsualFormat(OwnSoundServer &server, ServerKind kind)
{
    return kind == ServerKind::PulseAudio ? server.start(QStringLiteral("s16le"), 44100)
                                          : server.start(QStringLiteral("float32le"), 48000);
}

// A column "kind" with a row for each kind of server.
inline void ServerRows()
{
    QTest::addColumn<ServerKind>("kind");
    for (ServerKind kind : {ServerKind::PulseAudio, ServerKind::PipeWire})
        QTest::newRow(ServerName(kind)) << kind;
}

// The programs a kind of server needs that are not installed.
inline QStringList MissingPrograms(ServerKind kind)
{
    const QStringList needed = kind == ServerKind::PulseAudio
        ? QStringList{QStringLiteral("pulseaudio"), QStringLiteral("pactl")}
        : QStringList{QStringLiteral("pipewire"), QStringLiteral("wireplumber"), QStringLiteral("pipewire-pulse"),
                      QStringLiteral("dbus-run-session"), QStringLiteral("pactl")};
    QStringList missing;
    for (const QString &program : needed)
        if (QStandardPaths::findExecutable(program).isEmpty())
            missing << program;
    return missing;
}

// Skips a case on a kind of server that is not installed, but fails under
// CI, which installs both (scripts/setup.sh).
#define REQUIRE_SERVER_KIND(kind)                                                                                \
    do {                                                                                                         \
        if (const QStringList missing = MissingPrograms(kind); !missing.isEmpty()) {                             \
            const QString why = QStringLiteral("%1 is not installed (%2)")                                        \
                                    .arg(QLatin1String(ServerName(kind)), missing.join(QStringLiteral(", ")));   \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                                             \
                QFAIL(qPrintable(why + QStringLiteral("; scripts/setup.sh installs it")));                        \
            QSKIP(qPrintable(why));                                                                              \
        }                                                                                                        \
    } while (0)

// Points the sound server's clients at the test's own server while the
// returned guard lives.
inline auto UseServer(const OwnSoundServer &server)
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
