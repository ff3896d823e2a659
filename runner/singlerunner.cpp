#include "singlerunner.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <utility>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

const QByteArray SingleRunner::kEndRequest = QByteArrayLiteral("Sondrel end\n");

namespace {

// A request longer than this is not ours.
constexpr qint64 kMaxRequest = 64;

struct Peer
{
    pid_t pid;
    uid_t uid;
};

// Who is at the other end of a local socket, as the kernel saw it connect.
std::optional<Peer> PeerOf(qintptr fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (fd < 0 || getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return std::nullopt;
    return Peer{cred.pid, cred.uid};
}

bool SameUser(const std::optional<Peer> &peer)
{
    return peer && peer->uid == geteuid();
}

// The same file reached by another spelling or through a link gives the
// same name; `machine` keeps apart the claims of several machines in one
// folder.
QString ClaimName(const QString &databasePath, const QString &machine)
{
    const QFileInfo fi(databasePath);
    QString path = fi.canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(fi.absoluteFilePath());
    if (!machine.isEmpty())
        path = machine + QLatin1Char(':') + path;
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("sondrel-") + QString::fromLatin1(hash.left(16));
}

// A folder of this user's that nobody else can enter: the claim's files in
// it can be neither reached nor planted by another user.
bool IsPrivateFolder(const QString &path)
{
    struct stat st{};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

struct ClaimFolder
{
    QString path;
    QString note;      // why it is not the runtime folder, or empty
    bool perMachine = false;
};

// The user's runtime folder. Without XDG_RUNTIME_DIR Qt would fall back to a
// folder under /tmp, which anybody can create first; the runner takes the
// user's own /run/user/<uid> when it exists, else a private folder in the
// user's cache folder. That one may be on a share that several machines
// mount, so the machine's name goes into the claim's name there.
ClaimFolder FindClaimFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return {QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), {}};
    const QString run = QStringLiteral("/run/user/%1").arg(geteuid());
    if (IsPrivateFolder(run))
        return {run, QStringLiteral("XDG_RUNTIME_DIR is not set; Sondrel keeps its single-runner lock in %1").arg(run)};
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return {};
    const QString own = cache + QStringLiteral("/sondrel");
    QDir().mkpath(cache);
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    if (!IsPrivateFolder(own))
        return {};
    return {own, QStringLiteral("XDG_RUNTIME_DIR is not set; Sondrel keeps its single-runner lock in %1").arg(own), true};
}

} // namespace

SingleRunner::SingleRunner(const QString &databasePath, QObject *parent)
    : QObject(parent), m_databasePath(databasePath)
{
    const ClaimFolder folder = FindClaimFolder();
    if (!folder.note.isEmpty()) {
        // Said once per program, on its error output: it is about how the
        // desktop started the program, not about the bells.
        static bool said = false;
        if (!std::exchange(said, true))
            qWarning("%s", qPrintable(folder.note));
    }
    if (folder.path.isEmpty())
        return;
    const QString base = folder.path + QLatin1Char('/')
        + ClaimName(databasePath, folder.perMachine ? QSysInfo::machineHostName() : QString());
    m_lockPath = base + QStringLiteral(".lock");
    m_socketPath = base + QStringLiteral(".sock");
}

SingleRunner::~SingleRunner()
{
    // The socket goes first: the claim's next holder listens on the same
    // name, and must never lose it to this one's clean-up.
    if (m_server)
        m_server->close();
    if (m_fd >= 0)
        ::close(m_fd);
}

SingleRunner::Claim SingleRunner::claim()
{
    if (m_lockPath.isEmpty()) {
        m_error = QStringLiteral("Cannot make sure that only one Sondrel runs on \"%1\": the user has no "
                                 "runtime folder.")
                      .arg(QDir::toNativeSeparators(m_databasePath));
        return Claim::Failed;
    }
    // The file stays behind after the process: only the lock on it goes.
    // Removing it would let two runners lock two different files.
    const QByteArray name = QFile::encodeName(m_lockPath);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = QStringLiteral("Cannot open file \"%1\". %2")
                      .arg(QDir::toNativeSeparators(m_lockPath), QString::fromLocal8Bit(strerror(errno)));
        return Claim::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_fd = fd;
        return Claim::Taken;
    }
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK)
        return Claim::Held;
    m_error = QStringLiteral("Cannot lock file \"%1\". %2")
                  .arg(QDir::toNativeSeparators(m_lockPath), QString::fromLocal8Bit(strerror(err)));
    return Claim::Failed;
}

bool SingleRunner::takeOver(std::chrono::milliseconds patience)
{
    const QDeadlineTimer deadline(patience);
    for (;;) {
        switch (claim()) {
        case Claim::Taken:
            listen();
            return true;
        case Claim::Failed:
            // Without the claim this runner may ring alongside another, but
            // not ringing at all would be worse.
            return true;
        case Claim::Held:
            break;
        }
        askHolderToEnd();
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("Another Sondrel runs on \"%1\" and did not end.")
                          .arg(QDir::toNativeSeparators(m_databasePath));
            return false;
        }
        // The holder may not listen yet (it claimed a moment ago), or is
        // just ending: try again shortly.
        QThread::msleep(50);
    }
}

void SingleRunner::askHolderToEnd()
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(1000))
        return;
    const std::optional<Peer> peer = PeerOf(socket.socketDescriptor());
    if (!SameUser(peer))
        return;
    socket.write(kEndRequest);
    if (!socket.waitForBytesWritten(1000))
        return;
    // The holder keeps the connection until its process is gone.
    if (socket.waitForDisconnected(int(kEndWait.count())) || socket.state() == QLocalSocket::UnconnectedState)
        return;
    // Still there: its event loop is stuck (a runner that handles no events
    // rings no bells either). Ending it is the only way the bells go on. A
    // pid the kernel could not tell (another pid namespace gives 0) is never
    // signalled: 0 would mean this whole process group.
    if (peer->pid > 1 && peer->pid != getpid())
        ::kill(peer->pid, SIGKILL);
}

void SingleRunner::listen()
{
    // Whoever listened here before has ended or died with its claim; a
    // socket file that a killed runner left would make listening fail.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleRunner::acceptRequests);
    if (!m_server->listen(m_socketPath)) {
        // The claim holds all the same: a later runner cannot end this one
        // and says so, instead of ringing every bell a second time.
        m_error = QStringLiteral("Cannot listen on \"%1\". %2")
                      .arg(QDir::toNativeSeparators(m_socketPath), m_server->errorString());
    }
}

void SingleRunner::acceptRequests()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!SameUser(PeerOf(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        readRequest(socket);
    }
}

void SingleRunner::readRequest(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequest)
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(kMaxRequest + 1);
    if (line != kEndRequest) {
        socket->abort();
        return;
    }
    // The connection stays open: its end tells the asker that this process
    // is gone and the claim free.
    if (!m_ending) {
        m_ending = true;
        emit endRequested();
    }
}
