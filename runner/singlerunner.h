#pragma once
#include <QObject>
#include <QString>
#include <chrono>

class QLocalServer;
class QLocalSocket;

// One bell runner per database file. Two runners on one file would ring
// every bell twice and read a list that the other rebuilt under them, so a
// runner started while another runs on the same file asks that one to end
// and takes its place: starting the runner again means "ring the active
// category now".
//
// The claim is an flock() on a file in the user's private runtime folder,
// named after the database's canonical path: the kernel drops it with the
// process, so a runner that crashed or was killed never blocks the next
// start. The holder listens on a local socket beside it, through which a
// later runner of the same user asks it to end.
class SingleRunner : public QObject
{
    Q_OBJECT
public:
    explicit SingleRunner(const QString &databasePath, QObject *parent = nullptr);
    ~SingleRunner() override;

    // Ends the runner that holds the database, if any, and claims it; blocks
    // until then (no event loop needed). False when the holder did not end
    // within `patience`: this runner must not run. errorText() says what
    // went wrong, also when the runner may still run without the claim.
    bool takeOver(std::chrono::milliseconds patience = std::chrono::seconds(30));
    const QString &errorText() const { return m_error; }
    bool holds() const { return m_fd >= 0; }

    const QString &lockPath() const { return m_lockPath; }
    const QString &socketPath() const { return m_socketPath; }

    // What a later runner sends to the holder.
    static const QByteArray kEndRequest;
    // How long a holder that took the request may take to end before it
    // counts as stuck.
    static constexpr std::chrono::milliseconds kEndWait{10000};

signals:
    // A later runner of the same user asked this one to end.
    void endRequested();

private:
    enum class Claim { Taken, Held, Failed };
    Claim claim();
    void listen();
    void askHolderToEnd();
    void acceptRequests();
    void readRequest(QLocalSocket *socket);

    QString m_databasePath;
    QString m_lockPath;
    QString m_socketPath;
    QString m_error;
    int m_fd = -1;
    QLocalServer *m_server = nullptr;
    bool m_ending = false;
};
