/*
 * Drives the Master Jam window through scripted steps and checks what lands in tmjam (key, name,
 * sound path), what the path field shows, which warnings appear and how the window looks. Each
 * test builds a Jam fixture from rows written as "kode|jamke|Bunyi". It runs a space-separated
 * script of steps such as tambah, select:N, type:field:text, file:path, click:button and simpan.
 * It then compares the table, the list and the recorded boxes and file dialogs. In typed text an
 * underscore stands for a space, as "_Jam_1_" stored as " Jam 1 " shows.
 */
#include "masterfixture.h"
#include "umjam.h"

#include <QFrame>

namespace {

// Gives the fixture the window pointer fmjam, the table tmjam and its three columns in the same
// order the row strings use.
struct Jam : MasterFixture<Tfmjam>
{
    explicit Jam(const QStringList &rows = {}, bool connect = true)
        : MasterFixture(fmjam, QStringLiteral("tmjam"), QStringLiteral("kode, jamke, Bunyi"), rows, connect)
    {
    }
    // Reads tmjam back in key order as '|'-joined rows, so it compares directly with the seed
    // strings; unlike the list, it includes key 0 rows.
    QStringList stored() { return db.rows(QStringLiteral("select kode, jamke, Bunyi from tmjam order by kode")); }
    // Text of dxEdit1, the path field that the dialog behind RzBitBtn1 fills and whose value
    // Simpan stores in Bunyi.
    QString path() const { return get<QLineEdit>(QStringLiteral("dxEdit1"))->text(); }
};

// Two rows that both have sounds; many cases start from them and compare against them to show that
// a step changed nothing.
const QStringList kTwo = {"1|Jam 1|/snd/a.wav", "2|Jam 2|/snd/b.wav"};

} // namespace

class TstMjam : public QObject
{
    Q_OBJECT
private slots:
    // No Alt+letter chord types its letter into a field, while adding or
    // editing (Tambah, Edit and Hapus are hidden then).
    void altChordsTypeNothing()
    {
        Jam j(kTwo);
        j.activate();
        QVERIFY(j.run("tambah"));
        // An empty list means no Alt chord put a letter into any field while the new row was
        // pending.
        QCOMPARE(Drive::AltChordsThatType(j.w), QStringList());
        // After the edit of row 1 is also cancelled, the table must still equal kTwo.
        QVERIFY(j.run("batal select:1 edit"));
        QCOMPARE(Drive::AltChordsThatType(j.w), QStringList());
        QVERIFY(j.run("batal"));
        QCOMPARE(j.stored(), kTwo);
    }

    void flows_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("stored");

        // With nothing stored the first key is 1.
        QTest::newRow("empty table: first key 1")
            << QStringList() << "tambah type:dxDBEdit1:Jam_1 file:/snd/a.wav click:RzBitBtn1 simpan"
            << QStringList{"1|Jam 1|/snd/a.wav"};
        // Key 0 still counts as the largest key, so the next is 1; the blanks typed around the
        // name are stored as typed.
        QTest::newRow("only key 0: first key 1")
            << QStringList{"0|Nol|"} << "tambah type:dxDBEdit1:_Jam_1_ file:/snd/a.wav click:RzBitBtn1 simpan"
            << QStringList{"0|Nol|", "1| Jam 1 |/snd/a.wav"};
        // Enter in the name only moves on to the path field, and Enter there saves, so no simpan
        // step is needed.
        QTest::newRow("Enter in the name, then in the path, saves")
            << kTwo << "tambah type:dxDBEdit1:Jam_3 file:/snd/c.wav click:RzBitBtn1 enter:dxDBEdit1 enter:dxEdit1"
            << QStringList{kTwo[0], kTwo[1], "3|Jam 3|/snd/c.wav"};
        QTest::newRow("Edit, new file, Simpan stores it")
            << kTwo << "select:1 edit file:/snd/new.wav click:RzBitBtn1 simpan"
            << QStringList{kTwo[0], "2|Jam 2|/snd/new.wav"};
        // Batal after choosing a new file leaves the stored Bunyi as it was.
        QTest::newRow("Edit, new file, Batal leaves Bunyi")
            << kTwo << "select:1 edit file:/snd/new.wav click:RzBitBtn1 batal" << kTwo;
        // "file:" with nothing after it is a cancelled dialog; the name change is stored and Bunyi
        // keeps /snd/b.wav.
        QTest::newRow("Edit, cancelled dialog, Simpan keeps Bunyi")
            << kTwo << "select:1 edit type:dxDBEdit1:b file: click:RzBitBtn1 simpan"
            << QStringList{kTwo[0], "2|Jam 2b|/snd/b.wav"};
        // A double-click on the list while adding does not turn the pending row into an edit: it
        // is still stored with key 3.
        QTest::newRow("double-click during an add still adds with a key")
            << kTwo << "tambah type:dxDBEdit1:Jam_3 dbl file:/snd/c.wav click:RzBitBtn1 simpan"
            << QStringList{kTwo[0], kTwo[1], "3|Jam 3|/snd/c.wav"};
        // With no row to edit, Edit starts a new row, which gets key 1.
        QTest::newRow("Edit on an empty list adds with a key")
            << QStringList() << "edit type:dxDBEdit1:J file:/snd/a.wav click:RzBitBtn1 simpan"
            << QStringList{"1|J|/snd/a.wav"};
        // Typing into the closed edit area edits the current row: it keeps
        // its key and its own sound, whatever the path field last showed.
        QTest::newRow("typing while browsing keeps the row's key and sound")
            << kTwo << "select:1 edit batal select:0 type:dxDBEdit1:x simpan"
            << QStringList{"1|Jam 1x|/snd/a.wav", kTwo[1]};
        // After an add, typing into row 1 edits that row: key 2 and its sound stay, and the added
        // row keeps key 3.
        QTest::newRow("typing while browsing after a Tambah keeps the key")
            << kTwo
            << "tambah type:dxDBEdit1:Jam_3 file:/snd/c.wav click:RzBitBtn1 simpan select:1 type:dxDBEdit1:x simpan"
            << QStringList{kTwo[0], "2|Jam 2x|/snd/b.wav", "3|Jam 3|/snd/c.wav"};
    }
    void flows()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, script);
        QFETCH(QStringList, stored);
        Jam j(rows);
        QVERIFY(j.run(script));
        QCOMPARE(j.stored(), stored);
        // Whatever the script, it must end with the list browsing, the browse buttons in sight and
        // no message box asked.
        QCOMPARE(j.list().state(), Query::Browse);
        QCOMPARE(j.buttonsInSight(), kBrowse);
        QVERIFY(j.ui.boxes.isEmpty());
        // Every file dialog asked must be for WAV files, with no caption, no start folder and no
        // demand that the file exist.
        for (const auto &ask : j.ui.fileAsks) {
            QCOMPARE(ask.filter, Tfmjam::WavFilter);
            QVERIFY(ask.caption.isEmpty());
            QVERIFY(ask.dir.isEmpty());
            QVERIFY(!ask.mustExist);
        }
    }

    void pathField_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("path");
        QTest::newRow("Edit shows the stored path") << "select:1 edit" << "/snd/b.wav";
        // Row 2 is "3|Jam 3|", stored with an empty sound, so its Edit shows an empty path.
        QTest::newRow("Edit of a row without a sound") << "select:2 edit" << "";
        QTest::newRow("Tambah clears what Edit showed") << "select:1 edit batal tambah" << "";
        // Edit of the first row, a chosen file, then Batal and Tambah: the chosen path is cleared
        // too.
        QTest::newRow("Tambah clears what Open chose") << "edit file:/snd/x.wav click:RzBitBtn1 batal tambah" << "";
        // A cancelled dialog keeps the path that Edit showed.
        QTest::newRow("a cancelled dialog keeps the path") << "select:1 edit file: click:RzBitBtn1" << "/snd/b.wav";
        // Batal does not restore the field: it keeps /snd/x.wav, although the stored row keeps its
        // old sound.
        QTest::newRow("Batal leaves the field alone")
            << "select:1 edit file:/snd/x.wav click:RzBitBtn1 batal" << "/snd/x.wav";
        QTest::newRow("typing cannot change the path") << "select:1 edit type:dxEdit1:zz" << "/snd/b.wav";
        // The double-click rereads the current row, so the unsaved /snd/x.wav gives way to row 0's
        // /snd/a.wav.
        QTest::newRow("a double-click shows the current row's path again")
            << "select:0 edit file:/snd/x.wav click:RzBitBtn1 dbl" << "/snd/a.wav";
    }
    void pathField()
    {
        QFETCH(QString, script);
        QFETCH(QString, path);
        // A third row without a sound lets select:2 reach an empty Bunyi.
        Jam j({kTwo[0], kTwo[1], "3|Jam 3|"});
        QVERIFY(j.run(script));
        QCOMPARE(j.path(), path);
    }

    void warnings_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("focus");
        const QString name = QStringLiteral("Jam Tidak Boleh Kosong");
        const QString sound = QStringLiteral("Tentukan Dahulu Pilihan Bunyi Bel Terlebih Dahulu");
        // With both fields empty only the name warning shows, so the name is checked first and the
        // check stops there.
        QTest::newRow("both empty: only the name") << "tambah simpan" << name << "dxDBEdit1";
        // Two blanks count as an empty name.
        QTest::newRow("blank name, with a sound")
            << "tambah type:dxDBEdit1:__ file:/snd/a.wav click:RzBitBtn1 simpan" << name << "dxDBEdit1";
        QTest::newRow("name without a sound") << "tambah type:dxDBEdit1:Jam_3 simpan" << sound << "dxEdit1";
        QTest::newRow("Enter in the path without a sound")
            << "tambah type:dxDBEdit1:Jam_3 enter:dxDBEdit1 enter:dxEdit1" << sound << "dxEdit1";
        // A row stored without a sound cannot be saved from an edit either.
        QTest::newRow("Edit of a row without a sound") << "select:2 edit simpan" << sound << "dxEdit1";
    }
    void warnings()
    {
        QFETCH(QString, script);
        QFETCH(QString, warning);
        QFETCH(QString, focus);
        Jam j({kTwo[0], kTwo[1], "3|Jam 3|"});
        const QStringList before = j.stored();
        QVERIFY(j.run(script));
        // Exactly one box: the expected warning, shown as a warning with only OK.
        QCOMPARE(j.ui.texts(), QStringList{warning});
        QCOMPARE(j.ui.boxes.at(0).type, MsgType::Warning);
        QCOMPARE(j.ui.boxes.at(0).buttons, int(mbOK));
        // Focus lands on the field that the warning is about, the table is unchanged, and the row
        // stays pending with the editing buttons.
        QCOMPARE(j.focus(), j.get<QWidget>(focus));
        QCOMPARE(j.stored(), before);
        QVERIFY(j.list().isEditing());
        QCOMPARE(j.buttonsInSight(), kEditing);
    }

    void enterInTheNameMovesToThePath()
    {
        Jam j(kTwo);
        // Enter in the name only moves focus to the path field: no box is asked and the row is
        // still being inserted.
        QVERIFY(j.run("tambah type:dxDBEdit1:Jam_3 enter:dxDBEdit1"));
        QCOMPARE(j.focus(), j.get<QWidget>("dxEdit1"));
        QVERIFY(j.ui.boxes.isEmpty());
        QCOMPARE(j.list().state(), Query::Insert);
    }

    void hapusLeavesTimetableRows()
    {
        Jam j(kTwo);
        // A timetable row whose kodejam is 2 names the period about to be deleted.
        j.db.exec("insert into tsetjam (kode, kodekategori, kodehari, kodejam, jam) values (1, 1, 1, 2, '07:00:00')");
        QVERIFY(j.run("select:1 hapus"));
        // Only the confirmation is asked; row 2 goes and the tsetjam row keeps kodejam 2.
        QCOMPARE(j.ui.texts(), QStringList{"Anda Ingin Hapus?"});
        QCOMPARE(j.stored(), QStringList{kTwo[0]});
        QCOMPARE(j.shown(), QStringList{"1|Jam 1|/snd/a.wav"});
        QCOMPARE(j.db.scalar("select kodejam from tsetjam").toInt(), 2);
    }

    void listAndLooks()
    {
        Jam j({"0|Nol|/snd/0.wav", kTwo[0], kTwo[1]});
        // The key 0 row is stored but not listed.
        QCOMPARE(j.shown(), QStringList({"1|Jam 1|/snd/a.wav", "2|Jam 2|/snd/b.wav"}));
        QCOMPARE(j.w->windowTitle(), QStringLiteral("Master Jam"));
        QCOMPARE(j.w->size(), QSize(629, 424));
        // The edit panel is 0 high while browsing and 123 high while adding.
        QCOMPARE(j.get<QFrame>("Panel")->height(), 0);
        QVERIFY(j.run("tambah"));
        QCOMPARE(j.get<QFrame>("Panel")->height(), 123);
        // The pending row shows as number 1 with an empty name and sound.
        QCOMPARE(j.shown().last(), QStringLiteral("1||"));
        QVERIFY(j.run("batal keluar"));
        // Keluar clears fmjam.
        QCOMPARE(fmjam, nullptr);
    }
};

QTEST_MAIN(TstMjam)
#include "tst_mjam.moc"
