/*
 * Drives the user-rights window of the administration program end to end. A Users object builds
 * the program over a fresh DbFixture and opens the window from the ribbon. It works the window
 * through Drive clicks and typing, and reads back the user list, the rights grid and the stored
 * tuser and tmenu rows. Its login helper logs in through the login window and reports which ribbon
 * pages and toolbars the stored rights leave in sight. A ScriptedUi records every message box, so
 * tests check texts and queue answers. The tests cover layout, Tambah with Create Menu, Simpan,
 * Edit, Batal and Hapus, the rule tying a page's Status box to its toolbars' boxes, name clashes,
 * and hashed passwords.
 */
#include "dbfixture.h"
#include "drive.h"
#include "passwords.h"
#include "ribbon.h"
#include "ribbontable.h"
#include "scriptedui.h"
#include "ulogin.h"
#include "umain.h"
#include "umodul.h"
#include "uotoritas_user.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {

// Texts the window's boxes must match exactly; kWrongLogin includes its CRLF line break.
const QString kNoUser = QStringLiteral("Isikan Dahulu User nya.");
const QString kNoPassword = QStringLiteral("Isikan Dahulu Passwordnya nya.");
const QString kConfirm = QStringLiteral("Anda Yakin Akan Menghapus Data?");
const QString kWrongLogin = QStringLiteral("User dan Password Salah.\r\nCoba Periksa Kembali Inputan Anda.");

// The rows "Create Menu" writes, in order: name|caption|level.
QStringList RightsRows()
{
    // Each expected row is written as "name|caption|level", the same "|"-joined form that db.rows
    // returns, so the two compare as lists.
    QStringList rows;
    for (const RightsRow &r : FullRights())
        rows << QStringLiteral("%1|%2|%3").arg(r.name, r.caption).arg(r.level);
    return rows;
}
// Built once from FullRights and used as the expected content of every user's rights after Create
// Menu.
const QStringList kFullRights = RightsRows();

QString HashOnce(const QString &password)
{
    // Hashing is slow on purpose; each password is hashed once per run.
    static QHash<QString, QString> hashes;
    if (!hashes.contains(password))
        hashes.insert(password, HashPassword(password));
    return hashes.value(password);
}

// The administration program over a fresh database holding the delivered
// rows (user "admin", password "admin", full rights), with the users window
// opened from the ribbon and driven as a user would.
class Users
{
public:
    // Extra users are inserted before the program starts, so the window's first load sees them.
    // The program directory is pointed at the fixture's directory before Tfmodul and Tfmain are
    // created, and open() comes last, once everything exists.
    explicit Users(const QStringList &activeUsers = {}, const QStringList &inactiveUsers = {})
    {
        for (const QString &u : activeUsers)
            addUser(u, QStringLiteral("pw"), true);
        for (const QString &u : inactiveUsers)
            addUser(u, QStringLiteral("pw"), false);
        SetProgramDir(db.dir());
        modul = std::make_unique<Tfmodul>();
        main = std::make_unique<Tfmain>(db.dir());
        // The login window is created with main passed in and is not kept here; login() reaches it
        // through the global flogin.
        new Tflogin(main.get());
        open();
    }
    ~Users()
    {
        // The program is torn down in the reverse order of construction. The program directory is
        // then cleared, so the next test does not start over this fixture's directory.
        main.reset();
        modul.reset();
        SetProgramDir(QString());
    }

    void addUser(const QString &name, const QString &password, bool active)
    {
        db.exec(QStringLiteral("insert into tuser (usr, pwd, isaktif) values (?, ?, ?)"),
                {name, HashOnce(password), active ? 1 : 0});
    }

    // The "Otoritas User" button of the ribbon's "Admin" page.
    void open()
    {
        // Clicking the ribbon button is what shows the window. w is then taken from the global
        // fotoritas_user, which keluarHidesAndShowingReloads shows to be the same object on each
        // opening.
        main->findChild<QToolButton *>(QStringLiteral("AdvGlowButton11"))->click();
        w = fotoritas_user;
        // QVERIFY returns only from open(), not from the calling test, although the failure is
        // still recorded.
        QVERIFY(w && w->isVisible());
    }

    template <typename T = QWidget>
    T *get(const QString &name) const
    {
        return Drive::Get<T>(w, name);
    }

    // Clicks a button the user can see; a hidden one fails.
    bool click(const QString &name) { return Drive::Click(w, name); }
    void type(const QString &field, const QString &text) { Drive::Type(w, field, text); }
    void clear(const QString &field) { Drive::Clear(w, field); }
    void enter(const QString &field) { Drive::Enter(w, field); }

    // Tambah, a name and a password, then "Create Menu".
    bool addWithMenu(const QString &name, const QString &password)
    {
        // Returns false when Tambah cannot be clicked. cxDBTextEdit1 is the User box and
        // cxDBTextEdit2 the Password box.
        if (!click(QStringLiteral("btntambah")))
            return false;
        type(QStringLiteral("cxDBTextEdit1"), name);
        type(QStringLiteral("cxDBTextEdit2"), password);
        return click(QStringLiteral("bcreate"));
    }

    void selectUser(const QString &name)
    {
        // Matches the column 0 text exactly, with no case folding. The click goes to the viewport
        // at the cell's centre, since an item view takes mouse input there.
        TDbGrid *g = w->cxGrid1DBTableView1;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            if (g->model()->index(r, 0).data().toString() == name) {
                QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(r, 0)).center());
                return;
            }
        // A name not in the list fails the running test.
        QFAIL(qPrintable(QStringLiteral("user %1 is not listed").arg(name)));
    }
    void editUser(const QString &name)
    {
        selectUser(name);
        QVERIFY(click(QStringLiteral("btnedit")));
    }

    // Ticks or clears a Status box: with the mouse on the box, or by
    // selecting the cell and pressing Space.
    void toggle(int row, bool keyboard)
    {
        // Column 1 of the rights grid holds the Status check boxes.
        TDbGrid *g = w->cxGridDBTableView1;
        const QModelIndex idx = g->model()->index(row, 1);
        const QRect cell = g->visualRect(idx);
        QVERIFY(cell.isValid());
        if (keyboard) {
            // The keyboard path clicks 3 px inside the cell's right edge to select it, then sends
            // Space to the grid.
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 3, cell.center().y()));
            QTest::keyClick(g, Qt::Key_Space);
            return;
        }
        // The mouse path builds a style option marked as having a check indicator, so that the
        // grid's style reports where it draws the box, and then clicks that box's centre.
        QStyleOptionViewItem opt;
        opt.initFrom(g);
        opt.rect = cell;
        opt.features = QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = g->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, g);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, box.center());
    }

    // The users list as shown.
    QStringList listed() const
    {
        QStringList out;
        const QAbstractItemModel *m = w->cxGrid1DBTableView1->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data().toString();
        return out;
    }
    // The rights grid as shown: "caption|1" or "caption|0".
    QStringList rightsShown() const
    {
        // A cell counts as ticked only when its CheckStateRole equals Qt::Checked.
        QStringList out;
        const QAbstractItemModel *m = w->cxGridDBTableView1->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data().toString() + QLatin1Char('|')
                       + (m->index(r, 1).data(Qt::CheckStateRole).toInt() == Qt::Checked ? "1" : "0");
        return out;
    }
    // A user's rights rows as stored, in the order the database returns them.
    QStringList rights(const QString &user)
    {
        // There is no ORDER BY, so the comparison with kFullRights also checks that the rows were
        // inserted in FullRights order.
        return db.rows(QStringLiteral("select nama_menu, caption_menu, lvl from tmenu where usr=?"), {user});
    }
    QString statuses(const QString &user)
    {
        // One character per rights row, in stored order; full rights read "1111111111".
        return db.rows(QStringLiteral("select status from tmenu where usr=?"), {user}).join(QString());
    }
    // Each row reads "usr|isaktif", such as "admin|1".
    QStringList users() { return db.rows(QStringLiteral("select usr, isaktif from tuser")); }

    QStringList buttonsInSight() const
    {
        QStringList out;
        // isVisibleTo(w) asks whether the button would show while w is shown, so the check holds
        // even when w itself is hidden.
        for (const char *n : {"btntambah", "btnsimpan", "btnedit", "btnbatal", "btnhapus", "btnkeluar"})
            if (get<QPushButton>(QString::fromLatin1(n))->isVisibleTo(w))
                out << QString::fromLatin1(n);
        return out;
    }
    // Page 0 is the user list and page 1 the edit page with the rights grid.
    int page() const { return w->cxPageControl1->currentIndex(); }

    // Leaves the users window and logs in through the login window. Returns
    // whether the login took; a refused one leaves the login window closed.
    bool login(const QString &user, const QString &password)
    {
        if (w->isVisible())
            w->btnkeluar->click();
        // AdvGlowButton7 reads "Logout" while someone is logged in. Clicking it then logs out, and
        // the next click opens the login window.
        if (main->AdvGlowButton7->text() == QLatin1String("Logout"))
            main->AdvGlowButton7->click();
        main->AdvGlowButton7->click();
        // The login window may not open at all, and the login then counts as refused.
        if (!flogin || !flogin->isVisible())
            return false;
        QTest::keyClicks(flogin->cxTextEdit1, user);
        QTest::keyClicks(flogin->cxTextEdit2, password);
        QTest::mouseClick(flogin->blogin, Qt::LeftButton);
        // The login has taken only if the button now offers Logout.
        const bool in = main->AdvGlowButton7->text() == QLatin1String("Logout");
        // On a refused login, Batal closes the login window, so the next login() starts from a
        // closed one.
        if (!in)
            flogin->bbatal->click();
        return in;
    }
    QStringList visibleTabs() const
    {
        QStringList out;
        Ribbon *r = main->AdvToolBarPager1;
        for (int i = 0; i < r->pageCount(); ++i)
            if (r->isTabVisible(i))
                out << r->page(i)->objectName();
        return out;
    }
    // The hidden toolbars of the pages the rights cover.
    QStringList hiddenToolBars() const
    {
        QStringList out;
        Ribbon *r = main->AdvToolBarPager1;
        for (int i = 1; i <= 3; ++i)
            for (RibbonToolBar *tb : r->page(i)->toolBars())
                if (!tb->isShown())
                    out << tb->objectName();
        return out;
    }

    // No stored password is readable: every pwd is a hash.
    void checkNoClearPasswords()
    {
        // Null passwords are skipped by the query; every other pwd must look like a hash, and the
        // offending value is printed if not.
        for (const QString &pwd : db.rows(QStringLiteral("select pwd from tuser where pwd is not null")))
            QVERIFY2(LooksLikePasswordHash(pwd), qPrintable(pwd));
    }

    // Members are built in declaration order, so the ScriptedUi exists before any window can raise
    // a box and is destroyed after the program members.
    ScriptedUi ui;
    // The fixture is built with true, the same form tst_query uses when it reads the view
    // QRsetjam.
    DbFixture db{true};
    std::unique_ptr<Tfmodul> modul;
    std::unique_ptr<Tfmain> main;
    // Set by open(), not owned here.
    Tfotoritas_user *w = nullptr;
};

} // namespace

class TestOtoritasUser : public QObject
{
    Q_OBJECT

private slots:
    // No Alt+letter chord types its letter into the User or Password box,
    // while adding or editing.
    void altChordsTypeNothing()
    {
        Users u({"budi"});
        // Key chords reach the window only once it is active.
        QVERIFY(QTest::qWaitForWindowActive(u.w));
        QVERIFY(u.click(QStringLiteral("btntambah")));
        QCOMPARE(Drive::AltChordsThatType(u.w), QStringList());
    }

    void windowAndLayout()
    {
        Users u;
        QCOMPARE(u.w->windowTitle(), QStringLiteral("Otoritas User"));
        // The window has a fixed size, has no close button, and blocks the rest of the application
        // while open.
        QCOMPARE(u.w->size(), QSize(472, 417));
        QVERIFY(!(u.w->windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(u.w->windowModality(), Qt::ApplicationModal);
        // The page tabs are hidden, so only the buttons move between the list page and the edit
        // page.
        QVERIFY(!u.w->cxPageControl1->tabBar()->isVisible());
        QCOMPARE(u.page(), 0);
        QCOMPARE(u.buttonsInSight(), QStringList({"btntambah", "btnedit", "btnhapus", "btnkeluar"}));
        for (const char *n : {"btntambah", "btnsimpan", "btnedit", "btnbatal", "btnhapus", "btnkeluar"})
            QCOMPARE(u.get<QPushButton>(n)->size(), QSize(79, 31));
        QCOMPARE(u.get<QPushButton>("btnhapus")->text(), QStringLiteral("&Hapus"));
        // The constructor was given no extra users, so the fixture's admin is the only one listed.
        QCOMPARE(u.listed(), QStringList({"admin"}));

        auto *list = u.w->cxGrid1DBTableView1;
        QCOMPARE(list->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("User"));
        QVERIFY(list->columnWidth(0) >= 304);
        QVERIFY(list->verticalHeader()->isVisible());

        // Tambah moves to the edit page, shows only Simpan and Batal, and puts the focus in the
        // User box, whose neighbour hides its text as a password.
        QVERIFY(u.click("btntambah"));
        QCOMPARE(u.page(), 1);
        QCOMPARE(u.buttonsInSight(), QStringList({"btnsimpan", "btnbatal"}));
        QCOMPARE(u.w->focusWidget(), u.w->cxDBTextEdit1);
        QCOMPARE(u.w->cxDBTextEdit2->echoMode(), QLineEdit::Password);
        auto *rights = u.w->cxGridDBTableView1;
        QCOMPARE(rights->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Menu"));
        QCOMPARE(rights->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Status"));
        QVERIFY(rights->columnWidth(0) >= 280);
        QVERIFY(rights->columnWidth(1) >= 75);
        // The one empty row Tambah starts.
        QCOMPARE(u.rightsShown(), QStringList({"|0"}));

        // Even rows grey 168, odd rows 219 (row 0 is the selected one).
        QVERIFY(u.click("btnbatal"));
        // The users are added while the window is open, then the window is left and reopened,
        // which reloads the list.
        u.addUser("b", "pw", true);
        u.addUser("c", "pw", true);
        u.w->btnkeluar->click();
        QVERIFY(!u.w->isVisible());
        u.open();
        QCOMPARE(u.listed(), QStringList({"admin", "b", "c"}));
        const QImage shot = list->viewport()->grab().toImage();
        // The colour is sampled 5 px inside the right edge of column 0 and 2 px below each row's
        // top, where the short names "b" and "c" leave only background.
        const int x = list->columnViewportPosition(0) + list->columnWidth(0) - 5;
        QCOMPARE(shot.pixelColor(x, list->rowViewportPosition(1) + 2), QColor(219, 219, 219));
        QCOMPARE(shot.pixelColor(x, list->rowViewportPosition(2) + 2), QColor(168, 168, 168));
    }

    void keluarHidesAndShowingReloads()
    {
        // tono is inactive and is therefore not listed.
        Users u({"budi"}, {"tono"});
        QCOMPARE(u.listed(), QStringList({"admin", "budi"}));
        Tfotoritas_user *first = u.w;
        u.w->btnkeluar->click();
        QVERIFY(!first->isVisible());
        u.addUser("sari", "pw", true);
        u.open();
        // Reopening shows the same window object, reloaded with sari and back on page 0.
        QCOMPARE(u.w, first);
        QCOMPARE(u.listed(), QStringList({"admin", "budi", "sari"}));
        QCOMPARE(u.page(), 0);
    }

    void createMenuWritesTheRights()
    {
        // Create Menu stores the user as active with a hash of the password, and writes all ten
        // rights rows ticked, without raising a box. The window stays on page 1.
        Users u;
        QVERIFY(u.addWithMenu("budi", "rahasia"));
        QVERIFY(u.ui.boxes.isEmpty());
        QCOMPARE(u.rights("budi"), kFullRights);
        QCOMPARE(u.statuses("budi"), QStringLiteral("1111111111"));
        QStringList allTicked;
        for (const QString &r : kFullRights)
            allTicked << r.section(QLatin1Char('|'), 1, 1) + QStringLiteral("|1");
        QCOMPARE(u.rightsShown(), allTicked);
        QCOMPARE(u.page(), 1);
        const QString pwd = u.db.scalar("select pwd from tuser where usr='budi' and isaktif=1").toString();
        QVERIFY(pwd != QLatin1String("rahasia"));
        QVERIFY(VerifyPassword(pwd, "rahasia"));

        QVERIFY(u.click("btnsimpan"));
        QCOMPARE(u.page(), 0);
        QCOMPARE(u.listed(), QStringList({"admin", "budi"}));
        QCOMPARE(u.users(), QStringList({"admin|1", "budi|1"}));
        u.checkNoClearPasswords();

        // With every right ticked, the login shows all five pages and hides no toolbar.
        QVERIFY(u.login("budi", "rahasia"));
        QCOMPARE(u.visibleTabs(), QStringList({"AdvPage1", "AdvPage2", "AdvPage3", "AdvPage4", "AdvPage5"}));
        QVERIFY(u.hiddenToolBars().isEmpty());
    }

    void groupRule()
    {
        Users u;
        QVERIFY(u.addWithMenu("budi", "rahasia"));
        // Each change is stored at once and the grid shows the same.
        const struct
        {
            int row;
            const char *after;
        } steps[] = {
            {0, "0000111111"},   // clearing Master clears its three toolbars
            {2, "1010111111"},   // ticking Master Jam ticks the page again, alone
            {7, "1010111011"},   // the Admin page stays while a toolbar is ticked
            {8, "1010111001"},
            {9, "1010110000"},   // ... and goes with the last
            {8, "1010111010"},   // ticking one ticks it again
            {5, "1010001010"},   // Setting follows its one toolbar
            {5, "1010111010"},
            {4, "1010001010"},   // clearing a page clears its toolbars
            {0, "0000001010"},
            {0, "1111001010"},   // ticking a page ticks them all
            {1, "1011001010"},
        };
        // Steps alternate between the mouse and the keyboard, so both paths store at once.
        bool keyboard = false;
        for (const auto &s : steps) {
            u.toggle(s.row, keyboard);
            keyboard = !keyboard;
            QCOMPARE(u.statuses("budi"), QString::fromLatin1(s.after));
            QString shown;
            for (const QString &r : u.rightsShown())
                shown += r.right(1);
            QCOMPARE(shown, QString::fromLatin1(s.after));
            // The grid's current row stays on the row just toggled.
            QCOMPARE(u.w->ADOQuery3.currentRow(), s.row);
        }
        // Toggling changes only the status, never the names, captions or levels of the rows.
        QCOMPARE(u.rights("budi"), kFullRights);
        QVERIFY(u.ui.boxes.isEmpty());

        QVERIFY(u.click("btnsimpan"));
        QVERIFY(u.login("budi", "rahasia"));
        // The login applies exactly what is stored.
        QCOMPARE(u.visibleTabs(), QStringList({"AdvPage1", "AdvPage2", "AdvPage4", "AdvPage5"}));
        // The final statuses "1011001010" leave rows 1, 5, 7 and 9 clear, which are toolbar rows
        // and give four hidden toolbars, and page row 4 clear, which hides one tab.
        QCOMPARE(u.hiddenToolBars(), QStringList({"AdvToolBar5", "AdvToolBar6", "AdvToolBar12", "AdvToolBar9"}));
    }

    void batalAfterEditKeepsRightsChanges()
    {
        // The fixture's admin already has ten rights rows, which Edit loads into the grid.
        Users u;
        u.editUser("admin");
        QCOMPARE(u.page(), 1);
        QCOMPARE(u.rightsShown().size(), 10);
        // Row 6 is the Admin page, so clearing it clears rows 7 to 9 as well.
        u.toggle(6, false);
        QCOMPARE(u.statuses("admin"), QStringLiteral("1111110000"));
        // Each toggle was stored when it was made, so Batal leaves the cleared rows cleared and
        // changes only the page.
        QVERIFY(u.click("btnbatal"));
        QCOMPARE(u.page(), 0);
        QCOMPARE(u.statuses("admin"), QStringLiteral("1111110000"));
        QCOMPARE(u.users(), QStringList({"admin|1"}));
    }

    void missingInput_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("nothing") << "" << "" << kNoUser << "cxDBTextEdit1";
        // A name of blanks only counts as missing. The name is checked before the password.
        QTest::newRow("blank name, password") << "   " << "x" << kNoUser << "cxDBTextEdit1";
        QTest::newRow("no password") << "budi" << "" << kNoPassword << "cxDBTextEdit2";
        QTest::newRow("blank password") << "budi" << "  " << kNoPassword << "cxDBTextEdit2";
    }
    void missingInput()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        Users u;
        // The Create Menu click still succeeds; the refusal shows only as an Information box with
        // OK.
        QVERIFY(u.addWithMenu(user, password));
        QCOMPARE(u.ui.texts(), QStringList({message}));
        QCOMPARE(u.ui.boxes.first().type, MsgType::Information);
        QCOMPARE(u.ui.boxes.first().buttons, int(mbOK));
        // The focus moves to the box that was missing.
        QCOMPARE(u.w->focusWidget()->objectName(), focus);
        QCOMPARE(u.users(), QStringList({"admin|1"}));
        // Only admin's ten rights rows exist, and the new row stays in Insert so that the user can
        // complete it.
        QCOMPARE(u.db.scalar("select count(*) from tmenu").toInt(), 10);
        QCOMPARE(u.w->ADOQuery2.state(), Query::Insert);
    }

    void blanksAroundAName()
    {
        Users u;
        // Blanks count only for the emptiness check: the name and password are stored as typed,
        // blanks included.
        QVERIFY(u.addWithMenu(" budi ", " rahasia "));
        QVERIFY(u.click("btnsimpan"));
        QCOMPARE(u.listed(), QStringList({"admin", " budi "}));
        QCOMPARE(u.rights(" budi ").size(), 10);
        // The login compares the name with its blanks, so the trimmed name is refused.
        QVERIFY(!u.login("budi", "rahasia"));
        QVERIFY(u.login(" budi ", " rahasia "));
    }

    void enterKeys()
    {
        Users u;
        QVERIFY(u.click("btntambah"));
        u.type("cxDBTextEdit1", "budi");
        // Enter in the User box moves the focus to the Password box.
        u.enter("cxDBTextEdit1");
        QCOMPARE(u.w->focusWidget(), u.w->cxDBTextEdit2);
        u.type("cxDBTextEdit2", "rahasia");
        // During Tambah, Enter in the Password box acts as Create Menu and writes the rights rows.
        u.enter("cxDBTextEdit2");
        QCOMPARE(u.rights("budi"), kFullRights);
        QVERIFY(u.ui.boxes.isEmpty());
        QVERIFY(u.click("btnsimpan"));

        // After Edit "Create Menu" is off, and Enter in Password does nothing.
        u.editUser("budi");
        // After Edit, Create Menu is disabled. Enter in the Password box then does nothing, and
        // the row stays in Edit.
        QVERIFY(!u.w->bcreate->isEnabled());
        u.enter("cxDBTextEdit1");
        QCOMPARE(u.w->focusWidget(), u.w->cxDBTextEdit2);
        u.type("cxDBTextEdit2", "baru");
        u.enter("cxDBTextEdit2");
        QVERIFY(u.ui.boxes.isEmpty());
        QCOMPARE(u.rights("budi"), kFullRights);
        QCOMPARE(u.page(), 1);
        QCOMPARE(u.w->ADOQuery2.state(), Query::Edit);
    }

    void editUser_data()
    {
        QTest::addColumn<QString>("name");       // typed over the old one; empty keeps it
        QTest::addColumn<QString>("password");   // typed; empty leaves the box alone
        QTest::addColumn<QString>("loginAs");
        QTest::addColumn<QString>("works");
        QTest::addColumn<QString>("fails");
        QTest::newRow("box left empty") << "" << "" << "budi" << "lama" << "";
        // A new password must replace the old one, so the old password must fail.
        QTest::newRow("new password") << "" << "baru" << "budi" << "baru" << "lama";
        QTest::newRow("new name") << "andi" << "" << "andi" << "lama" << "baru";
        // The user is renamed to "BUDI", yet login as "budi" succeeds, so the login matches names
        // without regard to case.
        QTest::newRow("name case, password") << "BUDI" << "baru" << "budi" << "baru" << "lama";
    }
    void editUser()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, loginAs);
        QFETCH(QString, works);
        QFETCH(QString, fails);
        Users u;
        QVERIFY(u.addWithMenu("budi", "lama"));
        // Row 7 is cleared before the first save. It is the toolbar that the login later hides,
        // AdvToolBar12.
        u.toggle(7, false);
        QVERIFY(u.click("btnsimpan"));
        // Kept so that a save with the password box left empty can be shown to keep the same hash.
        const QString oldHash = u.db.scalar("select pwd from tuser where usr='budi'").toString();

        u.editUser("budi");
        QCOMPARE(u.w->cxDBTextEdit1->text(), QStringLiteral("budi"));
        // The stored hash is never shown, nor held by any box.
        QVERIFY(u.w->cxDBTextEdit2->text().isEmpty());
        for (QLineEdit *e : u.w->findChildren<QLineEdit *>())
            QVERIFY(!e->text().contains(QLatin1String("$argon2")));
        // Clearing first makes the typed name replace the old one instead of adding to it.
        if (!name.isEmpty()) {
            u.clear("cxDBTextEdit1");
            u.type("cxDBTextEdit1", name);
        }
        if (!password.isEmpty())
            u.type("cxDBTextEdit2", password);
        QVERIFY(u.click("btnsimpan"));
        QCOMPARE(u.page(), 0);
        QVERIFY(u.ui.boxes.isEmpty());
        // The name that should now be stored and listed.
        const QString stored = name.isEmpty() ? QStringLiteral("budi") : name;
        QCOMPARE(u.listed(), QStringList({"admin", stored}));
        u.checkNoClearPasswords();
        if (password.isEmpty())
            QCOMPARE(u.db.scalar("select pwd from tuser where usr=?", {stored}).toString(), oldHash);
        // The rights follow the name, with their changes.
        QCOMPARE(u.statuses(stored), QStringLiteral("1111111011"));
        // Ten rows besides admin's means the rights were moved to the new name, not copied.
        QCOMPARE(u.db.scalar("select count(*) from tmenu where usr<>'admin'").toInt(), 10);

        if (!fails.isEmpty())
            QVERIFY(!u.login(loginAs, fails));
        QVERIFY(u.login(loginAs, works));
        QCOMPARE(u.hiddenToolBars(), QStringList({"AdvToolBar12"}));
    }

    void renameOntoAnotherUserIsRefused()
    {
        Users u({"sari"});
        u.editUser("admin");
        u.clear("cxDBTextEdit1");
        // The clash check ignores case, so "SARI" is refused because sari exists.
        u.type("cxDBTextEdit1", "SARI");
        QVERIFY(u.click("btnsimpan"));
        QCOMPARE(u.ui.texts(), QStringList({Tfotoritas_user::NameTaken}));
        QCOMPARE(u.page(), 1);
        // The window stays on the edit page with the focus on the name.
        QCOMPARE(u.w->focusWidget(), u.w->cxDBTextEdit1);
        // Batal after the refusal changes neither user nor admin's rights.
        QVERIFY(u.click("btnbatal"));
        QCOMPARE(u.users(), QStringList({"admin|1", "sari|1"}));
        QCOMPARE(u.rights("admin"), kFullRights);
    }

    void createMenuOnAnExistingName()
    {
        Users u;
        // "ADMIN" clashes with admin regardless of case, so Create Menu writes nothing.
        QVERIFY(u.addWithMenu("ADMIN", "x"));
        QCOMPARE(u.ui.texts(), QStringList({Tfotoritas_user::NameTaken}));
        QCOMPARE(u.users(), QStringList({"admin|1"}));
        QCOMPARE(u.rights("admin"), kFullRights);
        // Batal after the refused add leaves the user who had the name.
        QVERIFY(u.click("btnbatal"));
        QCOMPARE(u.users(), QStringList({"admin|1"}));
        QCOMPARE(u.rights("admin"), kFullRights);
        QVERIFY(u.login("admin", "admin"));
    }

    void createMenuAgain()
    {
        Users u;
        QVERIFY(u.addWithMenu("budi", "rahasia"));
        // Nothing typed since: the row is not pending.
        QVERIFY(u.click("bcreate"));
        // With the row already posted and nothing typed since, a second Create Menu raises the
        // dataset's own error as an Error box and leaves the rights alone.
        QCOMPARE(u.ui.boxes.size(), 1);
        QCOMPARE(u.ui.boxes.first().type, MsgType::Error);
        QCOMPARE(u.ui.boxes.first().text, QStringLiteral("Dataset not in edit or insert mode."));
        QCOMPARE(u.rightsShown().size(), 10);
        QCOMPARE(u.rights("budi"), kFullRights);

        // A changed name: the same user and rows under the new name, no more.
        u.toggle(4, false);
        u.clear("cxDBTextEdit1");
        u.type("cxDBTextEdit1", "andi");
        // Create Menu on a changed name moves the user and its ten rows to "andi" with their
        // statuses, and raises no box. The box count stays at the earlier one.
        QVERIFY(u.click("bcreate"));
        QCOMPARE(u.ui.boxes.size(), 1);
        QCOMPARE(u.users(), QStringList({"admin|1", "andi|1"}));
        QCOMPARE(u.rights("andi"), kFullRights);
        QCOMPARE(u.statuses("andi"), QStringLiteral("1111001111"));
        QVERIFY(u.rights("budi").isEmpty());
        QCOMPARE(u.rightsShown().size(), 10);
    }

    void oldRowsUnderANameAreNotInherited()
    {
        Users u;
        // Stale tmenu rows left under the name beforehand.
        u.db.exec("insert into tmenu (usr, nama_menu, caption_menu, status, lvl) values ('budi', 'AdvPage4', 'ADMIN', 0, 0)");
        u.db.exec("insert into tmenu (usr, nama_menu, caption_menu, status, lvl) values ('budi', 'AdvPage1', 'X', 0, 0)");
        // Create Menu replaces the stale rows with the full ticked set instead of keeping or
        // merging them.
        QVERIFY(u.addWithMenu("budi", "rahasia"));
        QCOMPARE(u.rights("budi"), kFullRights);
        QCOMPARE(u.statuses("budi"), QStringLiteral("1111111111"));
        QCOMPARE(u.rightsShown().size(), 10);
    }

    void batalAfterTambah_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("createMenu");
        QTest::addColumn<QStringList>("usersAfter");
        QTest::newRow("after Create Menu") << "budi" << true << QStringList({"admin|1"});
        QTest::newRow("without Create Menu") << "budi" << false << QStringList({"admin|1"});
        // Typing an existing name and then Batal must not remove that user.
        QTest::newRow("an existing name typed") << "admin" << false << QStringList({"admin|1"});
    }
    void batalAfterTambah()
    {
        QFETCH(QString, name);
        QFETCH(bool, createMenu);
        QFETCH(QStringList, usersAfter);
        Users u;
        QVERIFY(u.click("btntambah"));
        u.type("cxDBTextEdit1", name);
        u.type("cxDBTextEdit2", "rahasia");
        if (createMenu) {
            QVERIFY(u.click("bcreate"));
            // Typing after it makes the row pending again; Batal still
            // removes what was stored.
            u.type("cxDBTextEdit1", "x");
        }
        // Batal after Tambah raises no box and removes the user row and rights written for the new
        // name.
        QVERIFY(u.click("btnbatal"));
        QVERIFY(u.ui.boxes.isEmpty());
        QCOMPARE(u.page(), 0);
        QCOMPARE(u.listed(), QStringList({"admin"}));
        QCOMPARE(u.users(), usersAfter);
        QVERIFY(u.rights("budi").isEmpty());
        QVERIFY(u.rights("budix").isEmpty());
        QCOMPARE(u.rights("admin"), kFullRights);
    }

    void simpanWithoutCreateMenu()
    {
        Users u;
        QVERIFY(u.click("btntambah"));
        u.type("cxDBTextEdit1", "budi");
        u.type("cxDBTextEdit2", "rahasia");
        // Simpan without Create Menu stores the user as inactive, with no rights rows.
        QVERIFY(u.click("btnsimpan"));
        QVERIFY(u.ui.boxes.isEmpty());
        // Stored, but not active: neither listed nor able to log in.
        QCOMPARE(u.users(), QStringList({"admin|1", "budi|0"}));
        QCOMPARE(u.listed(), QStringList({"admin"}));
        u.checkNoClearPasswords();
        QVERIFY(!u.login("budi", "rahasia"));
        // The refused login raises the wrong-login box as the last message.
        QCOMPARE(u.ui.texts().last(), kWrongLogin);
    }

    void hapus_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("listedAfter");
        QTest::newRow("No keeps") << int(mrNo) << QStringList({"admin", "o'neil", "sari"});
        QTest::newRow("Yes deletes") << int(mrYes) << QStringList({"admin", "sari"});
    }
    void hapus()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, listedAfter);
        // o'neil is seeded as inactive, and then added again through Create Menu, which gives two
        // tuser rows under one name. The apostrophe also checks that the name is not spliced into
        // SQL.
        Users u({}, {"o'neil"});
        QVERIFY(u.addWithMenu("o'neil", "rahasia"));
        QVERIFY(u.click("btnsimpan"));
        u.addUser("sari", "pw", true);
        u.w->btnkeluar->click();
        u.open();
        QCOMPARE(u.listed(), QStringList({"admin", "o'neil", "sari"}));
        u.selectUser("o'neil");
        // The queued answer is what the confirmation box returns.
        u.ui.answers.enqueue(answer);
        QVERIFY(u.click("btnhapus"));
        QCOMPARE(u.ui.texts(), QStringList({kConfirm}));
        QCOMPARE(u.ui.boxes.first().type, MsgType::Confirmation);
        QCOMPARE(u.ui.boxes.first().buttons, int(mbYes | mbNo));
        QCOMPARE(u.listed(), listedAfter);
        QCOMPARE(u.page(), 0);
        const bool kept = answer == mrNo;
        // Every row of the name goes, the inactive one too, and its rights.
        QCOMPARE(u.db.scalar("select count(*) from tuser where usr='o''neil'").toInt(), kept ? 2 : 0);
        // With No, both user rows and all ten rights stay, and the password still logs in.
        QCOMPARE(u.rights("o'neil").size(), kept ? 10 : 0);
        QCOMPARE(u.rights("admin"), kFullRights);
        if (kept)
            QVERIFY(u.login("o'neil", "rahasia"));
    }

    void emptyList()
    {
        Users u;
        // With every user inactive, the list loads empty.
        u.db.exec("update tuser set isaktif=0");
        u.w->btnkeluar->click();
        u.open();
        QVERIFY(u.listed().isEmpty());
        // Hapus on an empty list still asks for confirmation, and then deletes nothing.
        QVERIFY(u.click("btnhapus"));
        QCOMPARE(u.ui.texts(), QStringList({kConfirm}));
        QCOMPARE(u.users(), QStringList({"admin|0"}));
        // Edit on an empty list starts a new row, with Create Menu off.
        QVERIFY(u.click("btnedit"));
        QCOMPARE(u.page(), 1);
        QVERIFY(u.w->cxDBTextEdit1->text().isEmpty());
        QVERIFY(!u.w->bcreate->isEnabled());
        QVERIFY(u.rightsShown().isEmpty());
        // Batal then returns to the list, and admin stays stored as inactive.
        QVERIFY(u.click("btnbatal"));
        QCOMPARE(u.page(), 0);
        QCOMPARE(u.users(), QStringList({"admin|0"}));
    }
};

QTEST_MAIN(TestOtoritasUser)
#include "tst_otoritas_user.moc"
