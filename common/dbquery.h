#pragma once
#include "apperror.h"
#include "dbconnection.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

// An in-memory result set (a static cursor): open reads the whole result.
// Rows of "select * from <table> ..." can be added, changed and deleted one at
// a time; each posted row is written back by its rowid and nothing else is
// touched. A result over a view or an aggregate can be appended to and edited
// in memory, but never posted.
class Query : public QObject
{
    Q_OBJECT
public:
    enum State { Inactive, Browse, Insert, Edit };
    Q_ENUM(State)

    explicit Query(Connection *conn, QObject *parent = nullptr);

    Connection *connection() const { return m_conn; }

    void setSql(const QString &sql, const QVariantList &params = {});
    const QString &sql() const { return m_sql; }

    void open();
    // Shows rows held in memory instead of reading the file: a result that,
    // like one over a view, can never be posted. The text is left as it was.
    void openRows(const QStringList &columns, QVector<QVector<QVariant>> rows);
    void close();      // a pending row is dropped, not posted
    void execSql();    // runs the text as a statement without rows; stays closed

    State state() const { return m_state; }
    bool isActive() const { return m_state != Inactive; }
    bool isEditing() const { return m_state == Insert || m_state == Edit; }

    // Posted rows (a row being added is not counted).
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    // Rows as shown, the row being added included.
    int rowCount() const { return int(m_rows.size()); }
    int currentRow() const { return m_current; }
    // 1-based position of a row; -1 for the row being added.
    int recNo(int row) const;
    bool isPendingInsert(int row) const { return m_state == Insert && row == m_rows.size() - 1; }

    bool eof() const { return m_eof; }
    void first();
    void next();
    // Moves the current row; refused (returns false) while a row is pending.
    bool setCurrentRow(int row);

    QStringList fieldNames() const;
    bool hasField(const QString &name) const;
    QVariant value(const QString &name) const;
    QVariant valueAt(int row, const QString &name) const;
    // The rows as read, shared rather than copied, and where a stored field
    // lies in them (-1: no such column).
    const QVector<QVector<QVariant>> &rows() const { return m_rows; }
    int columnIndex(const QString &name) const;
    QString text(const QString &name) const { return value(name).toString(); }
    int asInt(const QString &name) const { return value(name).toInt(); }
    bool asBool(const QString &name) const;
    void setValue(const QString &name, const QVariant &v);

    void append();
    void edit();
    void post();
    void cancel();
    void remove();

    using CalcFn = std::function<QVariant(const Query &, int row)>;
    void addCalcField(const QString &name, CalcFn fn);
    void addLookupField(const QString &name, const QString &keyField, Query *source,
                        const QString &sourceKey, const QString &sourceResult);

signals:
    void stateChanged(Query::State state);
    void reset();               // the rows were replaced, added or removed
    void rowChanged(int row);   // values of one row changed
    void currentChanged(int row);

private:
    void requireActive() const;
    void requireEditing() const;
    void setState(State s);
    void setCurrent(int row);
    void show(const QString &table, const QStringList &columns, QVector<QVector<QVariant>> rows,
              QVector<qint64> rowids);
    QVector<QVariant> readRow(qint64 rowid);

    Connection *m_conn;
    QString m_sql;
    QVariantList m_params;
    State m_state = Inactive;
    QString m_table;             // set when rows can be posted
    QStringList m_columns;
    QVector<QVector<QVariant>> m_rows;
    QVector<qint64> m_rowids;
    QVector<QVariant> m_backup;  // the row as it was before edit
    int m_current = -1;
    bool m_eof = true;

    struct Derived
    {
        QString name;
        CalcFn fn;
    };
    QVector<Derived> m_derived;
};

// The connection the query runs on; DbError "Missing Connection or
// ConnectionString" when it was made without one.
Connection &ConnectionOf(const Query &q);

// Closes the query (dropping a pending row), sets its text and opens it.
// Values are bound to the '?' in the text, never spliced into it.
void OpenQuery(Query &q, const QString &sql, const QVariantList &params = {});
void ExecQuery(Query &q, const QString &sql, const QVariantList &params = {});

// The largest key of the table plus one (1 on an empty table), read through
// the form's key query. Run it and the post that uses it inside one
// WriteTransaction.
int NewKode(Query &keyQuery, const QString &table);
