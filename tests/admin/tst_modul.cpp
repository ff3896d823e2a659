#include "dbfixture.h"
#include "scriptedui.h"
#include "umodul.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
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

#include <sys/stat.h>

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

    // Modes the folder and the database may have before the first start:
    // made under the usual umask 022, or already closed to others.
    void shareGrantsNoOneElse_data()
    {
        QTest::addColumn<uint>("dirMode");
        QTest::addColumn<uint>("fileMode");
        QTest::newRow("umask 022: 0755/0644") << 0755u << 0644u;
        QTest::newRow("others writing: 0777/0666") << 0777u << 0666u;
        QTest::newRow("closed to others: 0750/0640") << 0750u << 0640u;
    }

    // What the share does, checked as properties of the commands it starts
    // rather than of their spelling: the folder commands are run for real on
    // a folder of ours, and afterwards others have no right at all to the
    // folder or the files in it, whatever they had before.
    void shareGrantsNoOneElse()
    {
        QFETCH(uint, dirMode);
        QFETCH(uint, fileMode);
        const mode_t oldMask = ::umask(022);
        auto restoreMask = qScopeGuard([oldMask] { ::umask(oldMask); });
        QTemporaryDir programDir;
        QVERIFY(QDir(programDir.path()).mkpath(QStringLiteral("DBFile/sub")));
        const QString folder = programDir.path() + QStringLiteral("/DBFile");
        QFile db(folder + QStringLiteral("/DBVelmor2010.mdb"));
        QVERIFY(db.open(QIODevice::WriteOnly));
        db.close();
        const QStringList entries = {folder, folder + QStringLiteral("/sub"), db.fileName()};
        for (const QString &e : entries)
            QVERIFY(::chmod(QFile::encodeName(e).constData(), QFileInfo(e).isDir() ? dirMode : fileMode) == 0);

        ScriptedUi ui;
        Tfmodul m;
        m.ShareDatabaseFolder(programDir.path());
        QVERIFY(ui.boxes.isEmpty());
        bool shared = false;
        for (const auto &s : ui.started) {
            // A bare program name and an argument list: nothing a shell reads.
            QVERIFY2(!s.program.contains(QLatin1Char('/')) && !s.program.contains(QLatin1Char(' ')), qPrintable(s.program));
            QVERIFY2(!QStringList({"sh", "bash", "dash", "env", "sudo", "xargs"}).contains(s.program), qPrintable(s.program));
            QVERIFY(!s.args.contains(QStringLiteral("-c")));
            if (s.program == QLatin1String("chmod") || s.program == QLatin1String("chgrp")) {
                QProcess p;
                p.start(s.program, s.args);
                QVERIFY(p.waitForFinished(10000));
            } else {
                QCOMPARE(s.program, QStringLiteral("net"));
                QCOMPARE(s.args.mid(0, 4), QStringList({"usershare", "add", Tfmodul::ShareName, folder}));
                // usershare add NAME PATH COMMENT ACL GUEST: the ACL names the
                // group alone, and guests are refused.
                QCOMPARE(s.args.size(), 7);
                QCOMPARE(s.args.at(5), QStringLiteral("Unix Group\\") + Tfmodul::ShareGroup() + QStringLiteral(":F"));
                QCOMPARE(s.args.at(6), QStringLiteral("guest_ok=n"));
                shared = true;
            }
        }
        QVERIFY(shared);
        for (const QString &e : entries) {
            const QFileDevice::Permissions perms = QFileInfo(e).permissions();
            QVERIFY2(!(perms & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther)),
                     qPrintable(e));
            QVERIFY2(perms & QFileDevice::WriteGroup, qPrintable(e));
        }
    }

    void shareRunsAgainAtEveryStart()
    {
        ScriptedUi ui;
        Tfmodul m;
        m.ShareDatabaseFolder();
        const qsizetype once = ui.started.size();
        QVERIFY(once > 0);
        // Their output goes nowhere: no Samba means no words on the terminal.
        for (const auto &s : ui.started)
            QCOMPARE(s.output, UiSeam::ChildOutput::Discarded);
        m.ShareDatabaseFolder();
        QCOMPARE(ui.started.size(), 2 * once);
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
