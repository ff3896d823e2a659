#include "dbfixture.h"
#include "scriptedui.h"
#include "umodul.h"

#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

// What this program's stream fd is open on, as readlink shows it.
static QString ownStream(int fd)
{
    char target[4096];
    const ssize_t n = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), target,
                                 sizeof target);
    return n > 0 ? QString::fromLocal8Bit(target, int(n)) : QString();
}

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
            // Their output goes nowhere: no Samba means no words on the terminal.
            QCOMPARE(s.output, UiSeam::ChildOutput::Discarded);
        }
        const auto &net = ui.started.at(2);
        QCOMPARE(net.program, QStringLiteral("net"));
        QCOMPARE(net.args.mid(0, 3), QStringList({"usershare", "add", "DBVelmor2010.mdb"}));
        QVERIFY(net.args.at(3).endsWith(QStringLiteral("/DBFile")));
        QVERIFY(net.args.contains(QStringLiteral("guest_ok=n")));
        QVERIFY(net.args.contains(QStringLiteral("Unix Group\\users:F")));
        // Running it again (every start) is just as quiet.
        m.ShareDatabaseFolder();
        QCOMPARE(ui.started.size(), 6);
        QVERIFY(ui.boxes.isEmpty());
    }

    // The real seam: a child started with its output discarded writes to
    // /dev/null and reads from it; one started with its output shown writes
    // where this program writes.
    void discardedChildOutput_data()
    {
        QTest::addColumn<UiSeam::ChildOutput>("output");
        QTest::addColumn<bool>("toNull");
        QTest::newRow("discarded") << UiSeam::ChildOutput::Discarded << true;
        QTest::newRow("shown") << UiSeam::ChildOutput::Shown << false;
    }

    void discardedChildOutput()
    {
        QFETCH(UiSeam::ChildOutput, output);
        QFETCH(bool, toNull);
        QTemporaryDir dir;
        const QString report = dir.filePath(QStringLiteral("fds"));
        UiSeam seam;
        QVERIFY(seam.startDetached(QStringLiteral("sh"),
                                   {QStringLiteral("-c"),
                                    QStringLiteral("a=$(readlink /proc/$$/fd/0); b=$(readlink /proc/$$/fd/1);"
                                                   " c=$(readlink /proc/$$/fd/2);"
                                                   " printf '%s\\n' \"$a\" \"$b\" \"$c\" > \"$0.tmp\";"
                                                   " mv \"$0.tmp\" \"$0\""),
                                    report},
                                   dir.path(), output));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(report), 10000);
        QFile f(report);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList fds = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(fds.size(), 3);
        if (toNull) {
            QCOMPARE(fds, QStringList({"/dev/null", "/dev/null", "/dev/null"}));
        } else {
            QCOMPARE(fds.at(1), ownStream(1));
            QCOMPARE(fds.at(2), ownStream(2));
        }
    }
};

QTEST_MAIN(TstModul)
#include "tst_modul.moc"
