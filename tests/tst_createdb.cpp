/*
 * Tests the velmor-createdb tool by running it as a separate process and checking the database it
 * writes. run starts the tool from the folder named by VELMOR_PROGRAM_DIR. It passes the tool
 * chosen arguments, standard input and an optional VELMOR_ADMIN_PASSWORD, and returns the exit
 * code. The tests then open the result through Connection and Query. The cases cover the delivered
 * schema and seed rows, refusal to overwrite, where the first user's password comes from, how
 * blank or oversized passwords are refused, file and folder permissions, and the default first
 * user.
 */
#include "dbconnection.h"
#include "dbquery.h"
#include "passwords.h"
#include "ribbontable.h"
#include "timetext.h"

#include <QProcess>
#include <QScopeGuard>
#include <QtTest>
#include <sys/stat.h>

class TstCreateDb : public QObject
{
    Q_OBJECT
    QString tool() const
    {
        // With VELMOR_PROGRAM_DIR unset this becomes /velmor-createdb at the file system root.
        return qEnvironmentVariable("VELMOR_PROGRAM_DIR") + QStringLiteral("/velmor-createdb");
    }
    // A null envPassword leaves VELMOR_ADMIN_PASSWORD unset; an empty one
    // sets it to nothing.
    int run(const QStringList &args, const QByteArray &input = {}, const QByteArray &envPassword = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removing the inherited variable first means a value in the test runner's own environment
        // never reaches the tool; only envPassword decides it.
        env.remove(QStringLiteral("VELMOR_ADMIN_PASSWORD"));
        if (!envPassword.isNull())
            env.insert(QStringLiteral("VELMOR_ADMIN_PASSWORD"), QString::fromUtf8(envPassword));
        p.setProcessEnvironment(env);
        p.start(tool(), args);
        // Closing the write channel after the input gives the tool end of file, so a tool reading
        // standard input stops instead of waiting for the timeout.
        p.write(input);
        p.closeWriteChannel();
        // -1 is returned after 60 seconds without an exit, and no expected code is -1, so a hung
        // tool fails the compare.
        if (!p.waitForFinished(60000))
            return -1;
        return p.exitCode();
    }

private slots:
    void deliveredDatabase()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/DBFile/DBVelmor2010.mdb");
        // The DBFile folder does not exist in the fresh temporary directory, so exit code 0 here
        // also means the tool made the folder.
        QCOMPARE(run({QStringLiteral("--out"), path, QStringLiteral("--user"), QStringLiteral("kepala"),
                      QStringLiteral("--password"), QStringLiteral("Rahasia-99")}), 0);

        // Encrypted: it does not open without the password.
        Connection wrong;
        wrong.setConnectionString(BuildConnectionString(path).replace(DatabasePassword(), QStringLiteral("nope")));
        QVERIFY_THROWS_EXCEPTION(DbError, wrong.open());
        QFile raw(path);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        // A plain SQLite file begins with this header text. Its absence, and the admin password
        // not appearing anywhere in the raw bytes, show the file is encrypted and the password is
        // not stored as given.
        QVERIFY(!bytes.startsWith("SQLite format 3"));
        QVERIFY(!bytes.contains("Rahasia-99"));

        Connection c;
        c.setConnectionString(BuildConnectionString(path));
        c.open();
        Query q(&c);
        OpenQuery(q, QStringLiteral("select name from sqlite_master where type in ('table','view') order by name"));
        QStringList names;
        for (int r = 0; r < q.rowCount(); ++r)
            names << q.valueAt(r, QStringLiteral("name")).toString();
        // The query sorts by name in binary order, so upper-case 'Q' sorts before lower-case 't':
        // the two QR views come first, then the ten tables.
        QCOMPARE(names, QStringList({"QRsetaktif", "QRsetjam", "tbunyi", "tidentitas", "timport", "tmenu",
                                     "tmhari", "tmjam", "tmkategori", "tsetaktif", "tsetjam", "tuser"}));

        OpenQuery(q, QStringLiteral("select * from tmhari order by Kode"));
        QCOMPARE(q.recordCount(), 7);
        // 2024-01-01 was a Monday, so adding i days yields each weekday in turn; row i in Kode
        // order must hold LongDayName of that day.
        for (int i = 0; i < 7; ++i)
            QCOMPARE(q.valueAt(i, QStringLiteral("hari")).toString(), LongDayName(QDate(2024, 1, 1).addDays(i)));

        OpenQuery(q, QStringLiteral("select * from tuser where isaktif"));
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.text(QStringLiteral("usr")), QStringLiteral("kepala"));
        // The stored pwd differs from the plain text, and VerifyPassword accepts the exact
        // password but not the same letters in lower case, so the check is case sensitive.
        const QString stored = q.text(QStringLiteral("pwd"));
        QVERIFY(stored != QStringLiteral("Rahasia-99"));
        QVERIFY(VerifyPassword(stored, QStringLiteral("Rahasia-99")));
        QVERIFY(!VerifyPassword(stored, QStringLiteral("rahasia-99")));

        // The lookup passes the name in upper case. Every row found must have status 1, and the
        // rows in query order must equal FullRights() element by element.
        OpenQuery(q, QStringLiteral("select nama_menu, caption_menu, status, lvl from tmenu where usr=?"), {QStringLiteral("KEPALA")});
        QList<RightsRow> rights;
        for (int r = 0; r < q.rowCount(); ++r) {
            QCOMPARE(q.valueAt(r, QStringLiteral("status")).toInt(), 1);
            rights.append({q.valueAt(r, QStringLiteral("nama_menu")).toString(),
                           q.valueAt(r, QStringLiteral("caption_menu")).toString(),
                           q.valueAt(r, QStringLiteral("lvl")).toInt()});
        }
        QVERIFY(rights == FullRights());
        OpenQuery(q, QStringLiteral("select * from tidentitas"));
        QCOMPARE(q.recordCount(), 1);
        OpenQuery(q, QStringLiteral("select * from tsetaktif"));
        // tsetaktif starts empty, so the tool sets no active timetable.
        QCOMPARE(q.recordCount(), 0);
    }

    void refusesToOverwrite()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/x.mdb");
        // The size is read right after the first creation. A second run without a flag exits 2.
        // --if-missing exits 0 and leaves the size unchanged. --force exits 0 and replaces the
        // file.
        QCOMPARE(run({QStringLiteral("--out"), path}), 0);
        QFile f(path);
        const qint64 size = f.size();
        QCOMPARE(run({QStringLiteral("--out"), path}), 2);
        QCOMPARE(run({QStringLiteral("--out"), path, QStringLiteral("--if-missing")}), 0);
        QCOMPARE(f.size(), size);
        QCOMPARE(run({QStringLiteral("--out"), path, QStringLiteral("--force")}), 0);
    }

    // Where the first user's password comes from: the command line (readable
    // by every user of the machine), the environment, or standard input.
    void passwordSources_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stored");
        const QString stdinOpt = QStringLiteral("--password-stdin");
        QTest::newRow("stdin line") << QStringList{stdinOpt} << QByteArray("Kunci Rahasia\n") << QByteArray() << 0
                                    << QStringLiteral("Kunci Rahasia");
        QTest::newRow("stdin without line end") << QStringList{stdinOpt} << QByteArray("tanpa-akhir") << QByteArray()
                                                << 0 << QStringLiteral("tanpa-akhir");
        // Only text before the first line end counts, and the CR of a CRLF is dropped with it, so
        // the second line never reaches the password.
        QTest::newRow("stdin CRLF, only first line") << QStringList{stdinOpt} << QByteArray("satu\r\ndua\n")
                                                     << QByteArray() << 0 << QStringLiteral("satu");
        QTest::newRow("stdin UTF-8") << QStringList{stdinOpt} << QByteArray("sandi-\xc3\xa9\n") << QByteArray() << 0
                                     << QStringLiteral("sandi-\u00e9");
        // With --password-stdin the environment value is ignored even when both are present.
        QTest::newRow("stdin wins over env") << QStringList{stdinOpt} << QByteArray("dari-stdin\n")
                                             << QByteArray("dari-env") << 0 << QStringLiteral("dari-stdin");
        QTest::newRow("env") << QStringList{} << QByteArray() << QByteArray("dari-env") << 0
                             << QStringLiteral("dari-env");
        QTest::newRow("stdin empty") << QStringList{stdinOpt} << QByteArray() << QByteArray() << 2 << QString();
        QTest::newRow("stdin empty line") << QStringList{stdinOpt} << QByteArray("\nlater\n") << QByteArray() << 2
                                          << QString();
        // 5000 bytes with no line end are refused rather than cut short.
        QTest::newRow("stdin too long") << QStringList{stdinOpt} << QByteArray(5000, 'x') << QByteArray() << 2
                                        << QString();
        // 1025 bytes before the line end are refused and exactly 1024 are accepted, so the longest
        // accepted standard-input line is 1024 bytes.
        QTest::newRow("stdin 1025 bytes") << QStringList{stdinOpt} << QByteArray(1025, 'x') + '\n' << QByteArray()
                                          << 2 << QString();
        QTest::newRow("stdin 1024 bytes") << QStringList{stdinOpt} << QByteArray(1024, 'x') + '\n' << QByteArray()
                                          << 0 << QString(1024, QLatin1Char('x'));
        // The login trims blanks and control characters and refuses what is
        // left empty: such a first user could never log in.
        QTest::newRow("stdin blanks") << QStringList{stdinOpt} << QByteArray("   \n") << QByteArray() << 2 << QString();
        QTest::newRow("stdin blanks and tab") << QStringList{stdinOpt} << QByteArray(" \t \r\n") << QByteArray() << 2
                                              << QString();
        // A blank password from standard input is refused outright, even when the environment
        // holds a usable one.
        QTest::newRow("stdin blanks, env good") << QStringList{stdinOpt} << QByteArray("  \n") << QByteArray("good")
                                                << 2 << QString();
        QTest::newRow("option blanks") << QStringList{QStringLiteral("--password"), QStringLiteral("   ")}
                                       << QByteArray() << QByteArray() << 2 << QString();
        QTest::newRow("option empty") << QStringList{QStringLiteral("--password"), QString()} << QByteArray()
                                      << QByteArray() << 2 << QString();
        QTest::newRow("env blanks") << QStringList{} << QByteArray() << QByteArray("  \t ") << 2 << QString();
        // VELMOR_ADMIN_PASSWORD="$PW" with $PW unset: set, but empty. Only a
        // variable that is not there gives the default (defaultFirstUser).
        QTest::newRow("env set but empty") << QStringList{} << QByteArray() << QByteArray("") << 2 << QString();
        QTest::newRow("env blank") << QStringList{} << QByteArray() << QByteArray(" ") << 2 << QString();
        // An empty but set variable does not block a password given by another source; it only
        // fails when it is the source used.
        QTest::newRow("stdin wins over env set empty") << QStringList{stdinOpt} << QByteArray("dari-stdin\n")
                                                       << QByteArray("") << 0 << QStringLiteral("dari-stdin");
        QTest::newRow("option wins over env set empty")
            << QStringList{QStringLiteral("--password"), QStringLiteral("dari-opsi")} << QByteArray() << QByteArray("")
            << 0 << QStringLiteral("dari-opsi");
        // Only passwords that trim to nothing are refused; blanks around real text are stored as
        // typed.
        QTest::newRow("blanks around a word are kept")
            << QStringList{stdinOpt} << QByteArray("  kata sandi \n") << QByteArray() << 0
            << QStringLiteral("  kata sandi ");
        // U+00A0 is not removed by the trim, so it counts as a one-character password.
        QTest::newRow("no-break space is a character")
            << QStringList{stdinOpt} << QByteArray("\xc2\xa0\n") << QByteArray() << 0 << QStringLiteral("\u00a0");
        // Giving --password-stdin and --password together is refused with exit code 2, whatever
        // the input holds.
        QTest::newRow("both options") << QStringList{stdinOpt, QStringLiteral("--password"), QStringLiteral("x")}
                                      << QByteArray("y\n") << QByteArray() << 2 << QString();
    }

    void passwordSources()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, env);
        QFETCH(int, exitCode);
        QFETCH(QString, stored);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/x.mdb");
        // The --out path always comes first, followed by the row's own arguments.
        QCOMPARE(run(QStringList{QStringLiteral("--out"), path} + args, input, env), exitCode);
        if (exitCode != 0) {
            // A refused password leaves no database behind.
            QVERIFY(!QFileInfo::exists(path));
            return;
        }
        Connection c;
        c.setConnectionString(BuildConnectionString(path));
        Query q(&c);
        // The first user is named admin in every accepted row here.
        OpenQuery(q, QStringLiteral("select * from tuser where usr=?"), {QStringLiteral("admin")});
        QCOMPARE(q.recordCount(), 1);
        QVERIFY(VerifyPassword(q.text(QStringLiteral("pwd")), stored));
    }

    // Under the usual umask 022 the file and a folder made for it would be
    // readable by every local account; the key is the same everywhere, so
    // neither may give others any right.
    void noRightsForOthers_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<bool>("force");
        QTest::newRow("folder made by the tool") << false << false;
        QTest::newRow("folder already there, 0755") << true << false;
        QTest::newRow("replacing a 0644 file") << true << true;
    }
    void noRightsForOthers()
    {
        QFETCH(bool, folderExists);
        QFETCH(bool, force);
        // Forcing umask 022 makes the result independent of the runner's mask, and the scope guard
        // restores the old mask on every return, including a failed QVERIFY.
        const mode_t oldMask = ::umask(022);
        auto restoreMask = qScopeGuard([oldMask] { ::umask(oldMask); });
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/DBFile");
        const QString path = folder + QStringLiteral("/DBVelmor2010.mdb");
        if (folderExists) {
            QVERIFY(QDir().mkpath(folder));
            // An existing folder keeps its 0755; only a folder the tool makes itself has its
            // rights checked below.
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        }
        if (force) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.close();
            // The old file is readable by others, so --force must not carry those rights over to
            // the new file.
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        }
        QStringList args{QStringLiteral("--out"), path};
        if (force)
            args << QStringLiteral("--force");
        QCOMPARE(run(args), 0);
        const auto others = QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        // Masking with every "other" bit must leave nothing set.
        QCOMPARE(QFileInfo(path).permissions() & others, QFileDevice::Permissions());
        // The owner keeps reading and writing it; the group keeps what the
        // umask gives, and the server's start grants the share's group.
        QVERIFY(QFileInfo(path).permissions() & QFileDevice::ReadOwner);
        QVERIFY(QFileInfo(path).permissions() & QFileDevice::WriteOwner);
        if (!folderExists)
            QCOMPARE(QFileInfo(folder).permissions() & others, QFileDevice::Permissions());
    }

    // With no password from the command line, standard input or VELMOR_ADMIN_PASSWORD, the tool
    // still exits 0 and creates an active admin user with a built-in default password.
    void defaultFirstUser()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/x.mdb");
        QCOMPARE(run({QStringLiteral("--out"), path}), 0);
        Connection c;
        c.setConnectionString(BuildConnectionString(path));
        Query q(&c);
        OpenQuery(q, QStringLiteral("select * from tuser where isaktif and usr=?"), {QStringLiteral("admin")});
        QCOMPARE(q.recordCount(), 1);
        QVERIFY(VerifyPassword(q.text(QStringLiteral("pwd")), QStringLiteral("admin")));
    }
};

QTEST_GUILESS_MAIN(TstCreateDb)
#include "tst_createdb.moc"
