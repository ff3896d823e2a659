#pragma once
#include "apperror.h"
#include <QObject>
#include <QString>

struct sqlite3;

// Both programs reach the database file through this connection string,
// built as the Jet provider wanted it so that stored paths and the
// database-location window keep their shape.
QString BuildConnectionString(const QString &databasePath);

struct ConnectionParts
{
    QString dataSource;
    QString password;
};
ConnectionParts ParseConnectionString(const QString &connectionString);

// The database password: VELMOR_DB_PASSWORD when set, else the password the
// delivered file was made with.
QString DatabasePassword();

class Connection : public QObject
{
    Q_OBJECT
public:
    explicit Connection(QObject *parent = nullptr);
    ~Connection() override;

    void setConnectionString(const QString &cs) { m_connectionString = cs; }
    const QString &connectionString() const { return m_connectionString; }

    // Opens the file named by the connection string with its password as the
    // key. Throws DbError when the file is missing, is not a database of ours
    // or the password is wrong; the connection then stays closed.
    void open();
    void close();
    bool isOpen() const { return m_db != nullptr; }

    // The handle for a statement; a closed connection is opened again with
    // its current connection string first, and that may throw.
    sqlite3 *handle();

    // Creates a new, empty encrypted file (for the tool that makes the
    // delivered database and for test fixtures).
    void create(const QString &path, const QString &password);

    void exec(const QString &sql);
    // Rows the last statement changed.
    int changes();

    // How long a statement waits for another program's lock before it
    // fails with "database is locked"; kept short on the runner's tick.
    void setBusyTimeout(int ms);
    int busyTimeout() const { return m_busyMs; }
    static constexpr int kDefaultBusyMs = 3000;

private:
    void openFile(const QString &path, const QString &password, bool createNew);
    QString m_connectionString;
    sqlite3 *m_db = nullptr;
    int m_busyMs = kDefaultBusyMs;
};

// A short write transaction (BEGIN IMMEDIATE): a new key and the row that
// uses it are written under one lock, so two programs cannot store one key.
class WriteTransaction
{
public:
    explicit WriteTransaction(Connection &conn);
    ~WriteTransaction();
    void commit();
    WriteTransaction(const WriteTransaction &) = delete;
    WriteTransaction &operator=(const WriteTransaction &) = delete;

private:
    Connection &m_conn;
    bool m_done = false;
};

// Engine text of the last failure on a handle.
QString SqliteErrorText(sqlite3 *db);
