// Creates the delivered database: the schema, the stored queries, the seven
// weekday rows, one active first user with every right, one identity row.
#include "apppaths.h"
#include "dbconnection.h"
#include "schema.h"
#include "trim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <optional>
#include <sys/stat.h>

namespace {

constexpr int kMaxPasswordBytes = 1024;

// The first line of in without its line end: nothing when the stream is
// empty, the line is empty, or it is longer than a password can be. A line of
// blanks is returned and refused with the other sources' passwords.
std::optional<QString> ReadPasswordLine(std::FILE *in)
{
    QByteArray line;
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n') {
        if (line.size() >= kMaxPasswordBytes)
            return std::nullopt;
        line.append(char(c));
    }
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(line);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmor-createdb"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Creates the delivered Velmor database."));
    p.addHelpOption();
    QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Database file to create (default: DBFile/DBVelmor2010.mdb beside this tool)."), QStringLiteral("path"));
    QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Name of the first user (default: admin)."), QStringLiteral("name"), QStringLiteral("admin"));
    QCommandLineOption password(QStringLiteral("password"),
                                QStringLiteral("Password of the first user (default: VELMOR_ADMIN_PASSWORD when it is set, else admin). "
                                               "Other users of the machine can read a command line: prefer "
                                               "--password-stdin or VELMOR_ADMIN_PASSWORD."),
                                QStringLiteral("password"));
    QCommandLineOption passwordStdin(QStringLiteral("password-stdin"),
                                     QStringLiteral("Read the first user's password from the first line of standard input."));
    QCommandLineOption force(QStringLiteral("force"), QStringLiteral("Replace an existing database file."));
    QCommandLineOption ifMissing(QStringLiteral("if-missing"), QStringLiteral("Do nothing when the file exists."));
    p.addOptions({out, user, password, passwordStdin, force, ifMissing});
    p.process(app);

    QString path = p.value(out);
    if (path.isEmpty())
        path = ResolveNoCase(ProgramDir(), QStringLiteral("DBFile/DBVelmor2010.mdb"));
    if (p.isSet(password) && p.isSet(passwordStdin)) {
        std::fprintf(stderr, "Give the password either with --password or with --password-stdin, not both\n");
        return 2;
    }
    QString pw = p.value(password);
    if (p.isSet(passwordStdin)) {
        const std::optional<QString> line = ReadPasswordLine(stdin);
        if (!line) {
            std::fprintf(stderr, "No password on standard input (one line, at most %d bytes, not empty)\n",
                         kMaxPasswordBytes);
            return 2;
        }
        pw = *line;
    } else if (!p.isSet(password)) {
        // A script that passes VELMOR_ADMIN_PASSWORD="$PW" with $PW unset
        // sets the variable empty: that must be refused below, not give the
        // well-known default. Only a variable that is not there at all does.
        pw = qEnvironmentVariableIsSet("VELMOR_ADMIN_PASSWORD")
                 ? QString::fromUtf8(qgetenv("VELMOR_ADMIN_PASSWORD"))
                 : QStringLiteral("admin");
    }
    // The login trims what is typed and refuses an empty password, so a
    // first user with a password of blanks could never log in.
    if (Trim(pw).isEmpty()) {
        std::fprintf(stderr, "The first user's password is empty or only blanks\n");
        return 2;
    }

    if (QFileInfo::exists(path)) {
        if (p.isSet(ifMissing)) {
            std::printf("Database already there: %s\n", qPrintable(path));
            return 0;
        }
        if (!p.isSet(force)) {
            std::fprintf(stderr, "Refusing to overwrite %s (use --force)\n", qPrintable(path));
            return 2;
        }
        QFile::remove(path);
    }
    // The database key is the same on every installation: a file others can
    // read is open to them. The file, its journal and a folder made here get
    // no rights for others, whatever the umask allows.
    ::umask(::umask(0) | S_IRWXO);
    QDir().mkpath(QFileInfo(path).absolutePath());
    try {
        Connection conn;
        conn.create(path, DatabasePassword());
        CreateSchema(conn);
        InsertDeliveredRows(conn, {p.value(user), pw});
    } catch (const AppError &e) {
        std::fprintf(stderr, "Cannot create %s: %s\n", qPrintable(path), e.what());
        QFile::remove(path);
        return 1;
    }
    std::printf("Created %s\n", qPrintable(path));
    return 0;
}
