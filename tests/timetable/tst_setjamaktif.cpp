// The active-category window and the start of the bell runner.
#include "apppaths.h"
#include "dbfixture.h"
#include "drive.h"
#include "scriptedui.h"
#include "umodul.h"
#include "usetjamaktif.h"

#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace {

// Builds one window per test: fills tmkategori and tsetaktif first, then connects the module, sets
// the program directory and opens the window, so the window reads rows that are already there when
// it opens.
struct SetAktif
{
    // categories: "kode|name"; active: "kode|kodekategori" rows of tsetaktif.
    SetAktif(const QStringList &categories, const QStringList &active = {}, bool connect = true)
    {
        for (const QString &c : categories)
            db.exec("insert into tmkategori (Kode, Kategori) values (?, ?)", split(c));
        for (const QString &a : active)
            db.exec("insert into tsetaktif (kode, kodekategori) values (?, ?)", split(a));
        // With connect false, the module is pointed at a file that is not there, and the window
        // then has to report the failure itself; the result is not checked.
        if (connect)
            QVERIFY(modul.ConnectDatabase(db.path()));
        else
            modul.ConnectDatabase(db.dir() + QStringLiteral("/DBFile/missing.mdb"));
        // The runner test expects the started program to lie directly under this directory.
        SetProgramDir(db.dir());
        open();
    }
    ~SetAktif()
    {
        // The QPointer is null once the window has gone after Keluar, so this deletes only a
        // window that is still open.
        delete w.data();
        // Clears the directory so the next test does not start with this one's path.
        SetProgramDir(QString());
    }
    // Turns "1|Pagi" into the two bound values "1" and "Pagi"; blanks are kept, so "1|   " stores
    // a name of three spaces.
    static QVariantList split(const QString &s)
    {
        QVariantList v;
        for (const QString &p : s.split(QLatin1Char('|')))
            v << p;
        return v;
    }
    void open()
    {
        w = new Tfsetjamaktif;
        // Sets the shared window pointer as well; the pick-list test expects it to be null again
        // after Keluar.
        fsetjamaktif = w;
        w->show();
    }
    // Marked nodiscard so that every click is wrapped in QVERIFY and a missing button fails the
    // test.
    [[nodiscard]] bool click(const char *name) { return Drive::Click(w, QString::fromLatin1(name)); }
    void pick(int item) { w->dxLookupEdit1->setCurrentIndex(item); }
    // Rows come back sorted by key in the same "kode|kodekategori" form the tests compare against.
    QStringList stored() const { return db.rows("select kode, kodekategori from tsetaktif order by kode"); }

    // Records the message boxes shown and the programs started, and startResult decides whether a
    // start succeeds.
    ScriptedUi ui;
    // Mutable so that the const stored() can still run its query.
    mutable DbFixture db;
    Tfmodul modul;
    QPointer<Tfsetjamaktif> w;
};

// List index and key differ by one: index 0 is key 1 (Pagi), index 2 is key 3 (Ujian).
const QStringList kCats = {"1|Pagi", "2|Siang", "3|Ujian"};

} // namespace

class TstSetjamaktif : public QObject
{
    Q_OBJECT
private slots:
    void init() { QCoreApplication::setApplicationName(QStringLiteral("Velmor")); }

    void looks()
    {
        SetAktif s(kCats);
        QCOMPARE(s.w->windowTitle(), QStringLiteral("Set Jam Aktif"));
        QCOMPARE(s.w->size(), QSize(514, 217));
        QVERIFY(!(s.w->windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(s.w->btnsimpan->text(), QStringLiteral("&Simpan"));
        QCOMPARE(s.w->btnbatal->text(), QStringLiteral("Aktif"));
        QCOMPARE(s.w->btnkeluar->text(), QStringLiteral("&Keluar"));
        QCOMPARE(s.w->dxLookupEdit1->count(), 3);
        QCOMPARE(s.w->dxLookupEdit1->currentText(), QString());
    }

    // What Simpan leaves in tsetaktif (kode|kodekategori).
    void simpan_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QList<int>>("picks");
        QTest::addColumn<QStringList>("after");
        // Each pick is a list index. With an empty table, index 1 stores key 1 with category 2; a
        // second Simpan rewrites that same row.
        QTest::newRow("empty table: key 1") << QStringList() << QList<int>{1} << QStringList{"1|2"};
        QTest::newRow("second Simpan updates the row") << QStringList() << QList<int>{1, 2} << QStringList{"1|3"};
        QTest::newRow("row 1 there: updated") << QStringList{"1|1"} << QList<int>{2} << QStringList{"1|3"};
        // Key 5 exists but key 1 does not, so a new row goes in with key 6 (5 + 1) and category 2.
        QTest::newRow("only other keys: largest plus one")
            << QStringList{"5|1"} << QList<int>{1} << QStringList{"5|1", "6|2"};
        // Key 0 does not count as key 1: the first Simpan inserts 1|2, and picking index 0 then
        // updates that row to 1|1.
        QTest::newRow("only key 0: key 1") << QStringList{"0|1"} << QList<int>{1, 0} << QStringList{"0|1", "1|1"};
    }
    void simpan()
    {
        QFETCH(QStringList, before);
        QFETCH(QList<int>, picks);
        QFETCH(QStringList, after);
        SetAktif s(kCats, before);
        for (int p : picks) {
            s.pick(p);
            QVERIFY(s.click("btnsimpan"));
        }
        QCOMPARE(s.stored(), after);
        // Saving shows no message box and leaves the window open.
        QVERIFY(s.ui.boxes.isEmpty());
        QVERIFY(s.w->isVisible());
    }

    // Two categories of one name: the key stored is that of the one in sight,
    // also when the window opens on the stored one.
    void sameNameStoresTheShownKey()
    {
        // Index 1 is key 2 even though index 0 has the same name, so a lookup by name would store
        // the wrong key.
        SetAktif s({"1|Pagi", "2|Pagi", "3|Siang"});
        s.pick(1);
        QVERIFY(s.click("btnsimpan"));
        QCOMPARE(s.stored(), QStringList({"1|2"}));
        QVERIFY(s.click("btnkeluar"));
        s.open();
        // On reopening, the window must select index 1 rather than the first "Pagi" at index 0.
        QCOMPARE(s.w->dxLookupEdit1->currentIndex(), 1);
        QVERIFY(s.click("btnsimpan"));
        QCOMPARE(s.stored(), QStringList({"1|2"}));
    }

    void opensOnTheStoredCategory_data()
    {
        QTest::addColumn<QStringList>("active");
        QTest::addColumn<QString>("shown");
        QTest::newRow("stored category") << QStringList{"1|3"} << "Ujian";
        // Only key 1 counts: an unknown category, or a row under another key, leaves the selection
        // blank.
        QTest::newRow("deleted category") << QStringList{"1|9"} << "";
        QTest::newRow("no row") << QStringList() << "";
        QTest::newRow("only another key") << QStringList{"2|3"} << "";
    }
    void opensOnTheStoredCategory()
    {
        QFETCH(QStringList, active);
        QFETCH(QString, shown);
        SetAktif s(kCats, active);
        QCOMPARE(s.w->dxLookupEdit1->currentText(), shown);
    }

    void emptyPickListStoresNothing_data()
    {
        QTest::addColumn<QStringList>("cats");
        QTest::newRow("nothing picked") << kCats;
        QTest::newRow("no categories") << QStringList();
        QTest::newRow("a blank name") << QStringList{"1|   "};
    }
    void emptyPickListStoresNothing()
    {
        QFETCH(QStringList, cats);
        SetAktif s(cats, {"1|7"});
        // With a single category, index 0 is selected, which for the blank name still counts as
        // nothing picked.
        if (!cats.isEmpty() && s.w->dxLookupEdit1->count() == 1)
            s.pick(0);
        s.w->btnkeluar->setFocus();
        QVERIFY(s.click("btnsimpan"));
        QCOMPARE(s.stored(), QStringList({"1|7"}));
        QVERIFY(s.ui.boxes.isEmpty());
        // A rejected Simpan moves focus back to the lookup, which is why focus is first put on
        // Keluar.
        QCOMPARE(s.w->focusWidget(), s.w->dxLookupEdit1);
    }

    // Categories added since the window last opened are offered.
    void pickListIsRereadAtOpening()
    {
        SetAktif s(kCats);
        QVERIFY(s.click("btnkeluar"));
        // Keeps polling until the window has been deleted after Keluar.
        QTRY_VERIFY(s.w.isNull());
        QVERIFY(!fsetjamaktif);
        s.db.exec("insert into tmkategori (Kode, Kategori) values (4, 'Sore')");
        s.open();
        QCOMPARE(s.w->dxLookupEdit1->count(), 4);
        s.pick(3);
        QVERIFY(s.click("btnsimpan"));
        QCOMPARE(s.stored(), QStringList({"1|4"}));
    }

    void aktifStartsTheRunnerEachPress()
    {
        SetAktif s(kCats, {"1|1"});
        s.pick(2);   // not saved: the runner still rings the stored category
        QVERIFY(s.click("btnbatal"));
        QVERIFY(s.click("btnbatal"));
        QCOMPARE(s.ui.started.size(), 2);
        for (const auto &p : s.ui.started) {
            // Every press starts the runner from the program directory with no arguments, whatever
            // is selected at the time.
            QCOMPARE(p.program, s.db.dir() + QStringLiteral("/Sondrel"));
            QVERIFY(p.args.isEmpty());
        }
        QCOMPARE(s.stored(), QStringList({"1|1"}));
        QVERIFY(s.ui.boxes.isEmpty());
        QVERIFY(s.w->isVisible());
    }

    void failedStartShowsNothing()
    {
        SetAktif s(kCats);
        // Makes the start fail; the window must still show no message.
        s.ui.startResult = false;
        QVERIFY(s.click("btnbatal"));
        QCOMPARE(s.ui.started.size(), 1);
        QVERIFY(s.ui.boxes.isEmpty());
        QVERIFY(s.w->isVisible());
    }

    // Without a database the window reports it and stays open.
    void databaseFailureIsShown()
    {
        SetAktif s(kCats, {}, false);
        QCOMPARE(s.ui.boxes.size(), 1);
        // The failure from the missing database file appears as exactly one error box.
        QCOMPARE(s.ui.boxes.at(0).type, MsgType::Error);
        QVERIFY(s.w->isVisible());
    }
};

QTEST_MAIN(TstSetjamaktif)
#include "tst_setjamaktif.moc"
