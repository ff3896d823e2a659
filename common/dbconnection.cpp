#include "dbconnection.h"
#include "timetext.h"

#include <sqlcipher/sqlite3.h>

#include <QDate>
#include <QFileInfo>

#include <limits>

namespace {

const char kProvider[] = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=";
const char kPersist[] = ";Persist Security Info=False";
const char kPassword[] = ";Jet OLEDB:Database Password=";

// Text columns compare without regard to case: a name typed in other letter
// case finds the same row. That must hold for Indonesian and other non-ASCII
// names too, so the fold is Unicode's and not SQLite's ASCII-only NOCASE.
int unicodeNoCase(void *, int len1, const void *s1, int len2, const void *s2)
{
    const QString a = QString::fromUtf8(static_cast<const char *>(s1), len1);
    const QString b = QString::fromUtf8(static_cast<const char *>(s2), len2);
    return QString::compare(a, b, Qt::CaseInsensitive);
}

// Dates are stored as "yyyy-MM-dd HH:mm:ss" text. The runner filters today's
// rings by day, month and year on every tick, so the parts are read straight
// from the bytes rather than through a date parser.
bool dateParts(sqlite3_value *v, int &year, int &month, int &day)
{
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return false;
    const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(v));
    if (!t || sqlite3_value_bytes(v) < 10)
        return false;
    auto digits = [t](int from, int count, int &out) {
        out = 0;
        for (int i = from; i < from + count; ++i) {
            if (t[i] < '0' || t[i] > '9')
                return false;
            out = out * 10 + (t[i] - '0');
        }
        return true;
    };
    return digits(0, 4, year) && t[4] == '-' && digits(5, 2, month) && t[7] == '-' && digits(8, 2, day)
        && QDate::isValid(year, month, day);
}

template <int Part>
void datePart(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    int parts[3];
    if (!dateParts(argv[0], parts[0], parts[1], parts[2]))
        sqlite3_result_null(ctx);
    else
        sqlite3_result_int(ctx, parts[Part]);
}

// Seconds since midnight of a ring-time text, read with the same parser as the
// runner, so the stored query can order a day's rings by time of day whatever
// the texts look like ("7:05" before "10:00").
void timeSeconds(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto *txt = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    if (!txt) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto t = TryParseTime(QString::fromUtf8(txt));
    if (!t)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_double(ctx, t->msecsSinceStartOfDay() / 1000.0);
}

void registerDialect(sqlite3 *db)
{
    sqlite3_create_collation(db, "VNOCASE", SQLITE_UTF8, nullptr, unicodeNoCase);
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db, "day", 1, flags, nullptr, datePart<2>, nullptr, nullptr);
    sqlite3_create_function(db, "month", 1, flags, nullptr, datePart<1>, nullptr, nullptr);
    sqlite3_create_function(db, "year", 1, flags, nullptr, datePart<0>, nullptr, nullptr);
    sqlite3_create_function(db, "timesecs", 1, flags, nullptr, timeSeconds, nullptr, nullptr);
}

} // namespace

QString BuildConnectionString(const QString &databasePath)
{
    return QString::fromLatin1(kProvider) + databasePath + QString::fromLatin1(kPersist)
        + QString::fromLatin1(kPassword) + DatabasePassword();
}

ConnectionParts ParseConnectionString(const QString &cs)
{
    // The path is put in unquoted, so it may hold ';' itself: take what lies
    // between "Data Source=" and the last known property after it.
    ConnectionParts parts;
    const QString ds = QStringLiteral("Data Source=");
    const qsizetype start = cs.indexOf(ds, 0, Qt::CaseInsensitive);
    if (start < 0)
        return parts;
    const qsizetype from = start + ds.size();
    const qsizetype pw = cs.lastIndexOf(QString::fromLatin1(kPassword), -1, Qt::CaseInsensitive);
    qsizetype end = cs.size();
    if (pw >= from) {
        parts.password = cs.mid(pw + qsizetype(qstrlen(kPassword)));
        end = pw;
    }
    const qsizetype persist = cs.lastIndexOf(QStringLiteral(";Persist Security Info="), end, Qt::CaseInsensitive);
    if (persist >= from)
        end = persist;
    parts.dataSource = cs.mid(from, end - from);
    return parts;
}

QString DatabasePassword()
{
    const QByteArray env = qgetenv("VELMOR_DB_PASSWORD");
    if (!env.isEmpty())
        return QString::fromUtf8(env);
    return QStringLiteral("tarviselo8067");
}

QString SqliteErrorText(sqlite3 *db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("Database is not open");
}

Connection::Connection(QObject *parent) : QObject(parent) {}

Connection::~Connection() { close(); }

void Connection::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void Connection::open()
{
    close();
    const ConnectionParts parts = ParseConnectionString(m_connectionString);
    openFile(parts.dataSource, parts.password, false);
}

void Connection::create(const QString &path, const QString &password)
{
    close();
    if (QFileInfo::exists(path))
        throw DbError(QStringLiteral("File already exists: '%1'").arg(path));
    openFile(path, password, true);
    m_connectionString = BuildConnectionString(path);
}

void Connection::openFile(const QString &path, const QString &password, bool createNew)
{
    if (path.trimmed().isEmpty())
        throw DbError(QStringLiteral("No database file is named in the connection"));
    // Never create a file by accident: a missing database is a failure.
    if (!createNew && !QFileInfo(path).isFile())
        throw DbError(QStringLiteral("Could not find file '%1'").arg(path));
    // The engine takes an empty file for a new, empty database; that is a
    // failed copy or a stray file, never the delivered database.
    if (!createNew && QFileInfo(path).size() == 0)
        throw DbError(QStringLiteral("Not a valid password or not a database file: '%1'").arg(path));

    sqlite3 *db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (createNew ? SQLITE_OPEN_CREATE : 0);
    const QByteArray file = path.toUtf8();
    int rc = sqlite3_open_v2(file.constData(), &db, flags, nullptr);
    auto fail = [&](const QString &why) {
        const QString text = why.isEmpty() ? SqliteErrorText(db) : why;
        const bool busy = (sqlite3_errcode(db) & 0xff) == SQLITE_BUSY;
        sqlite3_close_v2(db);
        // Another program holding the file for a while is no fault of the
        // file: a caller that can wait tells the two apart.
        if (busy && why.isEmpty())
            throw DbBusyError(text);
        throw DbError(text);
    };
    if (rc != SQLITE_OK)
        fail({});
    sqlite3_busy_timeout(db, m_busyMs);
    const QByteArray key = password.toUtf8();
    if (key.size() > std::numeric_limits<int>::max() || sqlite3_key(db, key.constData(), int(key.size())) != SQLITE_OK)
        fail({});
    // The key is only checked when the first page is read: a wrong password,
    // a plain SQLite file or a file of another kind all fail here.
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc == SQLITE_NOTADB)
        fail(QStringLiteral("Not a valid password or not a database file: '%1'").arg(path));
    if (rc != SQLITE_OK)
        fail({});
    // The file may sit on a network share and is opened by both programs at
    // once: a rollback journal (no WAL), normal locking, and a busy wait short
    // enough that the runner's tick never stalls for long.
    const char *setup = "PRAGMA journal_mode=DELETE; PRAGMA locking_mode=NORMAL;";
    if (sqlite3_exec(db, setup, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail({});
    registerDialect(db);
    m_db = db;
}

void Connection::setBusyTimeout(int ms)
{
    m_busyMs = ms;
    if (m_db)
        sqlite3_busy_timeout(m_db, ms);
}

sqlite3 *Connection::handle()
{
    if (!m_db)
        open();
    return m_db;
}

int Connection::changes()
{
    return sqlite3_changes(handle());
}

void Connection::exec(const QString &sql)
{
    sqlite3 *db = handle();
    char *err = nullptr;
    if (const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err); rc != SQLITE_OK) {
        const QString text = err ? QString::fromUtf8(err) : SqliteErrorText(db);
        sqlite3_free(err);
        if ((rc & 0xff) == SQLITE_BUSY)
            throw DbBusyError(text);
        throw DbError(text);
    }
}

WriteTransaction::WriteTransaction(Connection &conn) : m_conn(conn)
{
    m_conn.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

WriteTransaction::~WriteTransaction()
{
    if (!m_done && m_conn.isOpen())
        sqlite3_exec(m_conn.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void WriteTransaction::commit()
{
    m_conn.exec(QStringLiteral("COMMIT"));
    m_done = true;
}
