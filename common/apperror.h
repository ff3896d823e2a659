#pragma once
#include <QString>
#include <exception>

// A failure that ends a handler. Its text is what the user sees in the
// standard error box, so it carries the engine's or parser's own words.
class AppError : public std::exception
{
public:
    explicit AppError(QString text) : m_text(std::move(text)), m_utf8(m_text.toUtf8()) {}
    const QString &text() const noexcept { return m_text; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_text;
    QByteArray m_utf8;
};

class DbError : public AppError
{
public:
    using AppError::AppError;
};

// Another connection held the file locked for longer than the statement
// waits ("database is locked").
class DbBusyError : public DbError
{
public:
    using DbError::DbError;
};

class ConvertError : public AppError
{
public:
    using AppError::AppError;
};
