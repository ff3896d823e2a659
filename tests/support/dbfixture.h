#pragma once
#include "dbconnection.h"
#include "dbquery.h"

#include <QDir>
#include <QTemporaryDir>
#include <QVariantList>
#include <memory>

// A fresh encrypted database with the full schema in a temporary folder.
class DbFixture
{
public:
    // withRows: the delivered weekday, user and identity rows as well.
    explicit DbFixture(bool withRows = false);

    QString dir() const { return m_dir.path(); }
    const QString &path() const { return m_path; }
    Connection &conn() { return *m_conn; }

    // Runs a statement with bound values on the fixture's connection.
    void exec(const QString &sql, const QVariantList &params = {});
    // First column of the first row of a select.
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    // All rows of a select, each row's columns joined by '|'.
    QStringList rows(const QString &sql, const QVariantList &params = {});

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<Connection> m_conn;
};
