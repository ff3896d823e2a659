/*
 * Implements Query, a cursor that reads a whole SQLite result into memory through a Connection's
 * handle and serves it row by row. A small Statement wrapper prepares, steps and finalizes each
 * statement, turning engine failures into DbBusyError or DbError, while BindValues and ColumnValue
 * convert between QVariant and engine values. open or openRows fills the row, rowid and column
 * vectors and sets the state to Browse; append or edit moves to Insert or Edit, and post writes
 * the one pending row back by its rowid before returning to Browse. Movement calls post a pending
 * row first, and the signals reset, rowChanged, currentChanged and stateChanged tell views which
 * part changed.
 */
#include "dbquery.h"

#include <sqlcipher/sqlite3.h>

#include <QRegularExpression>

namespace {

const QString kClosed = QStringLiteral("Cannot perform this operation on a closed dataset");
const QString kEmpty = QStringLiteral("Cannot perform this operation on an empty dataset");
const QString kNotEditing = QStringLiteral("Dataset not in edit or insert mode");
const QString kReadOnly = QStringLiteral("Cannot modify a read-only dataset");
const QString kRowLost = QStringLiteral(
    "Row cannot be located for updating. Some values may have been changed since it was last read");

// Owns one prepared statement for the length of a scope; the destructor finalizes it even when a
// step or bind throws.
class Statement
{
public:
    Statement(sqlite3 *db, const QString &sql) : m_db(db)
    {
        // The text ends with its NUL, so its length need not be passed.
        const QByteArray text = sql.toUtf8();
        if (const int rc = sqlite3_prepare_v2(db, text.constData(), -1, &m_stmt, nullptr); rc != SQLITE_OK)
            fail(rc);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    sqlite3_stmt *get() const { return m_stmt; }
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        fail(rc);
    }

private:
    // The low byte of an extended result code is its primary code, so every busy variant becomes
    // DbBusyError and can be told apart from other failures.
    [[noreturn]] void fail(int rc) const
    {
        if ((rc & 0xff) == SQLITE_BUSY)
            throw DbBusyError(SqliteErrorText(m_db));
        throw DbError(SqliteErrorText(m_db));
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// Parameters are 1-based in the engine, so list item i goes to index i+1. The count must match
// exactly: "where a=? and b=?" given one value throws "The statement takes 2 values, 1 given".
void BindValues(sqlite3 *db, sqlite3_stmt *stmt, const QVariantList &params)
{
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != params.size())
        throw DbError(QStringLiteral("The statement takes %1 values, %2 given").arg(expected).arg(params.size()));
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &v = params.at(i);
        int rc = SQLITE_OK;
        const int idx = i + 1;
        // A null or invalid QVariant binds SQL NULL whatever its type.
        if (v.isNull() || !v.isValid()) {
            rc = sqlite3_bind_null(stmt, idx);
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool:
                rc = sqlite3_bind_int(stmt, idx, v.toBool() ? 1 : 0);
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Long:
            case QMetaType::Short:
                rc = sqlite3_bind_int64(stmt, idx, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(stmt, idx, v.toDouble());
                break;
            // SQLITE_TRANSIENT makes the engine copy the bytes, which is needed because b and the
            // converted texts below are temporaries gone before the statement steps.
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob64(stmt, idx, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QDateTime:
                rc = sqlite3_bind_text(stmt, idx,
                                       v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8().constData(),
                                       -1, SQLITE_TRANSIENT);
                break;
            // A date is stored as text with a midnight time, in the same layout as a date-time
            // value.
            case QMetaType::QDate:
                rc = sqlite3_bind_text(stmt, idx,
                                       v.toDate().toString(QStringLiteral("yyyy-MM-dd 00:00:00")).toUtf8().constData(),
                                       -1, SQLITE_TRANSIENT);
                break;
            default: {
                const QByteArray t = v.toString().toUtf8();
                rc = sqlite3_bind_text64(stmt, idx, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            }
            }
        }
        if (rc != SQLITE_OK)
            throw DbError(SqliteErrorText(db));
    }
}

// Integers always come back as qlonglong and NULL as an invalid QVariant; the text length is
// passed so that embedded NULs are kept.
QVariant ColumnValue(sqlite3_stmt *stmt, int col)
{
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt, col)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, col));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, col)),
                                          sqlite3_column_bytes(stmt, col)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, col)),
                                   sqlite3_column_bytes(stmt, col)));
    default:
        return QVariant();
    }
}

} // namespace

Query::Query(Connection *conn, QObject *parent) : QObject(parent), m_conn(conn) {}

void Query::setSql(const QString &sql, const QVariantList &params)
{
    m_sql = sql;
    m_params = params;
}

void Query::close()
{
    // Only an open query announces reset and Inactive, so closing a closed one emits nothing.
    // Text, parameters and derived fields stay for the next open.
    const bool wasActive = m_state != Inactive;
    m_rows.clear();
    m_rowids.clear();
    m_columns.clear();
    m_backup.clear();
    m_table.clear();
    m_current = -1;
    m_eof = true;
    if (wasActive) {
        emit reset();
        setState(Inactive);
    }
}

void Query::open()
{
    close();
    sqlite3 *db = ConnectionOf(*this).handle();

    // "select * from <table> ..." on a real table can post its rows back; the
    // rowid is fetched as a hidden first column for that.
    static const QRegularExpression plain(
        QStringLiteral("^\\s*select\\s+\\*\\s+from\\s+([A-Za-z_][A-Za-z0-9_]*)(\\s.*)?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString table;
    QString text = m_sql;
    const auto m = plain.match(m_sql);
    // The probe only accepts a real table (not a view) and returns its name as the schema spells
    // it. For "SELECT * FROM siswa where kode=?" the text becomes "select rowid, * from siswa
    // where kode=?", with group 2 carrying its leading blank.
    if (m.hasMatch()) {
        Statement probe(db, QStringLiteral("select name from sqlite_master where type='table' and name=? collate nocase"));
        BindValues(db, probe.get(), {m.captured(1)});
        if (probe.step()) {
            table = ColumnValue(probe.get(), 0).toString();
            text = QStringLiteral("select rowid, * from ") + m.captured(1) + m.captured(2);
        }
    }

    Statement st(db, text);
    BindValues(db, st.get(), m_params);
    // With a writable table, column 0 is the rowid and is skipped in names and values; otherwise
    // every rowid is stored as 0.
    const int first = table.isEmpty() ? 0 : 1;
    const int ncol = sqlite3_column_count(st.get());
    QStringList columns;
    for (int c = first; c < ncol; ++c)
        columns << QString::fromUtf8(sqlite3_column_name(st.get(), c));
    QVector<QVector<QVariant>> rows;
    QVector<qint64> rowids;
    while (st.step()) {
        QVector<QVariant> row;
        row.reserve(ncol - first);
        for (int c = first; c < ncol; ++c)
            row << ColumnValue(st.get(), c);
        rows << row;
        rowids << (first ? sqlite3_column_int64(st.get(), 0) : 0);
    }
    show(table, columns, std::move(rows), std::move(rowids));
}

void Query::openRows(const QStringList &columns, QVector<QVector<QVariant>> rows)
{
    close();
    QVector<qint64> rowids(rows.size(), 0);
    show(QString(), columns, std::move(rows), std::move(rowids));
}

void Query::show(const QString &table, const QStringList &columns, QVector<QVector<QVariant>> rows,
                 QVector<qint64> rowids)
{
    m_table = table;
    m_columns = columns;
    m_rows = std::move(rows);
    m_rowids = std::move(rowids);
    // The first row becomes current, or -1 on an empty result, and currentChanged is sent even
    // when it is -1.
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_eof = m_rows.isEmpty();
    emit reset();
    setState(Browse);
    emit currentChanged(m_current);
}

void Query::execSql()
{
    close();
    sqlite3 *db = ConnectionOf(*this).handle();
    Statement st(db, m_sql);
    BindValues(db, st.get(), m_params);
    // Rows the statement returns are stepped through and thrown away; the query stays closed.
    while (st.step()) {
    }
}

int Query::recordCount() const
{
    // A pending insert is always the last row, so it is taken off the count.
    return int(m_rows.size()) - (m_state == Insert ? 1 : 0);
}

int Query::recNo(int row) const
{
    if (row < 0 || row >= m_rows.size() || isPendingInsert(row))
        return -1;
    return row + 1;
}

// A pending row is posted before moving; if the post throws, the cursor stays where it was.
void Query::first()
{
    requireActive();
    if (isEditing())
        post();
    setCurrent(m_rows.isEmpty() ? -1 : 0);
    m_eof = m_rows.isEmpty();
}

void Query::next()
{
    requireActive();
    if (isEditing())
        post();
    // At the last row next does not move; it only sets eof.
    if (m_current + 1 < m_rows.size())
        setCurrent(m_current + 1);
    else
        m_eof = true;
}

bool Query::setCurrentRow(int row)
{
    if (m_state != Browse || row < 0 || row >= m_rows.size())
        return false;
    setCurrent(row);
    return true;
}

void Query::setCurrent(int row)
{
    // eof is cleared on every non-empty move, and currentChanged is sent only when the row
    // actually changes.
    m_eof = m_rows.isEmpty();
    if (m_current == row)
        return;
    m_current = row;
    emit currentChanged(row);
}

int Query::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList Query::fieldNames() const
{
    QStringList names = m_columns;
    for (const auto &d : m_derived)
        names << d.name;
    return names;
}

bool Query::hasField(const QString &name) const
{
    if (columnIndex(name) >= 0)
        return true;
    for (const auto &d : m_derived)
        if (d.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QVariant Query::value(const QString &name) const
{
    requireActive();
    return valueAt(m_current, name);
}

QVariant Query::valueAt(int row, const QString &name) const
{
    // Derived fields are looked up before columns, so one named like a column shadows it. An
    // unknown name throws even for an out-of-range row, while a known name then gives a null
    // value.
    for (const auto &d : m_derived)
        if (d.name.compare(name, Qt::CaseInsensitive) == 0)
            return (row >= 0 && row < m_rows.size()) ? d.fn(*this, row) : QVariant();
    const int c = columnIndex(name);
    if (c < 0)
        throw DbError(QStringLiteral("Field '%1' not found").arg(name));
    if (row < 0 || row >= m_rows.size())
        return {};
    return m_rows.at(row).at(c);
}

bool Query::asBool(const QString &name) const
{
    const QVariant v = value(name);
    // Text counts as true only for "true" in any case or "1"; any other text is false, and numbers
    // are true when non-zero.
    if (v.typeId() == QMetaType::QString)
        return v.toString().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || v.toString() == QStringLiteral("1");
    return v.toLongLong() != 0;
}

void Query::setValue(const QString &name, const QVariant &v)
{
    requireEditing();
    const int c = columnIndex(name);
    if (c < 0)
        throw DbError(QStringLiteral("Field '%1' not found").arg(name));
    // Bool and Int are stored as qlonglong, the type ColumnValue gives integers, so an edited row
    // holds the same types as a read one.
    QVariant stored = v;
    if (v.typeId() == QMetaType::Bool)
        stored = QVariant(qlonglong(v.toBool() ? 1 : 0));
    else if (v.typeId() == QMetaType::Int)
        stored = QVariant(qlonglong(v.toInt()));
    m_rows[m_current][c] = stored;
    emit rowChanged(m_current);
}

void Query::append()
{
    requireActive();
    if (isEditing())
        post();
    // The new row is all nulls with rowid 0 and sits last; eof is set because it is past the
    // posted rows.
    m_rows.append(QVector<QVariant>(m_columns.size()));
    m_rowids.append(0);
    m_current = int(m_rows.size()) - 1;
    m_eof = true;
    emit reset();
    setState(Insert);
    emit currentChanged(m_current);
}

void Query::edit()
{
    requireActive();
    if (isEditing())
        return;
    // Editing an empty result starts a new row: the forms rely on Edit over
    // an empty table adding the first row.
    if (m_rows.isEmpty()) {
        append();
        return;
    }
    // The copy is what cancel restores and what post compares against to find changed columns.
    m_backup = m_rows.at(m_current);
    setState(Edit);
}

// Returns an empty row when no row has that rowid.
QVector<QVariant> Query::readRow(qint64 rowid)
{
    sqlite3 *db = m_conn->handle();
    Statement st(db, QStringLiteral("select * from ") + m_table + QStringLiteral(" where rowid=?"));
    BindValues(db, st.get(), {rowid});
    QVector<QVariant> row;
    if (st.step())
        for (int c = 0; c < sqlite3_column_count(st.get()); ++c)
            row << ColumnValue(st.get(), c);
    return row;
}

void Query::post()
{
    requireEditing();
    // Results over views, aggregates or openRows have no table and are refused here before
    // anything is written.
    if (m_table.isEmpty())
        throw DbError(kReadOnly);
    sqlite3 *db = m_conn->handle();
    QVector<QVariant> &row = m_rows[m_current];
    if (m_state == Insert) {
        QStringList cols;
        QStringList marks;
        QVariantList values;
        for (int c = 0; c < m_columns.size(); ++c) {
            // Null columns are left out so the table's defaults apply; with columns kode and nama
            // where nama is null the text is insert into siswa ("kode") values (?), and an
            // all-null row uses default values.
            if (row.at(c).isNull())
                continue;
            cols << QLatin1Char('"') + m_columns.at(c) + QLatin1Char('"');
            marks << QStringLiteral("?");
            values << row.at(c);
        }
        const QString sql = cols.isEmpty()
            ? QStringLiteral("insert into %1 default values").arg(m_table)
            : QStringLiteral("insert into %1 (%2) values (%3)").arg(m_table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        Statement st(db, sql);
        BindValues(db, st.get(), values);
        st.step();
        const qint64 rowid = sqlite3_last_insert_rowid(db);
        m_rowids[m_current] = rowid;
        // The row is read back so defaults and generated values show; it replaces the shown row
        // only when the column counts agree.
        const QVector<QVariant> stored = readRow(rowid);
        if (stored.size() == row.size())
            row = stored;
    } else {
        QStringList sets;
        QVariantList values;
        for (int c = 0; c < m_columns.size(); ++c) {
            // A column is skipped only when the value and its nullness both match the backup, so a
            // change to or from null is written even if == calls the values equal.
            if (row.at(c) == m_backup.value(c) && row.at(c).isNull() == m_backup.value(c).isNull())
                continue;
            sets << QLatin1Char('"') + m_columns.at(c) + QStringLiteral("\"=?");
            values << row.at(c);
        }
        if (!sets.isEmpty()) {
            values << m_rowids.at(m_current);
            Statement st(db, QStringLiteral("update %1 set %2 where rowid=?").arg(m_table, sets.join(QLatin1Char(','))));
            BindValues(db, st.get(), values);
            st.step();
            // Anything other than exactly one changed row throws; the state stays Edit, so the
            // user can cancel or retry.
            if (sqlite3_changes(db) != 1)
                throw DbError(kRowLost);
        }
    }
    // Reached when the insert or update succeeded, or when no column changed and no update ran.
    m_backup.clear();
    emit rowChanged(m_current);
    setState(Browse);
}

void Query::cancel()
{
    // The pending row is always last, so removing it and moving to the new last row restores the
    // view; in Browse cancel does nothing.
    if (m_state == Insert) {
        m_rows.removeLast();
        m_rowids.removeLast();
        m_current = m_rows.isEmpty() ? -1 : int(m_rows.size()) - 1;
        emit reset();
        setState(Browse);
        emit currentChanged(m_current);
    } else if (m_state == Edit) {
        m_rows[m_current] = m_backup;
        m_backup.clear();
        emit rowChanged(m_current);
        setState(Browse);
    }
}

void Query::remove()
{
    requireActive();
    // A row not yet posted is only dropped; nothing is deleted from the file.
    if (m_state == Insert) {
        cancel();
        return;
    }
    // An open edit is undone before deleting, so the backup is not left behind.
    if (m_state == Edit)
        cancel();
    if (m_rows.isEmpty())
        throw DbError(kEmpty);
    if (m_table.isEmpty())
        throw DbError(kReadOnly);
    sqlite3 *db = m_conn->handle();
    Statement st(db, QStringLiteral("delete from %1 where rowid=?").arg(m_table));
    BindValues(db, st.get(), {m_rowids.at(m_current)});
    st.step();
    if (sqlite3_changes(db) != 1)
        throw DbError(kRowLost);
    m_rows.removeAt(m_current);
    m_rowids.removeAt(m_current);
    // The current index now points at the next row; deleting the last row moves it back one, or to
    // -1 when none are left.
    if (m_current >= m_rows.size())
        m_current = int(m_rows.size()) - 1;
    m_eof = m_rows.isEmpty();
    emit reset();
    emit currentChanged(m_current);
}

void Query::addCalcField(const QString &name, CalcFn fn)
{
    m_derived.append({name, std::move(fn)});
}

void Query::addLookupField(const QString &name, const QString &keyField, Query *source,
                           const QString &sourceKey, const QString &sourceResult)
{
    // The capture is by value, source pointer included. The source rows are scanned in order and
    // the first row whose key equals this row's key supplies the result; a null key, a closed
    // source or no match gives null.
    addCalcField(name, [=](const Query &q, int row) -> QVariant {
        if (!source || !source->isActive())
            return {};
        const QVariant key = q.valueAt(row, keyField);
        if (key.isNull())
            return {};
        for (int r = 0; r < source->rowCount(); ++r)
            if (source->valueAt(r, sourceKey) == key)
                return source->valueAt(r, sourceResult);
        return {};
    });
}

void Query::requireActive() const
{
    if (m_state == Inactive)
        throw DbError(kClosed);
}

void Query::requireEditing() const
{
    requireActive();
    if (!isEditing())
        throw DbError(kNotEditing);
}

void Query::setState(State s)
{
    // Setting the same state again emits nothing.
    if (m_state == s)
        return;
    m_state = s;
    emit stateChanged(s);
}

Connection &ConnectionOf(const Query &q)
{
    if (!q.connection())
        throw DbError(QStringLiteral("Missing Connection or ConnectionString"));
    return *q.connection();
}

void OpenQuery(Query &q, const QString &sql, const QVariantList &params)
{
    q.close();
    q.setSql(sql, params);
    q.open();
}

void ExecQuery(Query &q, const QString &sql, const QVariantList &params)
{
    q.close();
    q.setSql(sql, params);
    q.execSql();
}

int NewKode(Query &keyQuery, const QString &table)
{
    // On an empty table max() is NULL, toInt gives 0 and the key is 1; with a largest key of 41 it
    // returns 42.
    OpenQuery(keyQuery, QStringLiteral("select max(kode) as genkode from ") + table);
    return keyQuery.value(QStringLiteral("genkode")).toInt() + 1;
}
