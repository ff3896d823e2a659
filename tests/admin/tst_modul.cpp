#include "dbfixture.h"
#include "scriptedui.h"
#include "umodul.h"

#include <QtTest>

class TstModul : public QObject
{
    Q_OBJECT
private slots:
    void connectDatabase_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("opens");
        QTest::newRow("delivered file") << "right" << true;
        QTest::newRow("doubled separator") << "doubled" << true;
        QTest::newRow("empty path") << "empty" << false;
        QTest::newRow("missing file") << "missing" << false;
        QTest::newRow("other password") << "otherpw" << false;
    }
    void connectDatabase()
    {
        QFETCH(QString, kind);
        QFETCH(bool, opens);
        DbFixture fx(true);
        ScriptedUi ui;
        Tfmodul m;
        QString path = fx.path();
        if (kind == QLatin1String("doubled"))
            path = fx.dir() + QStringLiteral("//DBFile/DBVelmor2010.mdb");
        else if (kind == QLatin1String("empty"))
            path.clear();
        else if (kind == QLatin1String("missing"))
            path = fx.dir() + QStringLiteral("/DBFile/none.mdb");
        if (kind == QLatin1String("otherpw"))
            qputenv("VELMOR_DB_PASSWORD", "not-the-password");
        const bool ok = m.ConnectDatabase(path);
        qunsetenv("VELMOR_DB_PASSWORD");
        QCOMPARE(ok, opens);
        QCOMPARE(m.ADOConnection1.isOpen(), opens);
        QVERIFY(ui.boxes.isEmpty());
        if (opens) {
            OpenQuery(m.adolkhari, Tfmodul::SqlHari);
            QCOMPARE(m.adolkhari.recordCount(), 7);
        } else {
            // A query on the closed connection tries again and fails in the caller.
            QVERIFY_THROWS_EXCEPTION(DbError, OpenQuery(m.adolkkategori, Tfmodul::SqlKategori));
        }
    }

    void shareRunsWithoutShellOrGuest()
    {
        ScriptedUi ui;
        Tfmodul m;
        m.ShareDatabaseFolder();
        QCOMPARE(ui.started.size(), 3);
        for (const auto &s : ui.started) {
            QVERIFY(!s.program.contains(QLatin1Char(' ')));
            QVERIFY(!s.args.join(QLatin1Char(' ')).contains(QStringLiteral("Everyone")));
            QVERIFY(!s.args.contains(QStringLiteral("777")));
        }
        const auto &net = ui.started.at(2);
        QCOMPARE(net.program, QStringLiteral("net"));
        QCOMPARE(net.args.mid(0, 3), QStringList({"usershare", "add", "DBVelmor2010.mdb"}));
        QVERIFY(net.args.at(3).endsWith(QStringLiteral("/DBFile")));
        QVERIFY(net.args.contains(QStringLiteral("guest_ok=n")));
        QVERIFY(net.args.contains(QStringLiteral("users:F")));
        // Running it again (every start) is just as quiet.
        m.ShareDatabaseFolder();
        QCOMPARE(ui.started.size(), 6);
        QVERIFY(ui.boxes.isEmpty());
    }
};

QTEST_MAIN(TstModul)
#include "tst_modul.moc"
