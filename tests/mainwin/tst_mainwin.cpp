/*
 * Tests the administration main window through Session, which starts the data module, the main
 * window and the login window over a given program folder. The cases cover startup in server and
 * client layouts (which ini and database are found, and which sharing commands are started), login
 * checks and their messages, how a user's tmenu rows show or hide ribbon pages and toolbars,
 * logout, database failures during login, the quit question with scripted and real boxes,
 * wallpaper drawing, the windows the ribbon buttons open, and the lifetime rules of OpenForm. The
 * scripted UI supplies answers and records every box, file dialog and started program.
 */
#include "adminsession.h"
#include "dbfixture.h"
#include "forminstance.h"
#include "drive.h"
#include "passwords.h"
#include "realbox.h"
#include "ribbon.h"
#include "ribbontable.h"
#include "scriptedui.h"
#include "uidentitas.h"
#include "uinfo.h"
#include "ulogin.h"
#include "officeimage.h"
#include "umain.h"
#include "uinpjam.h"
#include "usetjamaktif.h"
#include "ukonekDB.h"
#include "umjam.h"
#include "umkategori.h"
#include "uotoritas_user.h"
#include "uwalpaper.h"
#include "umodul.h"

#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabBar>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {

// The message texts are compared exactly, including their CRLF line breaks.
const QString kNoConnServer = QStringLiteral("Database Tidak Terkoneksi.\r\nSilahkan Periksa Koneksi Database");
const QString kNoConnClient = QStringLiteral("Database Tidak Terkoneksi.\r\nSilahkan Periksa Koneksi Ke Server");
const QString kWrongLogin = QStringLiteral("User dan Password Salah.\r\nCoba Periksa Kembali Inputan Anda.");

// Creates the parent folders first, so a case can place a file at any depth of a temporary folder.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The key "Lokasi/DBFile" puts DBFile into the [Lokasi] section of the ini file QSettings writes.
void WriteIni(const QString &path, const QString &key, const QString &value)
{
    QDir().mkpath(QFileInfo(path).path());
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue(key, value);
}

// A test window that frees itself on close, and one that is kept.
class FreedForm;
class KeptForm;
// The instance variables that OpenForm fills and that each form's destructor clears through
// ReleaseInstance.
FreedForm *ffreed = nullptr;
KeptForm *fkept = nullptr;

// Two windows as every window of the program is written: each lets go of its
// instance variable in its destructor.
class FreedForm : public QWidget
{
public:
    // WA_DeleteOnClose makes closing destroy the form, so its destructor sets ffreed back to null.
    explicit FreedForm(QWidget *parent) : QWidget(parent, Qt::Dialog) { setAttribute(Qt::WA_DeleteOnClose); }
    ~FreedForm() override { ReleaseInstance(ffreed, this); }
};
class KeptForm : public QWidget
{
public:
    // Without delete-on-close, closing only hides the form; it lives until its parent, the main
    // window, is destroyed.
    explicit KeptForm(QWidget *parent) : QWidget(parent, Qt::Dialog) {}
    ~KeptForm() override { ReleaseInstance(fkept, this); }
};

// The tabs visible before anyone logs in.
const QStringList kStartTabs = {QStringLiteral("AdvPage1"), QStringLiteral("AdvPage5")};

} // namespace

class TstMainWin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QApplication::setApplicationName(QStringLiteral("Velmor"));
        // Cleared so that the environment running the tests cannot change what startup does.
        qunsetenv("VELMOR_SHARE_GROUP");
        qunsetenv("VELMOR_DB_PASSWORD");
    }

    // The live ribbon is built from the ribbon table, which the delivered
    // database and the users window also write rights from: they must agree.
    void ribbonAgreesWithTheTable()
    {
        DbFixture fx;
        Session s(fx.dir());
        Ribbon *r = s.ribbon();
        QCOMPARE(r->objectName(), QStringLiteral("AdvToolBarPager1"));
        // The live ribbon must have exactly one page for each entry in the ribbon table.
        QCOMPARE(r->pageCount(), qsizetype(RibbonPages().size()));
        QStringList live, table;
        for (int i = 0; i < r->pageCount(); ++i) {
            RibbonPage *p = r->page(i);
            QCOMPARE(r->tabBar()->tabText(i), p->caption());
            live << QStringLiteral("%1|%2").arg(p->objectName(), p->caption());
            for (RibbonToolBar *tb : p->toolBars()) {
                live << QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(i)
                            .arg(tb->objectName(), tb->caption(), tb->button()->objectName(), tb->button()->text());
                // Every toolbar button is 96x81, shows its text under the icon, and has an icon.
                QCOMPARE(tb->button()->size(), QSize(96, 81));
                QCOMPARE(tb->button()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
                QVERIFY(!tb->button()->icon().isNull());
            }
        }
        for (int i = 0; i < int(RibbonPages().size()); ++i) {
            const RibbonPageSpec &p = RibbonPages()[size_t(i)];
            table << QStringLiteral("%1|%2").arg(QString::fromLatin1(p.name), QString::fromLatin1(p.caption));
            for (const RibbonToolBarSpec &tb : RibbonToolBars())
                if (tb.page == i)
                    table << QStringLiteral("%1|%2|%3|%4|%5")
                                 .arg(i)
                                 .arg(QString::fromLatin1(tb.name), QString::fromLatin1(tb.caption),
                                      QString::fromLatin1(tb.button), QString::fromLatin1(tb.buttonCaption));
        }
        // Both lists use the same format, a page line followed by its toolbars in order, so any
        // difference in a name, caption or order fails here.
        QCOMPARE(live, table);
    }

    // The names in the rights rows are stored data: users' rows written by an
    // earlier version must still name the same pages and toolbars.
    void storedRightsNamesStay()
    {
        QStringList names;
        // Pages have level 0 and toolbars level 1, and toolbar captions keep their five leading
        // spaces, because these strings are stored in users' rows.
        for (const RightsRow &row : FullRights())
            names << QStringLiteral("%1|%2|%3").arg(row.name, row.caption).arg(row.level);
        QCOMPARE(names, QStringList({"AdvPage2|MASTER|0", "AdvToolBar5|     Master Kategori|1",
                                     "AdvToolBar4|     Master Jam|1", "AdvToolBar3|     Input Jam|1",
                                     "AdvPage3|SETTING|0", "AdvToolBar6|     Set Aktif|1", "AdvPage4|ADMIN|0",
                                     "AdvToolBar12|     Walpaper|1", "AdvToolBar11|     Otoritas User|1",
                                     "AdvToolBar9|     Identitas|1"}));
    }

    void startUp_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("server");
        // Example: on a server, DatabasePath is dbDir + "/DBFile/DBVelmor2010.mdb".
        QTest::addColumn<QString>("dbRelative");   // DatabasePath below its folder; "" for an empty path
        QTest::addColumn<bool>("connected");
        // A server uses the DBFile folder beside the program: the ini naming other.mdb is ignored.
        QTest::newRow("server, ini names another file") << "server" << true << "DBFile/DBVelmor2010.mdb" << true;
        // The folder and file renamed to other letter cases are still found, and the expected path
        // keeps the case on disk.
        QTest::newRow("server, names in other case") << "server-case" << true << "dbfile/dbvelmor2010.MDB" << true;
        // A junk file at DBFile/DBVelmor2010.mdb still makes IsServer true, but the connection
        // stays closed.
        QTest::newRow("server, database will not open") << "server-broken" << true << "DBFile/DBVelmor2010.mdb" << false;
        QTest::newRow("client with ini") << "client" << false << "DBFile/DBVelmor2010.mdb" << true;
        QTest::newRow("client, ini names in other case") << "client-case" << false << "DBFile/DBVelmor2010.mdb" << true;
        // A client without an ini, or whose ini lacks Lokasi/DBFile, gets an empty path and no
        // connection.
        QTest::newRow("client without ini") << "client-noini" << false << "" << false;
        QTest::newRow("client, ini without the key") << "client-nokey" << false << "" << false;
    }
    void startUp()
    {
        QFETCH(QString, layout);
        QFETCH(bool, server);
        QFETCH(QString, dbRelative);
        QFETCH(bool, connected);

        DbFixture fx(true);
        QTemporaryDir clientDir;
        QString programDir = fx.dir();
        QString dbDir = fx.dir();
        // The ini points away from the database, and yet the expected path below stays under
        // fx.dir().
        if (layout == QLatin1String("server")) {
            WriteIni(fx.dir() + QStringLiteral("/Inifile/inifile.ini"), QStringLiteral("Lokasi/DBFile"),
                     clientDir.path() + QStringLiteral("/other.mdb"));
        } else if (layout == QLatin1String("server-case")) {
            // Both renames go from the usual names to other letter cases, to show that finding the
            // database does not depend on case.
            QVERIFY(QDir(fx.dir()).rename(QStringLiteral("DBFile"), QStringLiteral("dbfile")));
            QVERIFY(QDir(fx.dir()).rename(QStringLiteral("dbfile/DBVelmor2010.mdb"), QStringLiteral("dbfile/dbvelmor2010.MDB")));
        } else if (layout == QLatin1String("server-broken")) {
            programDir = dbDir = clientDir.path();
            WriteFile(programDir + QStringLiteral("/DBFile/DBVelmor2010.mdb"), "this is no database at all");
        } else {
            programDir = clientDir.path();
            if (layout == QLatin1String("client"))
                WriteIni(programDir + QStringLiteral("/Inifile/inifile.ini"), QStringLiteral("Lokasi/DBFile"), fx.path());
            else if (layout == QLatin1String("client-case"))
                WriteIni(programDir + QStringLiteral("/inifile/INIFILE.INI"), QStringLiteral("Lokasi/DBFile"), fx.path());
            else if (layout == QLatin1String("client-nokey"))
                WriteIni(programDir + QStringLiteral("/Inifile/inifile.ini"), QStringLiteral("Lain/DBFile"), fx.path());
        }

        Session s(programDir);
        QCOMPARE(s.main->IsServer(), server);
        // The expected path is joined from dbDir and the row's relative path, so in the
        // server-case row it has the lower-case names.
        QCOMPARE(s.main->DatabasePath(), dbRelative.isEmpty() ? QString() : dbDir + QLatin1Char('/') + dbRelative);
        QCOMPARE(s.modul->ADOConnection1.isOpen(), connected);
        // "Konek DB" (AdvToolBar2) shows only without a connection; AdvToolBar8 shows only with
        // one.
        QCOMPARE(s.toolBar(QStringLiteral("AdvToolBar2"))->isShown(), !connected);
        QCOMPARE(s.toolBar(QStringLiteral("AdvToolBar8"))->isShown(), connected);
        QCOMPARE(s.visibleTabs(), kStartTabs);
        QCOMPARE(s.ribbon()->currentIndex(), 0);
        QCOMPARE(s.main->AdvGlowButton7->text(), QStringLiteral("Login"));
        QVERIFY(!s.main->StatusText(0).isEmpty());
        QVERIFY(s.main->StatusText(1).isEmpty());
        QVERIFY(s.main->windowState() & Qt::WindowMaximized);
        QVERIFY(s.ui.boxes.isEmpty());
        QVERIFY(!flogin->isVisible());
        // Reading the configuration must never create or change it.
        if (layout == QLatin1String("client-noini"))
            QVERIFY(QDir(programDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

        // Clients start no programs; only a server shares its database folder.
        if (!server) {
            QVERIFY(s.ui.started.isEmpty());
            return;
        }
        // The shared folder is the one that holds the database file.
        const QString folder = QFileInfo(s.main->DatabasePath()).path();
        // Three commands run, in this order: change the group, set the permissions, then add the
        // share.
        QCOMPARE(s.ui.started.size(), 3);
        QCOMPARE(s.ui.started[0].program, QStringLiteral("chgrp"));
        QCOMPARE(s.ui.started[0].args, QStringList({"-R", "users", folder}));
        QCOMPARE(s.ui.started[1].program, QStringLiteral("chmod"));
        // g+rwX gives the group read and write access, with execute only on folders, and o-rwx
        // removes all access for others.
        QCOMPARE(s.ui.started[1].args, QStringList({"-R", "g+rwX,o-rwx", folder}));
        QCOMPARE(s.ui.started[2].program, QStringLiteral("net"));
        // The share is named after the database file, gives the users group full access and
        // refuses guests.
        QCOMPARE(s.ui.started[2].args, QStringList({"usershare", "add", "DBVelmor2010.mdb", folder, "Velmor database",
                                                    "Unix Group\\users:F", "guest_ok=n"}));
    }

    void statusTextsByPlace()
    {
        DbFixture fx;
        QTemporaryDir clientDir;
        QString serverText, clientText, serverTitle, clientTitle;
        {
            Session s(fx.dir());
            serverText = s.main->StatusText(0);
            serverTitle = s.main->windowTitle();
        }
        {
            Session s(clientDir.path());
            clientText = s.main->StatusText(0);
            clientTitle = s.main->windowTitle();
        }
        // The status text tells server from client, while the window title is the same for both.
        QVERIFY(serverText != clientText);
        QCOMPARE(serverTitle, clientTitle);
        QVERIFY(!serverTitle.isEmpty());
    }

    void login_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");    // "" = logged in
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("emptied");
        QTest::addColumn<bool>("enterKeys");
        const int info = int(MsgType::Information), warn = int(MsgType::Warning);
        QTest::newRow("blank user") << "" << "rahasia" << "User Harus Diisi !" << info << "cxTextEdit1" << false << false;
        // Blank-only input counts as empty, and the user box is checked before the password.
        QTest::newRow("blanks only, user tested first") << "   " << " " << "User Harus Diisi !" << info << "cxTextEdit1" << false << false;
        QTest::newRow("blank password") << "admin" << "  " << "Password Harus Diisi !" << info << "cxTextEdit2" << false << false;
        // Every failed lookup shows the same warning, empties both boxes and puts focus back on
        // the user box.
        QTest::newRow("wrong password") << "admin" << "Rahasia" << kWrongLogin << warn << "cxTextEdit1" << true << false;
        QTest::newRow("unknown user") << "nobody" << "rahasia" << kWrongLogin << warn << "cxTextEdit1" << true << false;
        QTest::newRow("inactive user") << "budi" << "budi" << kWrongLogin << warn << "cxTextEdit1" << true << false;
        // The name is looked up as typed: a trailing blank makes "admin " a different, unknown
        // user.
        QTest::newRow("trailing blank is looked up") << "admin " << "rahasia" << kWrongLogin << warn << "cxTextEdit1" << true << false;
        // The quotes in the name are matched as plain text, so this fails like any unknown user.
        QTest::newRow("injection in the name") << "x' or '1'='1" << "y" << kWrongLogin << warn << "cxTextEdit1" << true << false;
        QTest::newRow("right user and password") << "admin" << "rahasia" << "" << 0 << "" << false << false;
        QTest::newRow("by Enter keys") << "admin" << "rahasia" << "" << 0 << "" << false << true;
        // "ADMIN" logs in as admin, so the name is matched regardless of letter case.
        QTest::newRow("name in other case") << "ADMIN" << "rahasia" << "" << 0 << "" << false << false;
        // Quotes in the name and the password are harmless, because the name goes in as a query
        // parameter.
        QTest::newRow("quote in name and password") << "o'neil" << "it's" << "" << 0 << "" << false << false;
    }
    void login()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(int, type);
        QFETCH(QString, focus);
        QFETCH(bool, emptied);
        QFETCH(bool, enterKeys);

        DbFixture fx;
        AddUser(fx, QStringLiteral("admin"), QStringLiteral("rahasia"));
        AddUser(fx, QStringLiteral("budi"), QStringLiteral("budi"), false);
        AddUser(fx, QStringLiteral("o'neil"), QStringLiteral("it's"));
        // Only the users who log in successfully need a rights row; AdvPage2 makes a successful
        // login visible in the tabs.
        AddRights(fx, QStringLiteral("admin"), {QStringLiteral("AdvPage2=1")});
        AddRights(fx, QStringLiteral("o'neil"), {QStringLiteral("AdvPage2=1")});
        Session s(fx.dir());
        s.login(user, password, enterKeys);

        if (message.isEmpty()) {
            QVERIFY(s.ui.boxes.isEmpty());
            QVERIFY(!flogin->isVisible());
            QCOMPARE(s.main->AdvGlowButton7->text(), QStringLiteral("Logout"));
            QCOMPARE(s.visibleTabs(), QStringList({"AdvPage1", "AdvPage2", "AdvPage5"}));
            return;
        }
        QCOMPARE(s.ui.texts(), QStringList{message});
        QCOMPARE(int(s.ui.boxes[0].type), type);
        QCOMPARE(s.ui.boxes[0].buttons, int(mbOK));
        QVERIFY(flogin->isVisible());
        QCOMPARE(flogin->focusWidget()->objectName(), focus);
        QCOMPARE(flogin->cxTextEdit1->text(), emptied ? QString() : user);
        QCOMPARE(flogin->cxTextEdit2->text(), emptied ? QString() : password);
        QCOMPARE(s.main->AdvGlowButton7->text(), QStringLiteral("Login"));
        QCOMPARE(s.visibleTabs(), kStartTabs);

        // Cancelling leaves everything as it was; the next showing starts empty.
        QTest::mouseClick(flogin->bbatal, Qt::LeftButton);
        QVERIFY(!flogin->isVisible());
        // Text typed while the window is hidden must be cleared the next time it is shown.
        flogin->cxTextEdit1->setText(QStringLiteral("left over"));
        QTest::mouseClick(s.main->AdvGlowButton7, Qt::LeftButton);
        QVERIFY(flogin->isVisible());
        QVERIFY(flogin->cxTextEdit1->text().isEmpty());
        QCOMPARE(flogin->focusWidget(), flogin->cxTextEdit1);
    }

    void passwordNeverInSql()
    {
        DbFixture fx;
        AddUser(fx, QStringLiteral("admin"), QStringLiteral("rahasia"));
        Session s(fx.dir());
        s.login(QStringLiteral("admin"), QStringLiteral("rahasia"));
        QCOMPARE(s.main->AdvGlowButton7->text(), QStringLiteral("Logout"));
        QVERIFY(!flogin->ADOQuery1.sql().contains(QStringLiteral("pwd")));
        QVERIFY(!flogin->ADOQuery1.sql().contains(QStringLiteral("rahasia")));
        // Only the user name is bound as a parameter, and only active users are selected; the
        // password is checked outside the SQL, against the stored hash.
        QCOMPARE(flogin->ADOQuery1.sql(), QStringLiteral("select * from tuser where isaktif and usr=?"));
        QCOMPARE(s.main->adqry.sql(), QStringLiteral("SELECT * FROM tmenu WHERE usr=?"));
    }

    void rights_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QStringList>("hidden");    // toolbars hidden after the login
        // The database is connected, so only AdvToolBar2 starts hidden.
        const QStringList start = {"AdvToolBar2"};  // connected: "Konek DB" is hidden
        QTest::newRow("no rights rows") << QStringList() << kStartTabs << start;
        QTest::newRow("delivered full rights")
            << QStringList({"AdvPage2=1", "AdvToolBar5=1", "AdvToolBar4=1", "AdvToolBar3=1", "AdvPage3=1",
                            "AdvToolBar6=1", "AdvPage4=1", "AdvToolBar12=1", "AdvToolBar11=1", "AdvToolBar9=1"})
            << QStringList({"AdvPage1", "AdvPage2", "AdvPage3", "AdvPage4", "AdvPage5"}) << start;
        // A null status hides a toolbar just as 0 does; AdvPage3=0 changes nothing, since that tab
        // is hidden already.
        QTest::newRow("page shown, toolbars hidden")
            << QStringList({"AdvPage4=1", "AdvToolBar11=0", "AdvToolBar9=null", "AdvPage3=0"})
            << QStringList({"AdvPage1", "AdvPage4", "AdvPage5"}) << QStringList({"AdvToolBar2", "AdvToolBar11", "AdvToolBar9"});
        // The rows are applied in select order, so a later row for the same name overrides an
        // earlier one.
        QTest::newRow("later row wins: hidden") << QStringList({"AdvPage2=1", "AdvPage2=0"}) << kStartTabs << start;
        QTest::newRow("later row wins: shown")
            << QStringList({"AdvPage2=0", "AdvPage2=1"}) << QStringList({"AdvPage1", "AdvPage2", "AdvPage5"}) << start;
        // A rights name must match an object name exactly in letter case, or the row is ignored.
        QTest::newRow("other letter case changes nothing")
            << QStringList({"advpage2=1", "ADVPAGE3=1", "advtoolbar7=0"}) << kStartTabs << start;
        QTest::newRow("Info tab can be hidden") << QStringList({"AdvPage5=0"}) << QStringList({"AdvPage1"}) << start;
        // AdvToolBar10 is never hidden by a row, while AdvToolBar7 on the first page is.
        QTest::newRow("Info toolbar never matched") << QStringList({"AdvToolBar10=0"}) << kStartTabs << start;
        QTest::newRow("System toolbars are walked")
            << QStringList({"AdvToolBar7=0", "AdvPage1=0"}) << QStringList({"AdvPage5"})
            << QStringList({"AdvToolBar2", "AdvToolBar7"});
        // Names that match no page or toolbar, including an empty one, are ignored.
        QTest::newRow("names of nothing") << QStringList({"Master=1", "AdvGlowButton2=0", ""}) << kStartTabs << start;
    }
    void rights()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, tabs);
        QFETCH(QStringList, hidden);
        DbFixture fx;
        AddUser(fx, QStringLiteral("admin"), QStringLiteral("rahasia"));
        AddUser(fx, QStringLiteral("lain"), QStringLiteral("lain"));
        AddRights(fx, QStringLiteral("admin"), rows);
        // Another user's rows never count.
        AddRights(fx, QStringLiteral("lain"), {QStringLiteral("AdvPage3=1"), QStringLiteral("AdvToolBar5=0")});
        Session s(fx.dir());
        // The name is typed as "Admin", yet admin's rows are still found and applied.
        s.login(QStringLiteral("Admin"), QStringLiteral("rahasia"));
        QVERIFY(s.ui.boxes.isEmpty());
        QCOMPARE(s.main->AdvGlowButton7->text(), QStringLiteral("Logout"));
        QCOMPARE(s.visibleTabs(), tabs);
        QCOMPARE(s.hiddenToolBars(), hidden);
    }

    void logoutAndSecondUser()
    {
        DbFixture fx;
        AddUser(fx, QStringLiteral("admin"), QStringLiteral("rahasia"));
        AddUser(fx, QStringLiteral("guru"), QStringLiteral("guru"));
        AddRights(fx, QStringLiteral("admin"), {"AdvPage2=1", "AdvPage4=1", "AdvToolBar4=0", "AdvPage5=0"});
        AddRights(fx, QStringLiteral("guru"), {"AdvPage3=1", "AdvPage2=1", "AdvToolBar3=0"});
        Session s(fx.dir());
        s.main->show();
        s.login(QStringLiteral("admin"), QStringLiteral("rahasia"));
        QCOMPARE(s.visibleTabs(), QStringList({"AdvPage1", "AdvPage2", "AdvPage4"}));
        // Index 3 is selected so that logout has to move the current tab to a visible one.
        s.ribbon()->setCurrentIndex(3);
        // When VELMOR_SHOT is set, a picture of the logged-in window is saved there.
        const QString shot = qEnvironmentVariable("VELMOR_SHOT");
        if (!shot.isEmpty())
            s.main->grab().save(shot);

        s.logout();
        // Pages 1 to 3 hide again; toolbars and the other pages stay as the rights left them.
        QCOMPARE(s.visibleTabs(), QStringList({"AdvPage1"}));
        QCOMPARE(s.hiddenToolBars(), QStringList({"AdvToolBar2", "AdvToolBar4"}));
        // After logout the current tab is always one of the visible tabs.
        QVERIFY(s.ribbon()->isTabVisible(s.ribbon()->currentIndex()));

        s.login(QStringLiteral("guru"), QStringLiteral("guru"));
        QCOMPARE(s.main->AdvGlowButton7->text(), QStringLiteral("Logout"));
        QCOMPARE(s.visibleTabs(), QStringList({"AdvPage1", "AdvPage2", "AdvPage3"}));
        // Guru's rows add to what admin's rows left: AdvToolBar4 stays hidden, and AdvPage4 and
        // AdvPage5 stay out of view.
        QCOMPARE(s.hiddenToolBars(), QStringList({"AdvToolBar2", "AdvToolBar4", "AdvToolBar3"}));
        QVERIFY(s.ui.boxes.isEmpty());

    }

    void databaseFailure_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("breakWhat");
        QTest::newRow("server, file gone") << true << "file";
        QTest::newRow("client, file gone") << false << "file";
        QTest::newRow("server, rights table gone") << true << "tmenu";
        QTest::newRow("client, users table gone") << false << "tuser";
    }
    void databaseFailure()
    {
        QFETCH(bool, server);
        QFETCH(QString, breakWhat);
        DbFixture fx;
        AddUser(fx, QStringLiteral("admin"), QStringLiteral("rahasia"));
        QTemporaryDir clientDir;
        if (!server)
            WriteIni(clientDir.path() + QStringLiteral("/Inifile/inifile.ini"), QStringLiteral("Lokasi/DBFile"), fx.path());
        Session s(server ? fx.dir() : clientDir.path());
        QCOMPARE(s.main->IsServer(), server);
        QVERIFY(s.modul->ADOConnection1.isOpen());
        if (breakWhat == QLatin1String("file")) {
            // The connection is closed first so that the file can be renamed, leaving no database
            // for the login to find.
            s.modul->ADOConnection1.close();
            QVERIFY(QFile::rename(fx.path(), fx.path() + QStringLiteral(".moved")));
        } else {
            // Dropping a table leaves the file in place, but the login query fails.
            fx.exec(QStringLiteral("drop table ") + breakWhat);
        }
        s.login(QStringLiteral("admin"), QStringLiteral("rahasia"));
        // The server's message points at the database and the client's at the connection to the
        // server.
        QCOMPARE(s.ui.texts(), QStringList{server ? kNoConnServer : kNoConnClient});
        QCOMPARE(s.ui.boxes[0].type, MsgType::Warning);
        QVERIFY(!flogin->isVisible());
        QCOMPARE(s.main->AdvGlowButton7->text(), QStringLiteral("Login"));
        QCOMPARE(s.visibleTabs(), kStartTabs);
    }

    void closeQuestion_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Keluar, No") << true << int(mrNo) << false;
        QTest::newRow("Keluar, Yes") << true << int(mrYes) << true;
        QTest::newRow("close box, No") << false << int(mrNo) << false;
        QTest::newRow("close box, Yes") << false << int(mrYes) << true;
        // Closing the question itself, without answering, counts as Yes when the window's close
        // box was used.
        QTest::newRow("close box, question closed") << false << int(mrNone) << true;
    }
    void closeQuestion()
    {
        QFETCH(bool, byButton);
        QFETCH(int, answer);
        QFETCH(bool, closes);
        DbFixture fx;
        Session s(fx.dir());
        s.main->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.main.get()));
        QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
        s.ui.answers.enqueue(answer);
        bool closed = false;
        auto closeMain = [&] {
            if (byButton)
                QTest::mouseClick(s.button(QStringLiteral("AdvGlowButton5")), Qt::LeftButton);
            else
                closed = s.main->windowHandle()->close();
        };
        if (closes) {
            // The program's own loop must end when the window closes.
            QTimer::singleShot(0, closeMain);
            // The safety timer ends the loop after five seconds so that a window that never closes
            // cannot hang the test; if it is still running, the program ended the loop itself.
            QTimer safety;
            safety.setSingleShot(true);
            connect(&safety, &QTimer::timeout, qApp, &QCoreApplication::quit);
            safety.start(5000);
            QCOMPARE(qApp->exec(), 0);
            QVERIFY2(safety.isActive(), "the program did not end");
            // lastWindowClosed fires exactly once, and that ends the application loop.
            QCOMPARE(lastClosed.size(), 1);
        } else {
            closeMain();
            QCOMPARE(lastClosed.size(), 0);
        }
        if (!byButton)
            QCOMPARE(closed, closes);
        QCOMPARE(s.ui.texts(), QStringList{QStringLiteral("Anda Ingin keluar?")});
        QCOMPARE(s.ui.boxes[0].type, MsgType::Confirmation);
        QCOMPARE(s.ui.boxes[0].buttons, int(mbYes | mbNo));
        QCOMPARE(s.main->isVisible(), !closes);
    }

    // The real question box: closed by its own close button (a close event,
    // which the window manager's close button and Alt+F4 send) it counts as
    // yes and the program ends; Escape answers No and it keeps running.
    // No Alt+letter chord types its letter into the login's boxes.
    void loginAltChordsTypeNothing()
    {
        DbFixture fx;
        Session s(fx.dir());
        s.main->show();
        ShowModal(flogin);
        QVERIFY(QTest::qWaitForWindowActive(flogin));
        // The list holds the Alt chords that typed a letter into the login's boxes, and it must be
        // empty.
        QCOMPARE(Drive::AltChordsThatType(flogin), QStringList());
        flogin->hide();
    }

    void closeQuestionRealBox_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("closes");
        QTest::newRow("box closed") << "close" << true;
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("No clicked") << "no" << false;
        QTest::newRow("Yes clicked") << "yes" << true;
    }
    void closeQuestionRealBox()
    {
        QFETCH(QString, how);
        QFETCH(bool, closes);
        DbFixture fx;
        Session s(fx.dir());
        RealBoxes real;
        s.main->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.main.get()));
        QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
        QString asked;
        // Answers the next real message box the way the row names and stores its text in asked.
        OnNextBox(
            [how](QMessageBox *box) { AnswerBox(box, how); },
            &asked);
        auto keluar = [&] { QTest::mouseClick(s.button(QStringLiteral("AdvGlowButton5")), Qt::LeftButton); };
        if (closes) {
            // The program's own loop must end when the window closes.
            QTimer::singleShot(0, s.main.get(), keluar);
            QTimer safety;
            safety.setSingleShot(true);
            connect(&safety, &QTimer::timeout, qApp, &QCoreApplication::quit);
            safety.start(5000);
            QCOMPARE(qApp->exec(), 0);
            QVERIFY2(safety.isActive(), "the program did not end");
        } else {
            keluar();
        }
        QCOMPARE(asked, QStringLiteral("Anda Ingin keluar?"));
        QCOMPARE(lastClosed.size(), closes ? 1 : 0);
        QCOMPARE(s.main->isVisible(), !closes);
        QVERIFY(s.ui.boxes.isEmpty());
    }

    void wallpaper_data()
    {
        QTest::addColumn<QString>("file");      // "" = none
        QTest::addColumn<QSize>("size");        // picture size; empty = not a picture
        QTest::newRow("no wallpaper") << "" << QSize();
        QTest::newRow("small, centred") << "Walpaper/Walpaper.png" << QSize(120, 80);
        QTest::newRow("large, clipped") << "walpaper/WALPAPER.PNG" << QSize(3000, 2000);
        QTest::newRow("odd size") << "walpaper/walpaper.png" << QSize(121, 79);
        QTest::newRow("not a picture") << "Walpaper/Walpaper.png" << QSize();
    }
    void wallpaper()
    {
        QFETCH(QString, file);
        QFETCH(QSize, size);
        DbFixture fx;
        QImage picture;
        if (!file.isEmpty()) {
            if (size.isEmpty()) {
                // A file with the wallpaper's name whose bytes are not a picture.
                WriteFile(fx.dir() + QLatin1Char('/') + file, "no picture here");
            } else {
                // Every pixel tells where it came from, so a shift or a stretch shows.
                picture = QImage(size, QImage::Format_RGB32);
                for (int y = 0; y < size.height(); ++y)
                    for (int x = 0; x < size.width(); ++x)
                        picture.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + (y / 256)));
                QDir().mkpath(QFileInfo(fx.dir() + QLatin1Char('/') + file).path());
                QVERIFY(picture.save(fx.dir() + QLatin1Char('/') + file, "PNG"));
            }
        }
        Session s(fx.dir());
        QWidget *image = s.main->findChild<QWidget *>(QStringLiteral("AdvOfficeImage1"));
        QCOMPARE(image, s.main->AdvOfficeImage1);
        // The wallpaper is read only when the window is shown, so before that there is no image
        // yet.
        QVERIFY(s.main->AdvOfficeImage1->image().isNull()); // read when the window is shown
        s.main->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.main.get()));
        QCOMPARE(s.main->AdvOfficeImage1->image().isNull(), size.isEmpty());
        if (!size.isEmpty())
            QCOMPARE(s.main->AdvOfficeImage1->image().size(), size);
        QVERIFY(s.ui.boxes.isEmpty());

        QWidget *panel = s.main->findChild<QWidget *>(QStringLiteral("RzPanel1"));
        const QImage shown = panel->grab().toImage();
        s.main->AdvOfficeImage1->clear();
        // Grabbing again after clearing gives the background gradient alone, which serves as the
        // expected colour outside the picture.
        const QImage gradient = panel->grab().toImage();
        QCOMPARE(shown.size(), image->size());
        QVERIFY(gradient.pixel(0, 0) != gradient.pixel(0, gradient.height() - 1));
        // The picture is centred: in an image widget 1000 wide, a 120-wide picture starts at x 440
        // and a 3000-wide one at -1000, so only its middle shows.
        const QPoint offset((image->width() - size.width()) / 2, (image->height() - size.height()) / 2);
        int onPicture = 0;
        // Samples every 11th column of every 7th row, and any sample that is not the picture's
        // pixel or the gradient's fails.
        for (int y = 0; y < shown.height(); y += 7) {
            for (int x = 0; x < shown.width(); x += 11) {
                const QPoint p = QPoint(x, y) - offset;
                const bool inside = !picture.isNull() && picture.rect().contains(p);
                const QRgb want = inside ? picture.pixel(p) : gradient.pixel(x, y);
                if (shown.pixel(x, y) != want)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
                onPicture += inside;
            }
        }
        // Where there is a picture, at least one sample must land on it.
        QCOMPARE(onPicture > 0, !picture.isNull());

        // The wallpaper window writes a new file and asks for a reload.
        QImage next(10, 10, QImage::Format_RGB32);
        next.fill(Qt::red);
        const QString nextPath = fx.dir() + QLatin1Char('/') + (file.isEmpty() ? QStringLiteral("Walpaper/Walpaper.png") : file);
        QDir().mkpath(QFileInfo(nextPath).path());
        QVERIFY(next.save(nextPath, "PNG"));
        // Reloading reads the file again from disk, so the new 10x10 picture replaces the old one.
        s.main->LoadWallpaper();
        QCOMPARE(s.main->AdvOfficeImage1->image().size(), QSize(10, 10));
    }

    // Each ribbon button opens its window: the masters anew after they close,
    // the others as the one instance they keep.
    void ribbonOpensItsWindows()
    {
        DbFixture fx(true);
        Session s(fx.dir());
        s.button(QStringLiteral("AdvGlowButton2"))->click();
        QVERIFY(fmkategori && fmkategori->isVisible());
        QCOMPARE(fmkategori->windowModality(), Qt::ApplicationModal);
        QPointer<Tfmkategori> first = fmkategori;
        QTest::mouseClick(fmkategori->findChild<QPushButton *>(QStringLiteral("btnkeluar")), Qt::LeftButton);
        // The form is deleted later on close, so the check waits until the pointer becomes null.
        QTRY_VERIFY(first.isNull());
        QVERIFY(!fmkategori);
        s.button(QStringLiteral("AdvGlowButton2"))->click();
        QVERIFY(fmkategori && fmkategori->isVisible());
        fmkategori->close();

        s.button(QStringLiteral("AdvGlowButton3"))->click();
        QVERIFY(fmjam && fmjam->isVisible());
        fmjam->findChild<QPushButton *>(QStringLiteral("btnkeluar"))->click();
        QTRY_VERIFY(!fmjam);

        s.button(QStringLiteral("AdvGlowButton8"))->click();
        QVERIFY(fkonekDB && fkonekDB->isVisible());
        TfkonekDB *konek = fkonekDB;
        fkonekDB->BtnKeluar->click();
        s.button(QStringLiteral("AdvGlowButton8"))->click();
        // The database window is kept after leaving, so the button shows the same instance again.
        QCOMPARE(fkonekDB, konek);
        fkonekDB->BtnKeluar->click();

        s.button(QStringLiteral("AdvGlowButton10"))->click();
        QVERIFY(fidentitas && fidentitas->isVisible() && fidentitas->btnedit->isVisible());
        fidentitas->btnkeluar->click();
        s.button(QStringLiteral("AdvGlowButton11"))->click();
        QVERIFY(fotoritas_user && fotoritas_user->isVisible());
        fotoritas_user->btnkeluar->click();

        // Set Walpaper reloads the main window's picture at once.
        QDir().mkpath(fx.dir() + QStringLiteral("/Walpaper"));
        QImage pic(12, 8, QImage::Format_RGB32);
        pic.fill(Qt::darkGreen);
        const QString png = fx.dir() + QStringLiteral("/chosen.png");
        QVERIFY(pic.save(png, "PNG"));
        s.button(QStringLiteral("AdvGlowButton12"))->click();
        QVERIFY(fwalpaper && fwalpaper->isVisible());
        // Queued before RzBitBtn1 is clicked so that the file dialog returns the picture.
        s.ui.fileNames.enqueue(png);
        fwalpaper->RzBitBtn1->click();
        fwalpaper->RzBitBtn2->click();
        // Setting the wallpaper resizes the main window's picture at once, without showing the
        // window again.
        QCOMPARE(s.main->AdvOfficeImage1->image().size(), QSize(12, 8));
        // The comma operator clicks first and then checks that the window is open.
        QVERIFY((s.button(QStringLiteral("AdvGlowButton4"))->click(), finpjam && finpjam->isVisible()));
        QVERIFY((s.button(QStringLiteral("AdvGlowButton6"))->click(), fsetjamaktif && fsetjamaktif->isVisible()));
    }

    void infoWindow()
    {
        DbFixture fx;
        Session s(fx.dir());
        QVERIFY(!finfo);
        QTest::mouseClick(s.button(QStringLiteral("AdvGlowButton9")), Qt::LeftButton);
        QVERIFY(finfo && finfo->isVisible());
        QCOMPARE(finfo->windowModality(), Qt::ApplicationModal);
        // The information window has no close button; it is left only through Ok.
        QVERIFY(!(finfo->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!finfo->windowTitle().isEmpty());
        for (QLabel *l : {finfo->lbltitle, finfo->lblsubtitle, finfo->lblheading, finfo->lbltext})
            QVERIFY(!l->text().isEmpty());
        QCOMPARE(finfo->btnkeluar->text(), QStringLiteral("&Ok"));
        Tfinfo *first = finfo;
        QTest::mouseClick(finfo->btnkeluar, Qt::LeftButton);
        QVERIFY(!first->isVisible());
        QTest::mouseClick(s.button(QStringLiteral("AdvGlowButton9")), Qt::LeftButton);
        // Ok only hides the window, and the button shows the same instance again.
        QCOMPARE(finfo, first);
        QVERIFY(finfo->isVisible());
        QVERIFY(s.ui.boxes.isEmpty());
    }

    void openFormLifetimes()
    {
        DbFixture fx;
        Session s(fx.dir());
        // OpenForm stores the new form in ffreed and shows it modal.
        FreedForm *a = OpenForm(ffreed, s.main.get());
        QCOMPARE(a, ffreed);
        QVERIFY(a->isVisible() && a->isModal());
        QPointer<FreedForm> guard(a);
        a->close();
        // Deletion on close is deferred, so the check waits for it.
        QTRY_VERIFY(!guard);
        QVERIFY(!ffreed);
        QVERIFY(OpenForm(ffreed, s.main.get()));
        ffreed->close();
        QTRY_VERIFY(!ffreed);

        KeptForm *k = OpenForm(fkept, s.main.get());
        k->close();
        // A kept form that was closed is reused, not created again.
        QCOMPARE(OpenForm(fkept, s.main.get()), k);
        // Forms live until the program ends, with the main window.
        s.main.reset();
        // Destroying the main window destroys its child forms, whose destructors clear fkept and
        // flogin.
        QVERIFY(!fkept);
        QVERIFY(!flogin);
    }
};

QTEST_MAIN(TstMainWin)
#include "tst_mainwin.moc"
