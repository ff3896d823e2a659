/*
 * Drives the Master Kategori window through scripted user steps and checks tmkategori (Kode,
 * Kategori), the list, the edit panel, the buttons in sight and every message box. The list hides
 * key 0 and numbers its rows from 1 in display order, so stored and shown lists differ: keys 0, 1,
 * 5, 6 show as 1, 2, 3. A new key is one more than the largest stored key. It is read again on
 * each Simpan that passes the name check, not at Tambah. Most tests answer boxes from ui.answers;
 * hapusRealBox uses real ones.
 */
#include "masterfixture.h"
#include "realbox.h"
#include "umkategori.h"

#include <QCloseEvent>
#include <QFrame>

namespace {

// Gives the fixture the window pointer fmkategori, the table tmkategori and its two columns in the
// same order the row strings use; connect false leaves the list unopened, as listThatCannotOpen
// shows.
struct Kategori : MasterFixture<Tfmkategori>
{
    explicit Kategori(const QStringList &rows = {}, bool connect = true)
        : MasterFixture(fmkategori, QStringLiteral("tmkategori"), QStringLiteral("Kode, Kategori"), rows, connect)
    {
    }
    // Reads tmkategori back in key order, key 0 included, as '|'-joined rows comparable with the
    // seed strings.
    QStringList stored() { return db.rows(QStringLiteral("select Kode, Kategori from tmkategori order by Kode")); }
    // Height of the edit area "Panel": 0 while browsing, 71 while adding or editing, and 71 too
    // when the list never opened.
    int panelHeight() const { return get<QFrame>(QStringLiteral("Panel"))->height(); }
};


} // namespace

class TstMkategori : public QObject
{
    Q_OBJECT
private slots:
    // Alt+letter chords while a row is pending: a hidden button's letter
    // (Tambah, Edit, Hapus, Keluar) and a letter no button has never reach
    // the name field; the visible Simpan and Batal still answer theirs.
    void altChordsTypeNothing_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("stored");
        // The typed pieces join up, "Dua" then " Kali" giving "Dua Kali", so Alt+T, Alt+E and
        // Alt+H added no letters.
        QTest::newRow("Alt+T, Alt+E, Alt+H into a new name")
            << QStringList() << "tambah type:dxDBEdit1:Dua alt:t alt:e alt:h type:dxDBEdit1:_Kali simpan"
            << QStringList{"1|Dua Kali"};
        // Capital letters, and letters that belong to no button, add nothing either.
        QTest::newRow("with Shift, and letters of no button")
            << QStringList() << "tambah alt:T alt:E alt:H alt:K alt:q alt:z type:dxDBEdit1:Pagi simpan"
            << QStringList{"1|Pagi"};
        // Edit hides itself, so the focus moves on to the name, all of it
        // selected: a typed letter would replace it.
        QTest::newRow("into an edited name, saved by Alt+S")
            << QStringList{"1|A"} << "select:0 edit alt:t alt:h alt:e alt:k type:dxDBEdit1:b alt:s"
            << QStringList{"1|b"};
        // Alt+B answers Batal, so the pending X is dropped and only A stays.
        QTest::newRow("Alt+B cancels the new row") << QStringList{"1|A"} << "tambah type:dxDBEdit1:X alt:t alt:b"
                                                   << QStringList{"1|A"};
    }
    void altChordsTypeNothing()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, script);
        QFETCH(QStringList, stored);
        Kategori k(rows);
        k.activate();
        QVERIFY(k.run(script));
        QCOMPARE(k.stored(), stored);
        // Every script ends browsing, with no box asked.
        QCOMPARE(k.list().state(), Query::Browse);
        QVERIFY(k.ui.boxes.isEmpty());
    }

    // The real "Anda Ingin Hapus?" box: closed by its own close button (a
    // close event) it counts as yes and the row goes; Escape answers No.
    void hapusRealBox_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("stored");
        // Closing the box deletes "2|B"; Escape and Alt+N keep it; Alt+Y deletes it.
        QTest::newRow("box closed") << "close" << QStringList{"1|A"};
        QTest::newRow("Escape") << "escape" << QStringList{"1|A", "2|B"};
        QTest::newRow("Alt+N") << "altn" << QStringList{"1|A", "2|B"};
        QTest::newRow("Alt+Y") << "alty" << QStringList{"1|A"};
    }
    void hapusRealBox()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, stored);
        Kategori k({"1|A", "2|B"});
        // With RealBoxes the window asks through a real QMessageBox, so ui.boxes stays empty and
        // the question is caught in asked through OnNextBox.
        RealBoxes real;
        QString asked;
        OnNextBox(
            [how](QMessageBox *box) {
                AnswerBox(box, how);
                // If the answer did not end the box, this timer ends it with -1 after
                // kBoxHangGuardMs, so a missed answer fails the check instead of hanging the test.
                QTimer::singleShot(kBoxHangGuardMs, box, [box] { box->done(-1); });
            },
            &asked);
        QVERIFY(k.run("select:1 hapus"));
        QCOMPARE(asked, QStringLiteral("Anda Ingin Hapus?"));
        QCOMPARE(k.stored(), stored);
        QVERIFY(k.ui.boxes.isEmpty());
    }

    // What a user's steps leave in tmkategori and in the list.
    void flows_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("shown");

        // With nothing stored the first key is 1.
        QTest::newRow("empty table: first key 1")
            << QStringList() << "tambah type:dxDBEdit1:Pagi simpan" << QStringList{"1|Pagi"} << QStringList{"1|Pagi"};
        QTest::newRow("only key 0: not listed, first key 1")
            << QStringList{"0|Nol"} << "tambah type:dxDBEdit1:Pagi simpan" << QStringList{"0|Nol", "1|Pagi"}
            << QStringList{"1|Pagi"};
        // Next key is the largest plus one, 5 + 1 = 6; the gap from 2 to 4 is not filled, while
        // the shown numbers still run 1, 2, 3.
        QTest::newRow("keys 0 1 5: next key 6, gaps stay")
            << QStringList{"0|Nol", "1|A", "5|B"} << "tambah type:dxDBEdit1:C simpan"
            << QStringList{"0|Nol", "1|A", "5|B", "6|C"} << QStringList{"1|A", "2|B", "3|C"};
        // Once key 2 is deleted the largest key is 1, so C gets 2 again.
        QTest::newRow("delete the largest, add reuses its key")
            << QStringList{"1|A", "2|B"} << "select:1 hapus tambah type:dxDBEdit1:C simpan"
            << QStringList{"1|A", "2|C"} << QStringList{"1|A", "2|C"};
        // Blanks around a name are neither trimmed nor refused, in the table or in the list.
        QTest::newRow("blanks around a name are stored")
            << QStringList() << "tambah type:dxDBEdit1:__Ujian_Akhir__ simpan" << QStringList{"1|  Ujian Akhir  "}
            << QStringList{"1|  Ujian Akhir  "};
        // Enter in the name saves here: key 3 + 1 = 4, shown as number 2.
        QTest::newRow("Enter saves") << QStringList{"3|A"} << "tambah type:dxDBEdit1:Sore enter:dxDBEdit1"
                                     << QStringList{"3|A", "4|Sore"} << QStringList{"1|A", "2|Sore"};
        // Names need not be unique.
        QTest::newRow("same name twice is stored twice")
            << QStringList{"1|A"} << "tambah type:dxDBEdit1:A simpan" << QStringList{"1|A", "2|A"}
            << QStringList{"1|A", "2|A"};
        QTest::newRow("Tambah then Batal stores nothing")
            << QStringList{"1|A"} << "tambah type:dxDBEdit1:X batal" << QStringList{"1|A"} << QStringList{"1|A"};
        // Clearing the name and typing X during an edit, then Batal, brings B back.
        QTest::newRow("Edit then Batal restores") << QStringList{"1|A", "2|B"}
                                                  << "select:1 edit clear:dxDBEdit1 type:dxDBEdit1:X batal"
                                                  << QStringList{"1|A", "2|B"} << QStringList{"1|A", "2|B"};
        // An edit keeps key 7 and changes only the name.
        QTest::newRow("Edit keeps the key") << QStringList{"1|A", "7|B"}
                                            << "select:1 edit type:dxDBEdit1:b simpan" << QStringList{"1|A", "7|Bb"}
                                            << QStringList{"1|A", "2|Bb"};
        // The pending row, not the last Tambah/Edit, decides the key.
        QTest::newRow("Edit on an empty list adds with a key")
            << QStringList() << "edit type:dxDBEdit1:A simpan" << QStringList{"1|A"} << QStringList{"1|A"};
        // A double-click while adding does not start an edit of the current row: B is still added
        // with 4 + 1 = 5.
        QTest::newRow("double-click during an add still adds with a key")
            << QStringList{"4|A"} << "tambah type:dxDBEdit1:B dbl simpan" << QStringList{"4|A", "5|B"}
            << QStringList{"1|A", "2|B"};
        // A double-click on row 0 starts its edit; the typed x is added after A and key 4 stays.
        QTest::newRow("double-click on a row edits it")
            << QStringList{"4|A", "6|B"} << "select:0 dbl type:dxDBEdit1:x simpan" << QStringList{"4|Ax", "6|B"}
            << QStringList{"1|Ax", "2|B"};
        // After an add, typing into the closed area edits row 0 with its key 1; the added row
        // keeps key 3.
        QTest::newRow("typing into the closed edit area after a Tambah keeps the key")
            << QStringList{"1|A", "2|B"} << "tambah type:dxDBEdit1:C simpan select:0 type:dxDBEdit1:x simpan"
            << QStringList{"1|Ax", "2|B", "3|C"} << QStringList{"1|Ax", "2|B", "3|C"};
        // On an empty list, typing into the closed area starts a new row with key 1.
        QTest::newRow("typing into the closed edit area of an empty list adds with a key")
            << QStringList() << "type:dxDBEdit1:A simpan" << QStringList{"1|A"} << QStringList{"1|A"};
    }
    void flows()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, script);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, shown);
        Kategori k(rows);
        QVERIFY(k.run(script));
        QCOMPARE(k.stored(), stored);
        QCOMPARE(k.shown(), shown);
        // Every flow ends browsing, with the browse buttons in sight and the panel closed.
        QCOMPARE(k.list().state(), Query::Browse);
        QCOMPARE(k.buttonsInSight(), kBrowse);
        QCOMPARE(k.panelHeight(), 0);
        // Only the confirmation of a delete asks anything.
        for (const auto &b : k.ui.boxes)
            QCOMPARE(b.text, QStringLiteral("Anda Ingin Hapus?"));
    }

    void newRowStaysCurrentAtTheEnd()
    {
        Kategori k({"1|B", "2|A"});
        QVERIFY(k.run("tambah type:dxDBEdit1:C"));
        QCOMPARE(k.shown(), QStringList({"1|B", "2|A", "1|C"}));   // the row being added counts as 1
        QVERIFY(k.run("simpan"));
        // The saved row stays current at index 2, is numbered 3, and the name field still shows
        // it.
        QCOMPARE(k.list().currentRow(), 2);
        QCOMPARE(k.shown().last(), QStringLiteral("3|C"));
        QCOMPARE(k.get<QLineEdit>("dxDBEdit1")->text(), QStringLiteral("C"));
    }

    void tambahBatalRunsNoKeyQuery()
    {
        Kategori k({"1|A"});
        // Any open or close of ADOQuery2 would change its state and count here.
        QSignalSpy keyQuery(k.get<Query>("ADOQuery2"), &Query::stateChanged);
        QVERIFY(k.run("tambah type:dxDBEdit1:X batal"));
        QCOMPARE(keyQuery.count(), 0);
        // After Batal the name field shows the current row A again.
        QCOMPARE(k.get<QLineEdit>("dxDBEdit1")->text(), QStringLiteral("A"));
    }

    // Each script is refused with one warning; finally is the table after B is then typed and
    // saved. A name of blanks only is refused, but those blanks stay before the B, so "___" then
    // "B" stores "   B".
    void emptyNameIsRefused_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("finally");
        const QStringList added{"1|A", "2|B"};
        QTest::newRow("nothing, Simpan") << "tambah simpan" << added;
        QTest::newRow("blanks, Simpan") << "tambah type:dxDBEdit1:___ simpan" << QStringList{"1|A", "2|   B"};
        QTest::newRow("blanks, Enter") << "tambah type:dxDBEdit1:___ enter:dxDBEdit1" << QStringList{"1|A", "2|   B"};
        QTest::newRow("nothing, Enter") << "tambah enter:dxDBEdit1" << added;
        // Without select, edit takes the first row "1|A"; a single blank after clearing is
        // refused, then " B" is stored.
        QTest::newRow("name emptied in an edit") << "edit clear:dxDBEdit1 type:dxDBEdit1:_ simpan"
                                                 << QStringList{"1| B"};
    }
    void emptyNameIsRefused()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, finally);
        Kategori k({"1|A"});
        const QStringList before = k.stored();
        QVERIFY(k.run(script));
        QCOMPARE(k.ui.boxes.size(), 1);
        QCOMPARE(k.ui.boxes.at(0).text, QStringLiteral("Kategori Jam Tidak Boleh Kosong"));
        QCOMPARE(k.ui.boxes.at(0).type, MsgType::Warning);
        QCOMPARE(k.ui.boxes.at(0).buttons, int(mbOK));
        QCOMPARE(k.focus(), k.get<QWidget>("dxDBEdit1"));
        QVERIFY(k.list().isEditing());
        QCOMPARE(k.buttonsInSight(), kEditing);
        QCOMPARE(k.stored(), before);
        // After a refusal the key query has not been opened.
        QVERIFY(!k.get<Query>("ADOQuery2")->isActive());
        // The row is still pending: a name now saves it.
        QVERIFY(k.run("type:dxDBEdit1:B simpan"));
        QCOMPARE(k.list().state(), Query::Browse);
        QCOMPARE(k.stored(), finally);
    }

    void hapus_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("current");
        const QStringList all{"1|A", "2|B", "3|C"};
        QTest::newRow("No keeps") << int(mrNo) << 1 << all << QStringList{"1|A", "2|B", "3|C"} << "B";
        QTest::newRow("Yes deletes and renumbers")
            << int(mrYes) << 1 << QStringList{"1|A", "3|C"} << QStringList{"1|A", "2|C"} << "C";
        // mrNone is a box closed without an answer; it deletes row 0 and B becomes current.
        QTest::newRow("closing the box deletes too")
            << int(mrNone) << 0 << QStringList{"2|B", "3|C"} << QStringList{"1|B", "2|C"} << "B";
        // Deleting the last row makes the one before it, B, current.
        QTest::newRow("last row: the one before becomes current")
            << int(mrYes) << 2 << QStringList{"1|A", "2|B"} << QStringList{"1|A", "2|B"} << "B";
    }
    void hapus()
    {
        QFETCH(int, answer);
        QFETCH(int, row);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, shown);
        QFETCH(QString, current);
        Kategori k({"1|A", "2|B", "3|C"});
        // A timetable row that names category 2 stays after any delete, as the count at the end
        // checks.
        k.db.exec("insert into tsetjam (kode, kodekategori, kodehari, kodejam, jam) values (1, 2, 1, 1, '07:00:00')");
        // The queued answer is what the confirmation box returns.
        k.ui.answers.enqueue(answer);
        QVERIFY(k.run(QStringLiteral("select:%1 hapus").arg(row)));
        QCOMPARE(k.ui.boxes.size(), 1);
        QCOMPARE(k.ui.boxes.at(0).text, QStringLiteral("Anda Ingin Hapus?"));
        QCOMPARE(k.ui.boxes.at(0).type, MsgType::Confirmation);
        // A confirmation with Yes and No buttons.
        QCOMPARE(k.ui.boxes.at(0).buttons, int(mbYes | mbNo));
        QCOMPARE(k.stored(), stored);
        QCOMPARE(k.shown(), shown);
        QCOMPARE(k.get<QLineEdit>("dxDBEdit1")->text(), current);
        QCOMPARE(k.buttonsInSight(), kBrowse);
        // Timetable rows that name the category are left alone.
        QCOMPARE(k.db.scalar("select count(*) from tsetjam").toInt(), 1);
    }

    void hapusOnEmptyListAsksThenFails()
    {
        // Key 0 is hidden, so the list is empty: the confirmation is still asked, then the delete
        // fails with an error box captioned with the application name, and Nol stays.
        Kategori k({"0|Nol"});
        QVERIFY(k.run("hapus"));
        QCOMPARE(k.ui.texts(), QStringList({"Anda Ingin Hapus?", "Cannot perform this operation on an empty dataset."}));
        QCOMPARE(k.ui.boxes.at(1).type, MsgType::Error);
        QCOMPARE(k.ui.boxes.at(1).caption, QCoreApplication::applicationName());
        QCOMPARE(k.stored(), QStringList({"0|Nol"}));
        QCOMPARE(k.buttonsInSight(), kBrowse);
    }

    void layoutFollowsTheList_data()
    {
        QTest::addColumn<bool>("connect");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<int>("panel");
        const QStringList all{"btntambah", "btnsimpan", "btnedit", "btnbatal", "btnhapus", "btnkeluar"};
        // With the list not opened the design layout stays: all six buttons in sight and a panel
        // 71 high.
        QTest::newRow("list not opened: design layout") << false << "" << all << 71;
        QTest::newRow("browsing") << true << "" << kBrowse << 0;
        QTest::newRow("adding") << true << "tambah" << kEditing << 71;
        QTest::newRow("editing") << true << "edit" << kEditing << 71;
        QTest::newRow("saved") << true << "edit simpan" << kBrowse << 0;
        QTest::newRow("cancelled") << true << "tambah batal" << kBrowse << 0;
        // Typing while browsing starts an edit, so the editing buttons and the panel show.
        QTest::newRow("typing while browsing") << true << "type:dxDBEdit1:x" << kEditing << 71;
    }
    void layoutFollowsTheList()
    {
        QFETCH(bool, connect);
        QFETCH(QString, script);
        QFETCH(QStringList, buttons);
        QFETCH(int, panel);
        Kategori k({"1|A"}, connect);
        QVERIFY(k.run(script));
        QCOMPARE(k.buttonsInSight(), buttons);
        QCOMPARE(k.panelHeight(), panel);
        // The list takes the rest of the body below the edit area.
        QCOMPARE(k.get<QWidget>("cxGrid1")->geometry(), QRect(0, panel, 439, 291 - panel));
        // The name field is never disabled, only out of sight.
        QVERIFY(k.get<QWidget>("dxDBEdit1")->isEnabled());
        QVERIFY(k.get<QWidget>("dxDBEdit1")->isVisibleTo(k.w));
    }

    void listThatCannotOpen()
    {
        Kategori k({"1|A"}, false);
        // With connect false the window still opens, shows one error box for the list that failed
        // to open, and stays visible with the list closed.
        QCOMPARE(k.ui.boxes.size(), 1);
        QCOMPARE(k.ui.boxes.at(0).type, MsgType::Error);
        QVERIFY(k.ui.boxes.at(0).text.startsWith(QStringLiteral("Could not find file")));
        QVERIFY(k.w->isVisible());
        QVERIFY(!k.list().isActive());
        // Tambah and Edit fail with the closed list's error, Batal does nothing.
        QVERIFY(k.run("tambah edit batal"));
        // mid(1) skips the open error: Tambah and Edit each add one box and Batal adds none.
        QCOMPARE(k.ui.texts().mid(1), QStringList({"Cannot perform this operation on a closed dataset.",
                                                   "Cannot perform this operation on a closed dataset."}));
        // Keluar still works and clears fmkategori.
        QVERIFY(k.run("keluar"));
        QVERIFY(!k.w->isVisible());
        QCOMPARE(fmkategori, nullptr);
    }

    void failedStoreKeepsTheRowPending()
    {
        Kategori k({"1|A"});
        // The trigger makes each insert into tmkategori fail with 'disk full'; the box shows that
        // text with a period added.
        k.db.exec("create trigger refuse before insert on tmkategori begin select raise(abort, 'disk full'); end");
        QVERIFY(k.run("tambah type:dxDBEdit1:B simpan"));
        QCOMPARE(k.ui.texts(), QStringList({"disk full."}));
        QCOMPARE(k.list().state(), Query::Insert);
        QCOMPARE(k.buttonsInSight(), kEditing);
        QCOMPARE(k.get<QLineEdit>("dxDBEdit1")->text(), QStringLiteral("B"));
        k.db.exec("drop trigger refuse");
        // Key 8 is taken outside the window while the row is pending; the retry then stores 9, so
        // the key is not fixed by the failed try.
        k.db.exec("insert into tmkategori (Kode, Kategori) values (8, 'other program')");
        // The key is read again on the next Simpan.
        QVERIFY(k.run("simpan"));
        QCOMPARE(k.stored(), QStringList({"1|A", "8|other program", "9|B"}));
        QCOMPARE(k.list().state(), Query::Browse);
    }

    void keluarFreesTheWindow()
    {
        Kategori k({"1|A"});
        // fmkategori points at the open window until Keluar.
        QCOMPARE(fmkategori, k.w.data());
        QCOMPARE(k.w->windowTitle(), QStringLiteral("Master Kategori"));
        QCOMPARE(k.w->size(), QSize(483, 422));
        // The title bar offers no close button.
        QVERIFY(!(k.w->windowFlags() & Qt::WindowCloseButtonHint));
        // Neither Escape nor the window manager's close leaves a pending row.
        QVERIFY(k.run("tambah"));
        QTest::keyClick(k.w, Qt::Key_Escape);
        k.w->close();
        // The window is still open after Escape and close(), because a row is pending.
        QVERIFY(k.w->isVisible());
        QVERIFY(k.run("batal keluar"));
        QCOMPARE(fmkategori, nullptr);
        QVERIFY(!k.w->isVisible());
        // k.w turns null only after the posted DeferredDelete events run, so Keluar frees the
        // window through a deferred delete.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(k.w.isNull());
    }

    // The main window shows it modally; Keluar ends that showing and frees it.
    void modalShowingEndsOnKeluar()
    {
        Kategori k({"1|A"});
        // Hidden first so exec() shows it again, modally.
        k.w->hide();
        // The zero timer fires inside exec()'s loop: it checks the list loaded, then clicks
        // Keluar, which must end exec() or the test would block.
        QTimer::singleShot(0, k.w, [&k] {
            QCOMPARE(k.shown(), QStringList{"1|A"});
            k.click("btnkeluar");
        });
        k.w->exec();
        QCOMPARE(fmkategori, nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(k.w.isNull());
    }
};

QTEST_MAIN(TstMkategori)
#include "tst_mkategori.moc"
