#include "dbconnection.h"
#include "dbquery.h"
#include "passwords.h"
#include "ribbontable.h"
#include "timetext.h"

#include <QProcess>
#include <QtTest>

class TstCreateDb : public QObject
{
    Q_OBJECT
    QString tool() const
    {
        return qEnvironmentVariable("VELMOR_PROGRAM_DIR") + QStringLiteral("/velmor-createdb");
    }
    int run(const QStringList &args)
    {
        QProcess p;
        p.start(tool(), args);
        if (!p.waitForFinished(60000))
            return -1;
        return p.exitCode();
    }

private slots:
    void deliveredDatabase()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/DBFile/DBVelmor2010.mdb");
        QCOMPARE(run({QStringLiteral("--out"), path, QStringLiteral("--user"), QStringLiteral("kepala"),
                      QStringLiteral("--password"), QStringLiteral("Rahasia-99")}), 0);

        // Encrypted: it does not open without the password.
        Connection wrong;
        wrong.setConnectionString(BuildConnectionString(path).replace(DatabasePassword(), QStringLiteral("nope")));
        QVERIFY_THROWS_EXCEPTION(DbError, wrong.open());
        QFile raw(path);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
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
        QCOMPARE(names, QStringList({"QRsetaktif", "QRsetjam", "tbunyi", "tidentitas", "timport", "tmenu",
                                     "tmhari", "tmjam", "tmkategori", "tsetaktif", "tsetjam", "tuser"}));

        OpenQuery(q, QStringLiteral("select * from tmhari order by Kode"));
        QCOMPARE(q.recordCount(), 7);
        for (int i = 0; i < 7; ++i)
            QCOMPARE(q.valueAt(i, QStringLiteral("hari")).toString(), LongDayName(QDate(2024, 1, 1).addDays(i)));

        OpenQuery(q, QStringLiteral("select * from tuser where isaktif"));
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.text(QStringLiteral("usr")), QStringLiteral("kepala"));
        const QString stored = q.text(QStringLiteral("pwd"));
        QVERIFY(stored != QStringLiteral("Rahasia-99"));
        QVERIFY(VerifyPassword(stored, QStringLiteral("Rahasia-99")));
        QVERIFY(!VerifyPassword(stored, QStringLiteral("rahasia-99")));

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
        QCOMPARE(q.recordCount(), 0);
    }

    void refusesToOverwrite()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/x.mdb");
        QCOMPARE(run({QStringLiteral("--out"), path}), 0);
        QFile f(path);
        const qint64 size = f.size();
        QCOMPARE(run({QStringLiteral("--out"), path}), 2);
        QCOMPARE(run({QStringLiteral("--out"), path, QStringLiteral("--if-missing")}), 0);
        QCOMPARE(f.size(), size);
        QCOMPARE(run({QStringLiteral("--out"), path, QStringLiteral("--force")}), 0);
    }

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
