// The timetable window, driven as a user would on a fresh database.
#include "dbfixture.h"
#include "drive.h"
#include "scriptedui.h"
#include "timetext.h"
#include "uimportjam.h"
#include "uinpjam.h"
#include "umodul.h"

#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace {

// The buttons in sight while browsing, in the fixed order buttonsInSight lists them, so QCOMPARE
// checks order as well as membership.
const QStringList kBrowse = {"btntambah", "btnedit", "btnhapus", "btnimport", "btnkeluar"};
// While adding or editing only Simpan and Batal are in sight.
const QStringList kEditing = {"btnsimpan", "btnbatal"};

// One test's window on its own database. Members are built in declaration order (ui, db, modul,
// w), so the scripted UI is in place before anything can ask, and, destroyed last, it outlives the
// window.
struct Timetable
{
    // categories: "kode|name"; periods: "kode|name"; rows: "kode|kat|hari|jam|time".
    // withDays: the seven weekday rows (Kode 1 = Monday ... 7 = Sunday).
    Timetable(const QStringList &categories, const QStringList &periods, const QStringList &rows = {},
              bool withDays = true)
    {
        // Weekday names of one language, whatever the machine's: the groups
        // stand in order of these names.
        const QStringList days = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
        // Weekday keys come from position: Monday is 1 and Sunday 7. With withDays false the
        // fixture, built without delivered rows, leaves tmhari empty.
        for (int d = 0; withDays && d < days.size(); ++d)
            db.exec("insert into tmhari (Kode, hari) values (?, ?)", {d + 1, days.at(d)});
        // "1|Pagi" becomes the bound values {"1", "Pagi"} for Kode and Kategori.
        for (const QString &c : categories)
            db.exec("insert into tmkategori (Kode, Kategori) values (?, ?)", split(c));
        // Only kode and jamke come from the string; every period gets the same sound path.
        for (const QString &p : periods)
            db.exec("insert into tmjam (kode, jamke, Bunyi) values (?, ?, '/x.wav')", split(p));
        for (const QString &r : rows)
            db.exec("insert into tsetjam (kode, kodekategori, kodehari, kodejam, jam) values (?, ?, ?, ?, ?)",
                    split(r));
        // On failure QVERIFY records it and returns from the constructor before any window is
        // made, so w stays null.
        QVERIFY(modul.ConnectDatabase(db.path()));
        w = new Tfinpjam;
        // The global finpjam points at this window too, for code that reaches the window through
        // it.
        finpjam = w;
        w->show();
        // Focus moves and Alt shortcuts need the active window.
        activate();
    }
    // The import window goes first; delete on a null pointer does nothing. w is a QPointer, so a
    // window already destroyed elsewhere leaves it null and the second delete does nothing as
    // well.
    ~Timetable()
    {
        delete fimportjam;
        delete w.data();
    }
    // Each part is bound as a string, so a row of five parts fills five placeholders in order.
    static QVariantList split(const QString &s)
    {
        QVariantList v;
        for (const QString &p : s.split(QLatin1Char('|')))
            v << p;
        return v;
    }

    template <typename T = QWidget>
    T *get(const QString &name) const
    {
        // A missing widget gives null, with a warning from Drive::Get naming it.
        return Drive::Get<T>(w, name);
    }
    TGroupedGrid *grid() const { return w->cxGrid1DBTableView1; }
    TLookupCombo *pick(int n) const
    {
        // Lists 1, 2 and 3 are category, weekday and period: after Tambah they show "Pagi",
        // "Monday", "Jam 1".
        return get<TLookupCombo>(QStringLiteral("cxLookupComboBox%1").arg(n));
    }

    bool click(const QString &name) { return Drive::Click(w, name); }
    // Types a time over the whole editor, as after Tab into it, and leaves
    // it with Tab.
    void typeTime(const QString &text)
    {
        TDbTimeEdit *e = w->cxDBTimeEdit1;
        // Focusing with TabFocusReason and selecting all makes the typed text replace the whole
        // time instead of being inserted into it.
        e->setFocus(Qt::TabFocusReason);
        e->selectAll();
        QTest::keyClicks(e, text);
        // Tab moves the focus out, which is when the editor takes the text.
        QTest::keyClick(e, Qt::Key_Tab);
    }
    QString editorText() const { return w->cxDBTimeEdit1->text(); }
    // Alt shortcuts reach only the active window.
    void activate()
    {
        w->activateWindow();
        // Fails the test if the window does not become active within QTest's default wait.
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
    // Keys into the time editor: "home", "end", "right", "shift+right",
    // "up", "down", "pgup", "pgdn", "tab" (leaves it), "enter", "alt+s",
    // "type:<text>".
    void keys(const QString &script)
    {
        TDbTimeEdit *e = w->cxDBTimeEdit1;
        // Built once for all calls. Only names listed here are accepted; anything else fails the
        // test.
        static const QHash<QString, QPair<Qt::Key, Qt::KeyboardModifiers>> named = {
            {"home", {Qt::Key_Home, Qt::NoModifier}},     {"end", {Qt::Key_End, Qt::NoModifier}},
            {"right", {Qt::Key_Right, Qt::NoModifier}},   {"shift+right", {Qt::Key_Right, Qt::ShiftModifier}},
            {"shift+left", {Qt::Key_Left, Qt::ShiftModifier}},
            {"up", {Qt::Key_Up, Qt::NoModifier}},         {"down", {Qt::Key_Down, Qt::NoModifier}},
            {"pgup", {Qt::Key_PageUp, Qt::NoModifier}},   {"pgdn", {Qt::Key_PageDown, Qt::NoModifier}},
            {"tab", {Qt::Key_Tab, Qt::NoModifier}},       {"alt+s", {Qt::Key_S, Qt::AltModifier}},
            {"enter", {Qt::Key_Return, Qt::NoModifier}},
        };
        // Steps are separated by spaces, so text typed with type: cannot contain a space, though
        // colons are fine.
        for (const QString &k : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (k.startsWith(QLatin1String("type:")))
                QTest::keyClicks(e, k.mid(5));
            else if (k.startsWith(QLatin1String("alt+")) && named.contains(k))
                Drive::Chord(e, named.value(k).first, named.value(k).second);
            else if (named.contains(k))
                QTest::keyClick(e, named.value(k).first, named.value(k).second);
            else
                QFAIL(qPrintable("unknown key " + k));
        }
    }
    // Into the time editor from the period pick list with Tab, as a user
    // goes from field to field: the whole time is selected then.
    void tabIntoTime()
    {
        // The focus starts on the period list, so Tab lands on the time editor with the whole time
        // selected.
        pick(3)->setFocus();
        QTest::keyClick(pick(3), Qt::Key_Tab);
        QVERIFY(w->cxDBTimeEdit1->hasFocus());
    }
    QString storedTime() const
    {
        // Reads jam from whichever row the select gives first; tests call it only while tsetjam
        // holds one row.
        return db.scalar("select jam from tsetjam").toString();
    }
    void clickRow(int queryRow)
    {
        // indexOfRow maps a query row to its line in the grouped list, and column 1 is the time
        // cell. Its centre is clicked so the click lands on the row and not on a group line.
        const QRect r = grid()->visualRect(grid()->indexOfRow(queryRow).siblingAtColumn(1));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, r.center());
    }

    // A user's steps: a button without its "btn" ("tambah", "simpan"...),
    // "pick:<list 1..3>:<item>", "time:<hhmmss>", "select:<query row>",
    // "dbl" (double-click on the list).
    bool run(const QString &script)
    {
        // Steps are split on spaces and their fields on ':', so a time step must be written as
        // bare digits: in "time:07:05" only "07" would be typed.
        for (const QString &step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QStringList p = step.split(QLatin1Char(':'));
            // A pick step sets the index directly. Items count from 0, so pick:2:4 chooses the
            // fifth weekday.
            if (p.first() == QLatin1String("pick"))
                pick(p.at(1).toInt())->setCurrentIndex(p.at(2).toInt());
            else if (p.first() == QLatin1String("time"))
                typeTime(p.at(1));
            else if (p.first() == QLatin1String("select"))
                clickRow(p.at(1).toInt());
            else if (p.first() == QLatin1String("dbl"))
                QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
            else if (!click(QStringLiteral("btn") + p.first()))
                return false;
        }
        return true;
    }

    QStringList stored() const
    {
        // Ordered by kode, so a comparison does not depend on the order rows were written.
        return db.rows("select kode, kodekategori, kodehari, kodejam, jam from tsetjam order by kode");
    }
    // The list as shown: group lines indented by level, rows as "period|time".
    QStringList shown() const
    {
        QStringList out;
        const QAbstractItemModel *m = grid()->model();
        // A std::function, not a plain lambda, so that walk can call itself for nested groups.
        std::function<void(const QModelIndex &, int)> walk = [&](const QModelIndex &parent, int depth) {
            for (int r = 0; r < m->rowCount(parent); ++r) {
                const QModelIndex i = m->index(r, 0, parent);
                // Two spaces per level give, for example, "Hari : Monday", then "  Kategori :
                // Pagi", then "    Jam 1|07:00:00".
                const QString indent(depth * 2, QLatin1Char(' '));
                // A negative query row marks a group line. Every group must be expanded; a failed
                // QVERIFY returns only from this level of the walk.
                if (grid()->queryRow(i) < 0) {
                    QVERIFY(grid()->isExpanded(i));
                    out << indent + i.data().toString();
                    walk(i, depth + 1);
                } else {
                    // A data row shows the period name from column 0 and the time from column 1.
                    out << indent + i.data().toString() + QLatin1Char('|') + i.siblingAtColumn(1).data().toString();
                }
            }
        };
        walk(QModelIndex(), 0);
        return out;
    }
    QStringList buttonsInSight() const
    {
        QStringList out;
        // The order is fixed to match kBrowse and kEditing.
        for (const char *n : {"btntambah", "btnsimpan", "btnedit", "btnbatal", "btnhapus", "btnimport", "btnkeluar"})
            if (get<QPushButton>(QString::fromLatin1(n))->isVisibleTo(w))
                out << QString::fromLatin1(n);
        return out;
    }
    // 0 while browsing and Tfinpjam::PanelHeight while adding or editing, as the tests below
    // expect.
    int panelHeight() const { return w->Panel->height(); }
    QStringList pickTexts() const
    {
        return {pick(1)->currentText(), pick(2)->currentText(), pick(3)->currentText()};
    }

    ScriptedUi ui;
    // mutable because the const helpers stored and storedTime call the fixture's non-const
    // queries.
    mutable DbFixture db;
    Tfmodul modul;
    QPointer<Tfinpjam> w;
};

const QStringList kCats = {"1|Pagi", "2|Siang"};
const QStringList kPeriods = {"1|Jam 1", "2|Jam 2"};

} // namespace

class TstInpjam : public QObject
{
    Q_OBJECT
private slots:
    // No Alt+letter chord types into the time editor or picks an item in a
    // pick list, while adding or editing.
    void altChordsTypeNothing()
    {
        // The row has key 3, category 1, weekday 2 and period 1. The chords are tried once while
        // adding and once while editing.
        Timetable t(kCats, kPeriods, {"3|1|2|1|07:00:00"});
        QVERIFY(t.run("tambah"));
        QCOMPARE(Drive::AltChordsThatType(t.w), QStringList());
        QVERIFY(t.run("batal select:0 edit"));
        QCOMPARE(Drive::AltChordsThatType(t.w), QStringList());
        // Saving the edit unchanged proves that no chord altered the pending row.
        QVERIFY(t.run("simpan"));
        QCOMPARE(t.stored(), QStringList{"3|1|2|1|07:00:00"});
    }

    // QtTest calls init before each test function, so every test starts with the same application
    // name.
    void init() { QCoreApplication::setApplicationName(QStringLiteral("Velmor")); }

    void firstShowingBrowses()
    {
        Timetable t(kCats, kPeriods, {"1|1|1|1|07:00:00"});
        QCOMPARE(t.w->windowTitle(), QStringLiteral("Input Jam"));
        QCOMPARE(t.w->size(), QSize(521, 466));
        QCOMPARE(t.w->ADOQuery1.state(), Query::Browse);
        // The select text is compared exactly as written, its placeholders included.
        QCOMPARE(t.w->ADOQuery1.sql(), QStringLiteral("select * from QRsetjam where kategori=?and hari=?"));
        QCOMPARE(t.buttonsInSight(), kBrowse);
        QCOMPARE(t.panelHeight(), 0);
        // While browsing the pick lists show no item.
        QCOMPARE(t.pickTexts(), QStringList({"", "", ""}));
        QCOMPARE(t.shown(), QStringList({"Hari : Monday", "  Kategori : Pagi", "    Jam 1|07:00:00"}));
        // Nothing asked, nothing failed.
        QVERIFY(t.ui.boxes.isEmpty());
    }

    // What a user's steps leave in tsetjam (kode|kategori|hari|jam|time).
    void flows_data()
    {
        // Each case gives the rows loaded first, the user's steps, and tsetjam as it must end.
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("stored");

        // With nothing chosen the first item of each list is stored. On an empty table the key is
        // 1 and the time 00:00:00.
        QTest::newRow("Tambah Simpan: first items, key 1, time shown")
            << QStringList() << "tambah simpan" << QStringList{"1|1|1|1|00:00:00"};
        // pick:1:1 chooses category 2, pick:2:4 weekday 5 (Friday), pick:3:1 period 2, and 134527
        // is stored as 13:45:27.
        QTest::newRow("other items and a typed time")
            << QStringList() << "tambah pick:1:1 pick:2:4 pick:3:1 time:134527 simpan"
            << QStringList{"1|2|5|2|13:45:27"};
        // Key 0 is in the table but not listed. The new key is still the largest plus one, 0 + 1 =
        // 1.
        QTest::newRow("key 0 is never listed but counts")
            << QStringList{"0|1|1|1|06:00:00"} << "tambah simpan"
            << QStringList{"0|1|1|1|06:00:00", "1|1|1|1|00:00:00"};
        // Keys 0 and 7 give 8: gaps are not filled.
        QTest::newRow("largest key plus one")
            << QStringList{"0|1|1|1|06:00:00", "7|1|1|1|06:30:00"} << "tambah simpan"
            << QStringList{"0|1|1|1|06:00:00", "7|1|1|1|06:30:00", "8|1|1|1|00:00:00"};
        // The row keeps key 3, category 1 and weekday 2, though other items were picked; only
        // period 2 and the time 08:05:10 change.
        QTest::newRow("edit stores only period and time")
            << QStringList{"3|1|2|1|07:00:00"} << "select:0 edit pick:1:1 pick:2:5 pick:3:1 time:080510 simpan"
            << QStringList{"3|1|2|2|08:05:10"};
        // Saving an untouched edit leaves "7:05" as stored, not rewritten as 07:05:00.
        QTest::newRow("Edit Simpan leaves the row, time text as stored")
            << QStringList{"3|2|2|2|7:05"} << "select:0 edit simpan" << QStringList{"3|2|2|2|7:05"};
        QTest::newRow("double-click edits the row")
            << QStringList{"3|1|2|1|07:00:00"} << "select:0 dbl time:090000 simpan" << QStringList{"3|1|2|1|09:00:00"};
        QTest::newRow("Batal after Tambah") << QStringList{"3|1|2|1|07:00:00"} << "tambah pick:3:1 time:111111 batal"
                                            << QStringList{"3|1|2|1|07:00:00"};
        QTest::newRow("Batal after Edit") << QStringList{"3|1|2|1|07:00:00"} << "select:0 edit pick:3:1 time:111111 batal"
                                          << QStringList{"3|1|2|1|07:00:00"};
        // The pending row, not the last command, decides key, category and weekday.
        QTest::newRow("Edit on an empty list adds a whole row")
            << QStringList() << "edit pick:1:1 pick:2:2 pick:3:0 simpan" << QStringList{"1|2|3|1|00:00:00"};
        // The double-click does not turn the pending new row into an edit of row 4. The new row
        // gets key 4 + 1 = 5 and the items picked.
        QTest::newRow("double-click during Tambah changes nothing")
            << QStringList{"4|1|1|1|06:00:00"} << "tambah pick:1:1 pick:2:2 pick:3:1 dbl simpan"
            << QStringList{"4|1|1|1|06:00:00", "5|2|3|2|00:00:00"};
        // Query row 1 is key 4. No answer is queued, so ScriptedUi says Yes to the confirmation.
        QTest::newRow("Hapus") << QStringList{"3|1|2|1|07:00:00", "4|1|2|2|08:00:00"} << "select:1 hapus"
                               << QStringList{"3|1|2|1|07:00:00"};
    }
    void flows()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, script);
        QFETCH(QStringList, stored);
        Timetable t(kCats, kPeriods, rows);
        QVERIFY(t.run(script));
        QCOMPARE(t.stored(), stored);
        // Whatever the steps, both queries end in Browse with the panel closed and the browsing
        // buttons in sight.
        QCOMPARE(t.w->ADOQuery3.state(), Query::Browse);
        QCOMPARE(t.w->ADOQuery1.state(), Query::Browse);
        QCOMPARE(t.buttonsInSight(), kBrowse);
        QCOMPARE(t.panelHeight(), 0);
        // The delete confirmation is the only box any flow may raise.
        for (const auto &b : t.ui.boxes)
            QCOMPARE(b.text, QStringLiteral("Anda Ingin Hapus?"));
    }

    void tambahOpensTheEntry()
    {
        Timetable t(kCats, kPeriods);
        QVERIFY(t.run("tambah"));
        QCOMPARE(t.buttonsInSight(), kEditing);
        QCOMPARE(t.panelHeight(), Tfinpjam::PanelHeight);
        QCOMPARE(t.w->ADOQuery1.state(), Query::Insert);
        QCOMPARE(t.w->ADOQuery3.state(), Query::Insert);
        QCOMPARE(t.pickTexts(), QStringList({"Pagi", "Monday", "Jam 1"}));
        // After Tambah the focus starts on the category list; after Edit it does not.
        QCOMPARE(t.w->focusWidget(), t.pick(1));
    }

    void editKeepsTheRowInItsGroup()
    {
        Timetable t(kCats, kPeriods, {"3|1|2|1|07:00:00", "4|2|1|1|06:00:00"});
        const QStringList before = {"Hari : Monday",  "  Kategori : Siang", "    Jam 1|06:00:00",
                                    "Hari : Tuesday", "  Kategori : Pagi",  "    Jam 1|07:00:00"};
        // Monday's group stands first, though key 3 is Tuesday's row.
        QCOMPARE(t.shown(), before);
        // Query row 0 is key 3, not the first line shown: query rows follow the query's order, not
        // the grouping.
        QVERIFY(t.run("select:0 edit"));
        // The pick lists show the row's own items.
        QCOMPARE(t.pickTexts(), QStringList({"Pagi", "Tuesday", "Jam 1"}));
        QVERIFY(t.w->focusWidget() != t.pick(1));
        // Only the period and time picked in an edit are taken, so the row stays under Tuesday and
        // Pagi as Jam 2 at 07:15:00.
        QVERIFY(t.run("pick:1:1 pick:2:0 pick:3:1 time:071500 simpan"));
        QCOMPARE(t.shown(), QStringList({"Hari : Monday", "  Kategori : Siang", "    Jam 1|06:00:00", "Hari : Tuesday",
                                         "  Kategori : Pagi", "    Jam 2|07:15:00"}));
    }

    void batalAfterEditShowsTheStoredTime()
    {
        Timetable t(kCats, kPeriods, {"3|1|2|1|07:00:00"});
        // The list shows the typed time at once, before anything is saved.
        QVERIFY(t.run("select:0 edit time:111213"));
        QCOMPARE(t.shown().last(), QStringLiteral("    Jam 1|11:12:13"));
        QVERIFY(t.run("batal"));
        QCOMPARE(t.editorText(), QStringLiteral("07:00:00"));
        QCOMPARE(t.shown().last(), QStringLiteral("    Jam 1|07:00:00"));
    }

    // Two items of one name: the key stored is that of the item in sight.
    void sameNameItemsKeepTheirKeys()
    {
        // Two categories named Pagi and two periods named Jam. Row 5 uses the second of each.
        Timetable t({"1|Pagi", "2|Pagi"}, {"1|Jam", "2|Jam"}, {"5|2|1|2|07:00:00"});
        QVERIFY(t.run("select:0 edit time:080000 simpan"));
        QCOMPARE(t.stored(), QStringList({"5|2|1|2|08:00:00"}));
        // Choosing the second Pagi and the second Jam stores keys 2 and 2, with weekday 1 and key
        // 5 + 1 = 6.
        QVERIFY(t.run("tambah pick:1:1 pick:3:1 simpan"));
        QCOMPARE(t.stored(), QStringList({"5|2|1|2|08:00:00", "6|2|1|2|00:00:00"}));
    }

    void emptyPickListsWarnInOrder_data()
    {
        QTest::addColumn<QStringList>("cats");
        QTest::addColumn<bool>("days");
        QTest::addColumn<QStringList>("periods");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<int>("list");
        // Lists are checked in the order category, weekday, period, and the first empty one is
        // named.
        QTest::newRow("all empty: category") << QStringList() << false << QStringList() << "Kategori Tidak Boleh Kosong" << 1;
        QTest::newRow("no weekdays") << kCats << false << kPeriods << "Hari Tidak Boleh Kosong" << 2;
        QTest::newRow("no periods") << kCats << true << QStringList() << "Jam Ke Tidak Boleh Kosong" << 3;
        QTest::newRow("no categories") << QStringList() << true << kPeriods << "Kategori Tidak Boleh Kosong" << 1;
    }
    void emptyPickListsWarnInOrder()
    {
        QFETCH(QStringList, cats);
        QFETCH(bool, days);
        QFETCH(QStringList, periods);
        QFETCH(QString, warning);
        QFETCH(int, list);
        Timetable t(cats, periods, {}, days);
        // Simpan can still be pressed, so run succeeds; the warning comes from the save itself.
        QVERIFY(t.run("tambah simpan"));
        QCOMPARE(t.ui.texts(), QStringList{warning});
        QCOMPARE(t.ui.boxes.at(0).type, MsgType::Warning);
        QCOMPARE(t.ui.boxes.at(0).buttons, int(mbOK));
        // The focus goes to the empty list, and the row stays pending with nothing stored.
        QCOMPARE(t.w->focusWidget(), t.pick(list));
        QCOMPARE(t.w->ADOQuery3.state(), Query::Insert);
        QCOMPARE(t.buttonsInSight(), kEditing);
        QVERIFY(t.stored().isEmpty());
    }

    void longPeriodNameIsCut()
    {
        const QString name = QStringLiteral("Jam Pelajaran Pertama Pagi Hari");
        Timetable t(kCats, {"1|" + name}, {"1|1|1|1|07:00:00"});
        // The list cuts a period name to 25 characters.
        QCOMPARE(t.shown().last(), "    " + name.left(25) + "|07:00:00");
        // The pick list offers the whole name.
        QVERIFY(t.run("tambah"));
        QCOMPARE(t.pick(3)->currentText(), name);
    }

    void groupsStandInNameOrder()
    {
        // Row 5 names category 9, which does not exist, so it forms a group with an empty name and
        // stands first under Monday.
        Timetable t({"1|Siang", "2|pagi"}, kPeriods,
                    {"1|1|3|2|10:00:00", "2|2|3|1|07:00:00", "3|1|1|1|09:00:00", "4|2|3|2|06:00:00", "5|9|1|1|08:00:00"});
        // Under Wednesday "pagi" comes before "Siang", so names are compared without regard to
        // case. Within a group rows follow the period: Jam 1 at 07:00 comes before Jam 2 at 06:00.
        QCOMPARE(t.shown(), QStringList({"Hari : Monday", "  Kategori : ", "    Jam 1|08:00:00", "  Kategori : Siang",
                                         "    Jam 1|09:00:00", "Hari : Wednesday", "  Kategori : pagi",
                                         "    Jam 1|07:00:00", "    Jam 2|06:00:00", "  Kategori : Siang",
                                         "    Jam 2|10:00:00"}));
        // A group line is no row: clicking it leaves the current row.
        t.clickRow(2);
        QCOMPARE(t.w->ADOQuery3.currentRow(), 2);
        const QModelIndex group = t.grid()->model()->index(0, 0);
        QTest::mouseClick(t.grid()->viewport(), Qt::LeftButton, {}, t.grid()->visualRect(group).center());
        QCOMPARE(t.w->ADOQuery3.currentRow(), 2);
    }

    // The current row carries the row indicator left of it: a triangle while
    // browsing, a bar while editing; no other row has a mark.
    void rowIndicatorMarksTheCurrentRow()
    {
        Timetable t(kCats, kPeriods, {"1|1|1|1|07:00:00", "2|1|1|2|08:00:00"});
        const auto gutter = [&t](int queryRow) {
            // repaint draws the current state before grab takes the picture. Only the strip of
            // indicator width at the row's height is kept.
            t.grid()->viewport()->repaint();
            const QImage shot = t.grid()->viewport()->grab().toImage();
            const QRect row = t.grid()->visualRect(t.grid()->indexOfRow(queryRow));
            return shot.copy(QRect(0, row.top(), QueryModel::IndicatorWidth, row.height()));
        };
        const auto marked = [](const QImage &img) {
            // A pixel darker than gray 64 counts as a mark.
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (qGray(img.pixel(x, y)) < 64)
                        return true;
            return false;
        };
        QVERIFY(t.run("select:1"));
        const QImage browsing = gutter(1);
        QVERIFY(marked(browsing));
        QVERIFY(!marked(gutter(0)));
        QVERIFY(t.run("edit"));
        const QImage editing = gutter(1);
        QVERIFY(marked(editing));
        // Browsing and editing draw different marks.
        QVERIFY(editing != browsing);
        QVERIFY(!marked(gutter(0)));
    }

    void pendingRowKeepsTheList()
    {
        Timetable t(kCats, kPeriods, {"1|1|1|1|07:00:00", "2|1|1|2|08:00:00"});
        QVERIFY(t.run("select:0 edit time:071500"));
        // While an edit is pending, a click on another row does not move the current row, so
        // Simpan saves row 0.
        t.clickRow(1);
        QCOMPARE(t.w->ADOQuery3.currentRow(), 0);
        QVERIFY(t.run("simpan"));
        QCOMPARE(t.stored(), QStringList({"1|1|1|1|07:15:00", "2|1|1|2|08:00:00"}));
    }

    // A time typed while browsing changes nothing, in the list or the database.
    void timeTypedWhileBrowsingIsNotStored()
    {
        Timetable t(kCats, kPeriods, {"1|1|1|1|07:00:00"});
        // The editor is read-only while browsing, so neither the typed text nor Up changes it.
        QVERIFY(t.w->cxDBTimeEdit1->isReadOnly());
        t.typeTime("093000");
        QTest::keyClick(t.w->cxDBTimeEdit1, Qt::Key_Up);
        QCOMPARE(t.editorText(), QStringLiteral("07:00:00"));
        QCOMPARE(t.w->ADOQuery3.state(), Query::Browse);
        QVERIFY(t.run("tambah simpan"));
        // The new row gets the default 00:00:00, not the time typed while browsing.
        QCOMPARE(t.stored(), QStringList({"1|1|1|1|07:00:00", "2|1|1|1|00:00:00"}));
    }

    void storedTimeParsesBackToTheSecond_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("midnight") << "000000";
        QTest::newRow("morning") << "070509";
        QTest::newRow("afternoon") << "134527";
        QTest::newRow("last second") << "235959";
    }
    void storedTimeParsesBackToTheSecond()
    {
        QFETCH(QString, typed);
        Timetable t(kCats, kPeriods);
        QVERIFY(t.run("tambah time:" + typed + " simpan"));
        const QString text = t.db.scalar("select jam from tsetjam").toString();
        QVERIFY(text.size() <= 15);
        // "070509" gives 7 hours, 5 minutes, 9 seconds.
        const QTime expected(typed.left(2).toInt(), typed.mid(2, 2).toInt(), typed.right(2).toInt());
        QCOMPARE(StrToTime(text), expected);
        // The database's own time order reads the same second.
        QCOMPARE(t.db.scalar("select timesecs(jam) from tsetjam").toInt(), expected.msecsSinceStartOfDay() / 1000);
    }

    // A time typed into a new row, and how Simpan is pressed: by the mouse,
    // which takes the focus from the editor, or by Alt+S, which leaves the
    // text half typed in the editor. The editor then shows exactly what
    // tsetjam.jam holds; a text that is no time warns, stores nothing and
    // leaves the row pending.
    void typedTimes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("simpan");   // "click" or "alt"
        QTest::addColumn<QString>("stored");   // "" = not a time
        const QStringList ways = {"click", "alt"};
        // An empty expected value means the text is refused. A single digit counts as a whole
        // part: "13:5" is 13:05:00. Four digits are hhmm and six are hhmmss. "25:00", "24:00:00"
        // and "7:05:60" are out of range.
        const QList<QPair<QString, QString>> cases = {
            {"7:05", "07:05:00"},    {"07:05:00", "07:05:00"}, {"7:05:30", "07:05:30"}, {"13:5", "13:05:00"},
            {"0705", "07:05:00"},    {"07:05", "07:05:00"},    {"7.05", "07:05:00"},    {"7:5", "07:05:00"},
            {"070530", "07:05:30"},  {"23:59:59", "23:59:59"}, {"0:0", "00:00:00"},     {"25:00", ""},
            {"7:61", ""},            {"abc", ""},              {"7:", ""},              {"24:00:00", ""},
            {"7:05:60", ""},         {"12345678", ""},
        };
        // Each case runs twice, as "7:05, click" and "7:05, alt".
        for (const auto &c : cases)
            for (const QString &how : ways)
                QTest::addRow("%s, %s", qPrintable(c.first), qPrintable(how)) << c.first << how << c.second;
    }
    void typedTimes()
    {
        QFETCH(QString, typed);
        QFETCH(QString, simpan);
        QFETCH(QString, stored);
        Timetable t(kCats, kPeriods);
        QVERIFY(t.run("tambah"));
        t.tabIntoTime();
        t.keys("type:" + typed);
        if (simpan == QLatin1String("click"))
            QVERIFY(t.click("btnsimpan"));
        else
            t.keys("alt+s");
        if (stored.isEmpty()) {
            // The warning quotes the text exactly as typed.
            QCOMPARE(t.ui.texts(), QStringList{QStringLiteral("'%1' is not a valid time").arg(typed)});
            QCOMPARE(t.ui.boxes.at(0).type, MsgType::Warning);
            QCOMPARE(t.db.scalar("select count(*) from tsetjam").toInt(), 0);
            QCOMPARE(t.w->ADOQuery3.state(), Query::Insert);
            QCOMPARE(t.buttonsInSight(), kEditing);
            // The refused text stays in the editor and the focus stays there, so the user can mend
            // it.
            QCOMPARE(t.editorText(), typed);
            QVERIFY(t.w->cxDBTimeEdit1->hasFocus());
            // The user mends the text and saves again.
            t.keys("type:7:05 alt+s");
            QCOMPARE(t.storedTime(), QStringLiteral("07:05:00"));
            QCOMPARE(t.editorText(), QStringLiteral("07:05:00"));
            return;
        }
        QVERIFY(t.ui.boxes.isEmpty());
        QCOMPARE(t.storedTime(), stored);
        QCOMPARE(t.editorText(), stored);
        // The new row stands under Jam 1, the period picked by default.
        QCOMPARE(t.shown().last(), QStringLiteral("    Jam 1|") + stored);
        QCOMPARE(t.buttonsInSight(), kBrowse);
    }

    // The text shown after the editor takes it (Tab out of it, or Enter,
    // which saves nothing in this window) is the time that Simpan stores.
    void shownBeforeSimpanIsStored_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("leave");
        QTest::addColumn<QString>("shown");
        // Each text is left once with Tab and once with Enter.
        for (const char *leave : {"tab", "enter"}) {
            QTest::addRow("7:05, %s", leave) << "7:05" << leave << "07:05:00";
            QTest::addRow("07:05:00, %s", leave) << "07:05:00" << leave << "07:05:00";
            QTest::addRow("13:5, %s", leave) << "13:5" << leave << "13:05:00";
            QTest::addRow("0705, %s", leave) << "0705" << leave << "07:05:00";
            QTest::addRow("not a time stays as typed, %s", leave) << "25:00" << leave << "25:00";
        }
    }
    void shownBeforeSimpanIsStored()
    {
        QFETCH(QString, typed);
        QFETCH(QString, leave);
        QFETCH(QString, shown);
        Timetable t(kCats, kPeriods);
        QVERIFY(t.run("tambah"));
        t.tabIntoTime();
        t.keys("type:" + typed + " " + leave);
        QCOMPARE(t.w->ADOQuery3.state(), Query::Insert);
        QCOMPARE(t.editorText(), shown);
        QVERIFY(t.ui.boxes.isEmpty());   // leaving a half-typed field does not nag
        t.tabIntoTime();
        t.keys("alt+s");
        // Text that stays as typed and does not parse gives one warning and stores nothing.
        // "07:05:00" also stays as typed, but it parses and is stored.
        if (shown == typed && !ParseTimeEntry(typed)) {
            QCOMPARE(t.ui.texts().size(), 1);
            QCOMPARE(t.db.scalar("select count(*) from tsetjam").toInt(), 0);
        } else {
            QCOMPARE(t.storedTime(), shown);
        }
    }

    // Typing over part of a stored time, or finishing a half-typed one, in an
    // edit; the keys of a time field step the part under the cursor.
    void editingKeys_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("stored");
        // From 07:30:50, three Rights put the cursor after "07:" and two Shift+Rights select "30";
        // typing 45 gives 07:45:50.
        QTest::newRow("minutes selected, typed over")
            << "home right right right shift+right shift+right type:45 alt+s" << "07:45:50";
        // End and two Shift+Lefts select the seconds "50".
        QTest::newRow("seconds selected, typed over")
            << "end shift+left shift+left type:15 alt+s" << "07:30:15";
        QTest::newRow("whole time, typed over without separator") << "type:0815 alt+s" << "08:15:00";
        QTest::newRow("half typed, then finished") << "type:7: type:05 alt+s" << "07:05:00";
        QTest::newRow("Up on the hours") << "home up alt+s" << "08:30:50";
        // Four Rights put the cursor in the minutes, so Down gives 30 − 1 = 29.
        QTest::newRow("Down on the minutes") << "home right right right right down alt+s" << "07:29:50";
        // Each PageUp adds 10 minutes: 30 + 10 + 10 = 50.
        QTest::newRow("PageUp on the minutes") << "home right right right right pgup pgup alt+s" << "07:50:50";
        QTest::newRow("PageDown on the hours stops at 0") << "home pgdn alt+s" << "00:30:50";
        // Ten Ups from 50 seconds stop at 59 instead of wrapping.
        QTest::newRow("Up on the seconds stops at 59") << "end up up up up up up up up up up alt+s" << "07:30:59";
        QTest::newRow("PageUp on the hours stops at 23") << "home pgup pgup alt+s" << "23:30:50";
        // The expected 07:06:00 shows Up acting on the minutes of the half-typed 7:5.
        QTest::newRow("Up over a typed time") << "type:7:5 up alt+s" << "07:06:00";
        // Tab leaves the row pending, so the test below presses Simpan with the mouse.
        QTest::newRow("Up then leaving, then Simpan by mouse") << "home up tab" << "08:30:50";
    }
    void editingKeys()
    {
        QFETCH(QString, keys);
        QFETCH(QString, stored);
        Timetable t(kCats, kPeriods, {"3|1|2|1|07:30:50"});
        QVERIFY(t.run("select:0 edit"));
        t.tabIntoTime();
        t.keys(keys);
        // Simpan is clicked only when the keys have not already saved with Alt+S.
        if (t.w->ADOQuery3.state() != Query::Browse)
            QVERIFY(t.click("btnsimpan"));
        QCOMPARE(t.ui.texts(), QStringList());
        QCOMPARE(t.storedTime(), stored);
        QCOMPARE(t.editorText(), stored);
    }

    void hapusAnsweredNoKeepsTheRow()
    {
        Timetable t(kCats, kPeriods, {"1|1|1|1|07:00:00"});
        // The queued answer No is given to the confirmation.
        t.ui.answers.enqueue(mrNo);
        QVERIFY(t.run("hapus"));
        QCOMPARE(t.ui.texts(), QStringList({"Anda Ingin Hapus?"}));
        QCOMPARE(t.stored().size(), 1);
    }

    // Keluar only hides; the next showing rereads the pick lists and the list
    // and keeps what the pick lists showed.
    void laterShowingsRereadEverything()
    {
        Timetable t(kCats, kPeriods);
        // This stores category 2 and weekday 3 (Wednesday); the pick lists must still show these
        // on the next showing.
        QVERIFY(t.run("tambah pick:1:1 pick:2:2 simpan"));
        QVERIFY(t.run("keluar"));
        // The QPointer is still set, so Keluar hid the window instead of destroying it.
        QVERIFY(!t.w.isNull());
        QVERIFY(!t.w->isVisible());
        t.db.exec("insert into tmkategori (Kode, Kategori) values (3, 'Ujian')");
        t.db.exec("insert into tmjam (kode, jamke, Bunyi) values (3, 'Jam 3', '/y.wav')");
        // Rows added while hidden, including a new category and period, must appear on the next
        // showing.
        t.db.exec("insert into tsetjam (kode, kodekategori, kodehari, kodejam, jam) values (9, 3, 1, 3, '12:00:00')");
        t.w->show();
        QCOMPARE(t.pick(1)->count(), 3);
        QCOMPARE(t.pick(1)->itemText(2), QStringLiteral("Ujian"));
        QCOMPARE(t.pick(3)->itemText(2), QStringLiteral("Jam 3"));
        QCOMPARE(t.pickTexts(), QStringList({"Siang", "Wednesday", "Jam 1"}));
        QCOMPARE(t.w->ADOQuery1.state(), Query::Browse);
        QCOMPARE(t.buttonsInSight(), kBrowse);
        QVERIFY(t.shown().contains("  Kategori : Ujian"));
    }

    // Without the stored query the mode holder cannot be reopened: the window
    // is left editing with nothing to edit, and Keluar gets it out.
    void failedModeHolderLeavesAWayOut_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("error");
        QTest::newRow("no stored query") << "" << "no such table: QRsetjam.";
        QTest::newRow("a declared column missing")
            << "create view QRsetjam as select k.Kategori as kategori, '' as hari, '' as jamke, s.jam as jam,"
               " '' as bunyi from tsetjam s join tmkategori k on k.Kode = s.kodekategori"
            << "ADOQuery1: Field 'kodejam' not found.";
    }
    void failedModeHolderLeavesAWayOut()
    {
        QFETCH(QString, view);
        QFETCH(QString, error);
        Timetable t(kCats, kPeriods, {"1|1|1|1|07:00:00"});
        QVERIFY(t.run("keluar"));
        // The view is dropped and, in the second case, replaced by one without kodejam.
        t.db.exec("drop view QRsetjam");
        if (!view.isEmpty())
            t.db.exec(view);
        // A row is added while the window is hidden. The single row counted below shows the list
        // was not reread.
        t.db.exec("insert into tsetjam (kode, kodekategori, kodehari, kodejam, jam) values (2, 1, 1, 1, '08:00:00')");
        t.w->show();
        QCOMPARE(t.ui.texts(), QStringList{error});
        // The list is not reloaded.
        QCOMPARE(t.w->ADOQuery3.rowCount(), 1);
        QCOMPARE(t.ui.boxes.at(0).type, MsgType::Error);
        QCOMPARE(t.w->ADOQuery1.state(), Query::Inactive);
        // Only Simpan, Batal and Keluar are in sight; Batal then Keluar hides the window.
        QCOMPARE(t.buttonsInSight(), QStringList({"btnsimpan", "btnbatal", "btnkeluar"}));
        QVERIFY(t.run("batal"));
        QVERIFY(t.run("keluar"));
        QVERIFY(!t.w->isVisible());
    }

    void importReloadsTheList()
    {
        Timetable t(kCats, kPeriods, {"1|1|1|1|07:00:00"});
        // The import row names category Siang (2), weekday Friday (5) and period Jam 2 (2).
        t.db.exec("insert into timport (kategori, hari, jam, jambunyi) values ('Siang', 'Friday', 'Jam 2', '12:30:00')");
        // No import window exists until Import is first pressed.
        QVERIFY(!fimportjam);
        QVERIFY(t.run("import"));
        QVERIFY(fimportjam && fimportjam->isVisible());
        QCOMPARE(fimportjam->windowModality(), Qt::ApplicationModal);
        // An empty pause lets the import go through its rows without waiting.
        fimportjam->setRowPause([] {});
        QTest::mouseClick(fimportjam->findChild<QPushButton *>(QStringLiteral("btnimport")), Qt::LeftButton);
        QCOMPARE(t.ui.texts(), QStringList({Tfimportjam::DoneText}));
        // The row present before is gone and the imported one has key 1: the import replaces the
        // rows of tsetjam.
        QCOMPARE(t.stored(), QStringList({"1|2|5|2|12:30:00"}));
        QCOMPARE(t.shown(), QStringList({"Hari : Friday", "  Kategori : Siang", "    Jam 2|12:30:00"}));
        // The same import window serves the next press.
        Tfimportjam *first = fimportjam;
        fimportjam->hide();
        QVERIFY(t.run("import"));
        // A second press shows the same window again instead of making another.
        QCOMPARE(fimportjam, first);
    }
};

QTEST_MAIN(TstInpjam)
#include "tst_inpjam.moc"
