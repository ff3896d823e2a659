// What a user's rights put on screen: the tabs the ribbon's tab bar draws,
// in their order, and the page each drawn tab opens when clicked. The tab
// bar's own idea of which tabs are visible is not enough: it can hold a tab
// as visible while drawing it nowhere.
#include "adminsession.h"
#include "ribbontable.h"

#include <QStackedWidget>
#include <QTabBar>
#include <algorithm>

namespace {

// The rows the users window's "Create Menu" writes, each shown unless named
// in off.
QStringList RightsRows(const QStringList &off)
{
    QStringList rows;
    for (const RightsRow &r : FullRights())
        rows << r.name + (off.contains(r.name) ? QStringLiteral("=0") : QStringLiteral("=1"));
    return rows;
}

// The captions of the tabs the bar draws, left to right, read from where it
// draws them. A visible tab with no place of its own is reported by name.
QStringList DrawnTabs(const Session &s)
{
    QTabBar *bar = s.ribbon()->tabBar();
    QList<QPair<int, QString>> drawn;
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i))
            continue;
        const QRect r = bar->tabRect(i);
        if (r.isEmpty() || !bar->rect().contains(r))
            drawn.append({-1, QStringLiteral("<nowhere:%1>").arg(bar->tabText(i))});
        else
            drawn.append({r.x(), bar->tabText(i)});
    }
    std::stable_sort(drawn.begin(), drawn.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList out;
    for (const auto &d : drawn)
        out << d.second;
    return out;
}

// Clicks each drawn tab at the centre of its place; each must bring its own
// page up, with the toolbars the rights leave on it. Returns what went wrong.
QStringList ClickEachDrawnTab(const Session &s, const QStringList &hiddenToolBars)
{
    QStringList faults;
    Ribbon *ribbon = s.ribbon();
    QTabBar *bar = ribbon->tabBar();
    auto *body = ribbon->findChild<QStackedWidget *>(QStringLiteral("RibbonBody"));
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i) || bar->tabRect(i).isEmpty())
            continue;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
        RibbonPage *page = ribbon->page(i);
        if (ribbon->currentIndex() != i || body->currentWidget() != page || !page->isVisible())
            faults << QStringLiteral("%1 opens %2").arg(bar->tabText(i), body->currentWidget()->objectName());
        for (RibbonToolBar *tb : page->toolBars())
            if (tb->isVisible() == hiddenToolBars.contains(tb->objectName()))
                faults << QStringLiteral("%1 %2").arg(tb->objectName(), tb->isVisible() ? "drawn" : "missing");
    }
    return faults;
}

const QStringList kAll = {"System", "Master", "Setting", "Admin", "Info"};
const QStringList kLoggedOut = {"System", "Info"};

} // namespace

class TstRibbonRights : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QApplication::setApplicationName(QStringLiteral("Velmor"));
        qunsetenv("VELMOR_SHARE_GROUP");
        qunsetenv("VELMOR_DB_PASSWORD");
    }

    void drawnTabs_data()
    {
        QTest::addColumn<QStringList>("off");      // rows stored with status no
        QTest::addColumn<QStringList>("tabs");     // drawn, left to right
        QTest::newRow("all on") << QStringList() << kAll;
        QTest::newRow("Master off") << QStringList{"AdvPage2"} << QStringList{"System", "Setting", "Admin", "Info"};
        QTest::newRow("Setting off") << QStringList{"AdvPage3"} << QStringList{"System", "Master", "Admin", "Info"};
        QTest::newRow("Admin off") << QStringList{"AdvPage4"} << QStringList{"System", "Master", "Setting", "Info"};
        QTest::newRow("Admin and Master off") << QStringList{"AdvPage4", "AdvPage2"}
                                              << QStringList{"System", "Setting", "Info"};
        QTest::newRow("Admin and Setting off") << QStringList{"AdvPage4", "AdvPage3"}
                                               << QStringList{"System", "Master", "Info"};
        QStringList every;
        for (const RightsRow &r : FullRights())
            every << r.name;
        QTest::newRow("all off") << every << kLoggedOut;
        for (const RightsRow &r : FullRights())
            if (r.level == 1)
                QTest::newRow(qPrintable(r.name + QStringLiteral(" off"))) << QStringList{r.name} << kAll;
    }

    // Each row alone shows or hides its own tab or toolbar, logged in through
    // the login window as a user would, with the main window on screen.
    void drawnTabs()
    {
        QFETCH(QStringList, off);
        QFETCH(QStringList, tabs);
        DbFixture fx;
        AddUser(fx, QStringLiteral("guru"), QStringLiteral("guru"));
        AddRights(fx, QStringLiteral("guru"), RightsRows(off));
        Session s(fx.dir());
        s.main->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.main.get()));
        QCOMPARE(DrawnTabs(s), kLoggedOut);

        s.login(QStringLiteral("guru"), QStringLiteral("guru"));
        QCOMPARE(s.main->AdvGlowButton7->text(), QStringLiteral("Logout"));
        QCOMPARE(DrawnTabs(s), tabs);
        QStringList hiddenToolBars = off;
        hiddenToolBars << QStringLiteral("AdvToolBar2"); // connected: "Konek DB" is hidden
        QCOMPARE(ClickEachDrawnTab(s, hiddenToolBars), QStringList());
        QVERIFY(s.ui.boxes.isEmpty());
    }

    // Users one after another on the same window: each logout leaves
    // System and Info; each login draws that user's tabs, whatever the one
    // before had.
    void usersOneAfterAnother()
    {
        DbFixture fx;
        const QList<QPair<QString, QStringList>> users = {
            {QStringLiteral("satu"), {"AdvPage4"}},
            {QStringLiteral("dua"), {}},
            {QStringLiteral("tiga"), {"AdvPage2", "AdvPage4"}},
            {QStringLiteral("empat"), {"AdvPage3"}},
            {QStringLiteral("lima"), {"AdvPage4"}},
        };
        for (const auto &u : users) {
            AddUser(fx, u.first, QStringLiteral("sandi"));
            AddRights(fx, u.first, RightsRows(u.second));
        }
        Session s(fx.dir());
        s.main->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.main.get()));
        for (const auto &u : users) {
            s.login(u.first, QStringLiteral("sandi"));
            QStringList expected = kAll;
            for (const QString &page : u.second)
                for (const RibbonPageSpec &spec : RibbonPages())
                    if (QLatin1String(spec.name) == page)
                        expected.removeAll(QString::fromLatin1(spec.caption));
            QVERIFY2(DrawnTabs(s) == expected, qPrintable(u.first + QStringLiteral(": ") + DrawnTabs(s).join(',')));
            QCOMPARE(ClickEachDrawnTab(s, {QStringLiteral("AdvToolBar2")}), QStringList());
            s.logout();
            QCOMPARE(DrawnTabs(s), kLoggedOut);
            QCOMPARE(ClickEachDrawnTab(s, {QStringLiteral("AdvToolBar2")}), QStringList());
        }
        QVERIFY(s.ui.boxes.isEmpty());
    }
};

QTEST_MAIN(TstRibbonRights)
#include "tst_ribbonrights.moc"
