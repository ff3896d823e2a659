/*
 * Qt Test cases for the database connection layer. They build a connection string from a file
 * path, parse it back, and open encrypted SQLite files through Connection and Query. Each
 * openCases row prepares one kind of target inside a DbFixture folder. It then checks one of two
 * outcomes: open succeeds and the inserted category row can be read back, or open throws a DbError
 * with a nonempty message and leaves the connection closed. Other cases check that a Query opens
 * its closed connection by itself, and that two connections on one file see each other's writes.
 */
#include "dbconnection.h"
#include "dbfixture.h"
#include "dbquery.h"

#include <sqlcipher/sqlite3.h>

#include <QtTest>

class TstConnection : public QObject
{
    Q_OBJECT
private slots:
    // The expected string is the path as given, then fixed options, then whatever
    // DatabasePassword() returns at the end, so a doubled backslash in the path is carried through
    // unchanged.
    void connectionStringShape()
    {
        QCOMPARE(BuildConnectionString(QStringLiteral("C:\\a\\\\DBFile\\DBVelmor2010.mdb")),
                 QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\a\\\\DBFile\\DBVelmor2010.mdb;"
                                "Persist Security Info=False;Jet OLEDB:Database Password=")
                     + DatabasePassword());
    }

    // Each row is a path that must survive build and parse unchanged, including characters that
    // look like the string's own separators, blanks, and an empty path.
    void parseRoundTrip_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "/srv/bell/DBFile/DBVelmor2010.mdb";
        QTest::newRow("semicolon and equals in path") << "/srv/a;b=c/DBVelmor2010.mdb";
        QTest::newRow("blanks") << "/srv/my bells/DBVelmor2010.mdb";
        QTest::newRow("empty") << "";
    }
    void parseRoundTrip()
    {
        QFETCH(QString, path);
        // The path holds ';' and '=' in one row, so parsing must not split inside the data source,
        // and the password must come back as DatabasePassword() returns it.
        const ConnectionParts parts = ParseConnectionString(BuildConnectionString(path));
        QCOMPARE(parts.dataSource, path);
        QCOMPARE(parts.password, DatabasePassword());
    }

    void passwordFromEnvironment()
    {
        // While the variable is set it overrides the built-in password, and after qunsetenv the
        // built-in value returns, so DatabasePassword() reads the environment on each call rather
        // than keeping the first result.
        qputenv("VELMOR_DB_PASSWORD", "other-secret");
        QCOMPARE(DatabasePassword(), QStringLiteral("other-secret"));
        qunsetenv("VELMOR_DB_PASSWORD");
        QCOMPARE(DatabasePassword(), QStringLiteral("tarviselo8067"));
    }

    // kind selects how the connection string or its target is spoiled, and opens is the expected
    // outcome of Connection::open for it.
    void openCases_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("opens");
        QTest::newRow("right password") << "right" << true;
        QTest::newRow("doubled separator") << "doubled" << true;
        QTest::newRow("wrong password") << "wrongpw" << false;
        QTest::newRow("empty path") << "empty" << false;
        QTest::newRow("missing file") << "missing" << false;
        QTest::newRow("text file renamed .mdb") << "text" << false;
        QTest::newRow("plain unencrypted SQLite") << "plain" << false;
        QTest::newRow("folder, not a file") << "folder" << false;
        QTest::newRow("empty file") << "zero" << false;
        QTest::newRow("few bytes") << "few" << false;
    }
    void openCases()
    {
        QFETCH(QString, kind);
        QFETCH(bool, opens);
        DbFixture fx;
        // This single row is what every successful case reads back, giving a recordCount of 1.
        fx.exec(QStringLiteral("insert into tmkategori (Kode, Kategori) values (1, 'Reguler')"));
        QString cs = BuildConnectionString(fx.path());
        if (kind == QLatin1String("doubled")) {
            // Doubled slashes still name the fixture's own file, so this case is expected to open.
            cs = BuildConnectionString(fx.dir() + QStringLiteral("//DBFile//DBVelmor2010.mdb"));
        } else if (kind == QLatin1String("wrongpw")) {
            cs = BuildConnectionString(fx.path());
            // chop removes exactly the password's length from the end, which works because the
            // password is the last part of the string; a different value is then appended as a
            // wrong key for the same file.
            cs.chop(DatabasePassword().size());
            cs += QStringLiteral("tarviselo8068");
        } else if (kind == QLatin1String("empty")) {
            cs = BuildConnectionString(QString());
        } else if (kind == QLatin1String("missing")) {
            cs = BuildConnectionString(fx.dir() + QStringLiteral("/nothere.mdb"));
        } else if (kind == QLatin1String("text")) {
            const QString p = fx.dir() + QStringLiteral("/text.mdb");
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Two hundred copies of a text line give a file of several kilobytes, so the failure
            // comes from its content rather than from being short.
            f.write(QByteArray("This is not a database at all.\n").repeated(200));
            f.close();
            cs = BuildConnectionString(p);
        } else if (kind == QLatin1String("plain")) {
            const QString p = fx.dir() + QStringLiteral("/plain.mdb");
            sqlite3 *db = nullptr;
            // A file made by plain sqlite3_open without a key has the expected table but no
            // encryption, and the test expects open with the key to refuse it.
            QCOMPARE(sqlite3_open(p.toUtf8().constData(), &db), SQLITE_OK);
            QCOMPARE(sqlite3_exec(db, "create table tmkategori (Kode integer)", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
            cs = BuildConnectionString(p);
        } else if (kind == QLatin1String("zero") || kind == QLatin1String("few")) {
            const QString p = fx.dir() + QStringLiteral("/short.mdb");
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The "zero" case leaves the file empty and the "few" case writes three bytes,
            // covering files too short to hold a header.
            if (kind == QLatin1String("few"))
                f.write("abc");
            f.close();
            cs = BuildConnectionString(p);
        } else if (kind == QLatin1String("folder")) {
            // The fixture's DBFile folder exists, so this names a directory rather than a file.
            cs = BuildConnectionString(fx.dir() + QStringLiteral("/DBFile"));
        }
        Connection c;
        c.setConnectionString(cs);
        bool opened = false;
        // open reports failure only by throwing DbError, so opened stays false on that path.
        try {
            c.open();
            opened = true;
        } catch (const DbError &e) {
            QVERIFY(!e.text().isEmpty());
        }
        QCOMPARE(opened, opens);
        // isOpen must agree with the outcome, so a failed open leaves no connection half open.
        QCOMPARE(c.isOpen(), opens);
        if (opens) {
            Query q(&c);
            OpenQuery(q, QStringLiteral("select * from tmkategori"));
            QCOMPARE(q.recordCount(), 1);
        }
        // A missing file is never created by a failed open.
        if (kind == QLatin1String("missing"))
            QVERIFY(!QFile::exists(fx.dir() + QStringLiteral("/nothere.mdb")));
    }

    // A Query on a connection that was never opened opens it by itself. When the file is missing,
    // OpenQuery throws DbError and the connection stays closed.
    void closedConnectionReopensOnQuery()
    {
        DbFixture fx;
        Connection c;
        c.setConnectionString(BuildConnectionString(fx.path()));
        QVERIFY(!c.isOpen());
        Query q(&c);
        OpenQuery(q, QStringLiteral("select * from tmhari"));
        QVERIFY(c.isOpen());

        Connection bad;
        bad.setConnectionString(BuildConnectionString(fx.dir() + QStringLiteral("/missing.mdb")));
        Query q2(&bad);
        QVERIFY_THROWS_EXCEPTION(DbError, OpenQuery(q2, QStringLiteral("select * from tmhari")));
        QVERIFY(!bad.isOpen());
    }

    // Both connections hold the same file open at once, and a row posted through one is seen by a
    // new query through the other. The journal mode is expected to be "delete", the rollback
    // journal.
    void twoConnectionsShareTheFile()
    {
        DbFixture fx;
        Connection a, b;
        a.setConnectionString(BuildConnectionString(fx.path()));
        b.setConnectionString(BuildConnectionString(fx.path()));
        a.open();
        b.open();
        Query qa(&a), qb(&b);
        OpenQuery(qa, QStringLiteral("select * from tmkategori"));
        qa.append();
        qa.setValue(QStringLiteral("Kode"), 1);
        qa.setValue(QStringLiteral("Kategori"), QStringLiteral("Reguler"));
        qa.post();
        OpenQuery(qb, QStringLiteral("select * from tmkategori"));
        QCOMPARE(qb.recordCount(), 1);
        QCOMPARE(fx.scalar(QStringLiteral("pragma journal_mode")).toString(), QStringLiteral("delete"));
    }
};

QTEST_GUILESS_MAIN(TstConnection)
#include "tst_connection.moc"
