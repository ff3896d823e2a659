/*
 * Builds a throwaway database for each test and runs statements on it. The constructor creates the
 * file in a DBFile folder of the temporary directory, then the schema and, if asked, the delivered
 * rows. exec, scalar and rows each open a fresh Query on the one shared connection, so each call
 * sees what earlier calls wrote.
 */
#include "dbfixture.h"
#include "schema.h"

DbFixture::DbFixture(bool withRows)
{
    m_path = m_dir.path() + QStringLiteral("/DBFile/DBVelmor2010.mdb");
    // The DBFile folder must exist before create can write the file into it.
    QDir().mkpath(m_dir.path() + QStringLiteral("/DBFile"));
    m_conn = std::make_unique<Connection>();
    m_conn->create(m_path, DatabasePassword());
    CreateSchema(*m_conn);
    if (withRows)
        InsertDeliveredRows(*m_conn, {QStringLiteral("admin"), QStringLiteral("admin")});
}

void DbFixture::exec(const QString &sql, const QVariantList &params)
{
    Query q(m_conn.get());
    ExecQuery(q, sql, params);
}

QVariant DbFixture::scalar(const QString &sql, const QVariantList &params)
{
    Query q(m_conn.get());
    OpenQuery(q, sql, params);
    // A select with no rows gives an invalid QVariant; otherwise the first listed field of row 0
    // is read.
    if (q.isEmpty())
        return {};
    return q.valueAt(0, q.fieldNames().first());
}

QStringList DbFixture::rows(const QString &sql, const QVariantList &params)
{
    Query q(m_conn.get());
    OpenQuery(q, sql, params);
    QStringList out;
    const QStringList fields = q.fieldNames();
    for (int r = 0; r < q.rowCount(); ++r) {
        QStringList cols;
        for (const QString &f : fields)
            cols << q.valueAt(r, f).toString();
        out << cols.join(QLatin1Char('|'));
    }
    return out;
}
