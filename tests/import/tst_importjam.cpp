/*
 * Qt Test cases for the timetable import window. Each case builds a Bench, which holds the window
 * `w`, a database fixture `fx` and scripted dialog answers and records in `ui`. It then presses
 * the window's buttons by object name and checks the staging table, the timetable, the grid and
 * any message boxes. The usual order is: stage rows or seed the timetable through `fx`, show the
 * window, queue the file names an Open press takes, then press Open (btnsimpan), Transfer
 * (btnimport) or Keluar (btnkeluar). Some cases hook the query's state changes or the per-row
 * pause so they can act while a load or transfer is running. Other cases swap the reader program
 * for shell scripts to test how a failing reader is handled.
 */
#include "apppaths.h"
#include "importbench.h"
#include "querymodel.h"
#include "windowframe.h"
#include "workbookprocess.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace {

// Joins the IMPORT_FIXTURES string literal with a file name, so "jadwal.xls" becomes that folder
// followed by "/jadwal.xls".
QString fixture(const QString &name) { return QStringLiteral(IMPORT_FIXTURES "/") + name; }

const QStringList kWorkbookRows = {
    QStringLiteral("Reguler|Senin|Jam 1|07:00:00"),
    QStringLiteral(" Reguler |Senin|Jam 2|07:45"),
    QStringLiteral("Jum'at Pagi|jumat|Jam 3|8"),
    QStringLiteral("Tidak Ada|Sabtu|Jam 1|12:30:15"),
    QString::fromUtf8("\xC3\x89KSTRA|Kamis|JAM 2|7,5"),
    QStringLiteral("Reguler|Senin|Jam 4| 13:00 "),
};

} // namespace

// Each private slot is one test. A slot with a `_data` twin runs once for each newRow that the
// twin adds, reading that row's values through QFETCH.
class TstImportJam : public QObject
{
    Q_OBJECT
private slots:
    // The empty queued answer lets the press finish without loading anything. Exactly one file ask
    // must be recorded, starting in the folder ResolveNoCase gives for DBExcel under ProgramDir(),
    // with a filter that offers only .xls files.
    void openAsksForAnXlsInTheExcelFolder()
    {
        Bench b;
        b.show();
        b.ui.fileNames << QString();
        QVERIFY(b.click("btnsimpan"));
        QCOMPARE(b.ui.fileAsks.size(), 1);
        QCOMPARE(b.ui.fileAsks.at(0).dir, ResolveNoCase(ProgramDir(), QStringLiteral("DBExcel")));
        QCOMPARE(b.ui.fileAsks.at(0).filter, QStringLiteral("Excel Files (*.xls)"));
    }

    // Workbooks from two programs stage the same rows, replacing what an
    // earlier load left.
    void openStagesTheWorkbook_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("gnumeric") << "jadwal.xls";
        QTest::newRow("xlwt") << "jadwal-xlwt.xls";
    }
    // A one-row staging list is set first, so matching kWorkbookRows afterwards proves the load
    // replaced the old rows rather than adding to them. After the load the query sits on its first
    // row, no message box has appeared and the window is no longer busy.
    void openStagesTheWorkbook()
    {
        QFETCH(QString, file);
        Bench b;
        b.stage({{"Lama", "Senin", "Jam 1", "06:00"}});
        b.show();
        QCOMPARE(b.gridRows(), 1);
        b.ui.fileNames << fixture(file);
        QVERIFY(b.click("btnsimpan"));
        QCOMPARE(b.fx.rows(kStaged), kWorkbookRows);
        QCOMPARE(b.gridRows(), kWorkbookRows.size());
        QCOMPARE(b.w->ADOQuery1.currentRow(), 0);
        QVERIFY(b.ui.boxes.isEmpty());
        QVERIFY(!b.w->isBusy());
    }

    // An Excel 5/95 workbook whose ring times are numbers in custom time
    // formats (hh:mm:ss, hh:mm, hh.mm, ...) beside date-time, date and number
    // formats: every row is staged as the workbook shows it, and Transfer
    // writes those texts, the first bell at 07:00:00.
    void excel95RingTimesStageAndTransfer()
    {
        // The expected cell texts come from a JSON file whose "rows" object is keyed by sheet row
        // number as text, starting at "4". The loop below stops at the first number with no key.
        QFile json(fixture(QStringLiteral("waktu-biff5.expected.json")));
        QVERIFY(json.open(QIODevice::ReadOnly));
        const QJsonObject rows = QJsonDocument::fromJson(json.readAll()).object().value(QStringLiteral("rows")).toObject();
        QStringList staged, timetable;
        const QStringList days = {"Senin", "Selasa", "Rabu", "Kamis", "Jumat"};
        for (int row = 4; rows.contains(QString::number(row)); ++row) {
            QStringList cells;
            for (const QJsonValue &v : rows.value(QString::number(row)).toArray())
                cells << v.toString();
            staged << cells.join(u'|');
            // Builds the timetable row Transfer should write. The key is the sheet row minus 3, so
            // row 4 gives 1. The category is always 1. The day is the position in `days` plus one,
            // so Senin gives 1. The period is "Jam 1".mid(4), which is "1". The ring time is the
            // staged text unchanged.
            timetable << QStringLiteral("%1|1|%2|%3|%4")
                             .arg(row - 3)
                             .arg(days.indexOf(cells.at(1)) + 1)
                             .arg(cells.at(2).mid(4))
                             .arg(cells.at(3));
        }
        // The fixture has 27 rows. The first expected row confirms that the JSON and the key
        // arithmetic agree: sheet row 4, Senin, Jam 1, 07:00:00.
        QCOMPARE(staged.size(), 27);
        QCOMPARE(timetable.first(), QStringLiteral("1|1|1|1|07:00:00"));

        Bench b;
        // An old timetable row that Transfer must replace, not keep beside the new ones.
        b.fx.exec(QStringLiteral("insert into tsetjam (kode, kodekategori, kodehari, kodejam, jam) values (1, 1, 1, 1, '06:00:00')"));
        b.show();
        b.ui.fileNames << fixture(QStringLiteral("waktu-biff5.xls"));
        QVERIFY(b.click("btnsimpan"));
        QCOMPARE(b.fx.rows(kStaged), staged);
        QCOMPARE(b.gridRows(), 27);
        QVERIFY(b.ui.boxes.isEmpty());
        QVERIFY(b.click("btnimport"));
        QCOMPARE(b.ui.texts(), QStringList{"Proses Data Selesai ! "});
        QCOMPARE(b.fx.rows(kTimetable), timetable);
        // A successful Transfer also empties the staging table.
        QVERIFY(b.fx.rows(kStaged).isEmpty());
    }

    // With an empty queued answer, Open changes nothing: the staged row and the one-row grid stay
    // as they were.
    void openCancelledKeepsTheStagedRows()
    {
        Bench b;
        b.stage({{"Lama", "Senin", "Jam 1", "06:00"}});
        b.show();
        b.ui.fileNames << QString();
        QVERIFY(b.click("btnsimpan"));
        QCOMPARE(b.fx.rows(kStaged), QStringList{"Lama|Senin|Jam 1|06:00"});
        QCOMPARE(b.gridRows(), 1);
    }

    // The staging list was emptied before the reading; nothing is said.
    void unreadableFileStagesNothingQuietly_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("not a workbook") << "bukan-workbook.xls";
        QTest::newRow("cut short") << "terpotong.xls";
        QTest::newRow("gone") << "tidak-ada.xls";
    }
    // Covers a file that is not a workbook, one cut short and one that does not exist. In all
    // three the old staged row is gone, the grid has no rows and no message box was recorded.
    void unreadableFileStagesNothingQuietly()
    {
        QFETCH(QString, file);
        Bench b;
        b.stage({{"Lama", "Senin", "Jam 1", "06:00"}});
        b.show();
        b.ui.fileNames << fixture(file);
        QVERIFY(b.click("btnsimpan"));
        QVERIFY(b.fx.rows(kStaged).isEmpty());
        QCOMPARE(b.gridRows(), 0);
        QVERIFY(b.ui.boxes.isEmpty());
    }

    // The progress window is a fixed dialog, move only, with all of it in
    // sight, however long the file's name; Cancel or Escape in it ends the
    // reading, and what was staged stays.
    void cancelledReadingKeepsTheRowsReadSoFar_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::addColumn<bool>("longName");
        QTest::newRow("Cancel") << false << false;
        QTest::newRow("Escape") << true << false;
        QTest::newRow("Escape, long file name") << true << true;
    }
    void cancelledReadingKeepsTheRowsReadSoFar()
    {
        QFETCH(bool, escape);
        QFETCH(bool, longName);
        Bench b;
        QString file = fixture(QStringLiteral("jadwal.xls"));
        // In the long-name case jadwal.xls is copied under a 150-character folder, so the progress
        // text carries a long path. The dialog must still be at most 600 pixels wide, with nothing
        // clipped.
        QTemporaryDir deep;
        if (longName) {
            const QString folder = deep.filePath(QString(150, QLatin1Char('x')));
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::copy(file, folder + QStringLiteral("/jadwal.xls")));
            file = folder + QStringLiteral("/jadwal.xls");
        }
        b.show();
        QString title;
        bool hadCancel = false;
        QStringList cutOff;
        int posted = 0;
        bool inserting = false;
        // Counts staged rows as they are posted: a change to Browse right after an Insert state is
        // one post. std::exchange returns the previous flag while storing the new one. On the
        // second post the dialog is inspected and then cancelled, so exactly two rows stay staged.
        connect(&b.w->ADOQuery1, &Query::stateChanged, this, [&](Query::State s) {
            const bool wasInserting = std::exchange(inserting, s == Query::Insert);
            if (!wasInserting || s != Query::Browse || ++posted != 2)
                return;
            auto *progress = b.w->findChild<QProgressDialog *>();
            QVERIFY(progress);
            QVERIFY(progress->isVisible());
            title = progress->windowTitle();
            // The minimise, maximise, close and system-menu hints must all be clear. Equal minimum
            // and maximum sizes make the dialog fixed, so it can be moved but not resized.
            QCOMPARE(progress->windowFlags() & (Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint |
                                                Qt::WindowSystemMenuHint),
                     Qt::WindowFlags());
            QCOMPARE(progress->minimumSize(), progress->maximumSize());
            QVERIFY(progress->width() <= 600);
            // Only under the xcb platform are the written Motif hints checked, against
            // DialogMotifHints(false).
            if (QGuiApplication::platformName() == QLatin1String("xcb"))
                QCOMPARE(WrittenMotifHints(progress), std::optional<MotifWmHints>(DialogMotifHints(false)));
            // A visible child lying outside the dialog's rect, or a label narrower than its size
            // hint, is recorded as cut off. The list must stay empty.
            for (QWidget *child : progress->findChildren<QWidget *>()) {
                if (child->isVisibleTo(progress) && !progress->rect().contains(child->geometry()))
                    cutOff << child->metaObject()->className();
                if (auto *label = qobject_cast<QLabel *>(child); label && label->sizeHint().width() > label->width())
                    cutOff << QStringLiteral("label text");
            }
            auto *cancel = progress->findChild<QPushButton *>();
            hadCancel = cancel && cancel->text() == QLatin1String("Cancel");
            // Escape is sent to the dialog itself. Otherwise the first push button found is
            // clicked; hadCancel has already checked that it reads Cancel.
            if (escape)
                QTest::keyClick(progress, Qt::Key_Escape);
            else
                QTest::mouseClick(cancel, Qt::LeftButton);
        });
        b.ui.fileNames << file;
        QVERIFY(b.click("btnsimpan"));
        QCOMPARE(cutOff, QStringList());
        QCOMPARE(title, QStringLiteral("Importing..."));
        QVERIFY(hadCancel);
        // Only the first two workbook rows remain staged, and the progress dialog no longer exists
        // once the press returns.
        QCOMPARE(b.fx.rows(kStaged), kWorkbookRows.mid(0, 2));
        QCOMPARE(b.gridRows(), 2);
        QVERIFY(b.ui.boxes.isEmpty());
        QVERIFY(!b.w->findChild<QProgressDialog *>());
    }

    // Whatever keys the timetable held, the staged rows become rows 1 to n in
    // their order, with names matched as the database compares them.
    void transferReplacesTheTimetable()
    {
        Bench b;
        // Old keys 0, 10 and 11 must all vanish. The new rows take keys 1 to 6 whatever keys were
        // there before.
        b.fx.exec(QStringLiteral("insert into tsetjam (kode, kodekategori, kodehari, kodejam, jam) values"
                                 " (0, 1, 1, 1, '06:00:00'), (10, 1, 1, 1, '06:30:00'), (11, 1, 2, 2, '06:45:00')"));
        b.show();
        b.ui.fileNames << fixture(QStringLiteral("jadwal.xls"));
        QVERIFY(b.click("btnsimpan"));
        QVERIFY(b.click("btnimport"));

        // Each expected row reads kode|kodekategori|kodehari|kodejam|jam, and a 0 key means that
        // name matched nothing. The ring time is copied as staged, blanks and comma included.
        const QStringList expected = {
            QStringLiteral("1|1|1|1|07:00:00"),
            QStringLiteral("2|0|1|2|07:45"),       // " Reguler " is not "Reguler"
            QStringLiteral("3|2|5|3|8"),           // quote in the name, weekday in other case
            QStringLiteral("4|0|6|1|12:30:15"),    // unknown category
            QStringLiteral("5|3|4|2|7,5"),         // non-ASCII name in other case
            QStringLiteral("6|1|1|4| 13:00 "),
        };
        QCOMPARE(b.fx.rows(kTimetable), expected);
        QVERIFY(b.fx.rows(kStaged).isEmpty());
        // There is one pause per transferred row and one reload of the grid's query, and the
        // timetable is already complete when that reload happens.
        QCOMPARE(b.pauses, 6);
        QCOMPARE(b.reloads, 1);
        QCOMPARE(b.timetableAtReload, expected);
        QCOMPARE(b.ui.texts(), QStringList{"Proses Data Selesai ! "});
        QCOMPARE(b.ui.boxes.at(0).type, MsgType::Information);
        QCOMPARE(b.ui.boxes.at(0).buttons, int(mbOK));
        auto *bar = b.w->findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
        // For six rows the progress bar's maximum is 6, and it is left one step below that, at 5.
        QCOMPARE(bar->maximum(), 6);
        QCOMPARE(bar->value(), 5);
        // The grid still shows the rows just transferred, so a second
        // Transfer writes them again.
        QCOMPARE(b.gridRows(), 6);
        QVERIFY(b.click("btnimport"));
        QCOMPARE(b.fx.rows(kTimetable), expected);
        QCOMPARE(b.reloads, 2);
        // Shown again, the window rereads the now empty staging table, and a
        // Transfer then empties the timetable.
        QVERIFY(b.click("btnkeluar"));
        QVERIFY(!b.w->isVisible());
        b.show();
        QCOMPARE(b.gridRows(), 0);
        QVERIFY(b.click("btnimport"));
        QVERIFY(b.fx.rows(kTimetable).isEmpty());
    }

    // Each data row gives the staged Kategori, Hari, Jam Ke and Jam, plus the expected
    // kodekategori|kodehari|kodejam. Names match regardless of letter case, including non-ASCII
    // letters, but extra blanks anywhere prevent a match. A category name held twice is expected
    // to resolve to key 5.
    void lookups_data()
    {
        QTest::addColumn<QVariantList>("staged");
        QTest::addColumn<QString>("keys");
        QTest::newRow("exact") << QVariantList{"Reguler", "Senin", "Jam 1", "07:00"} << "1|1|1";
        QTest::newRow("other case") << QVariantList{"REGULER", "sElAsA", "jam 2", "07:00"} << "1|2|2";
        QTest::newRow("non-ASCII other case")
            << QVariantList{QString::fromUtf8("\xC3\x89KSTRA"), "Rabu", "Jam 3", "07:00"} << "3|3|3";
        QTest::newRow("quote") << QVariantList{"jum'at pagi", "Jumat", "Jam 4", "07:00"} << "2|5|4";
        QTest::newRow("twice the same name: first row") << QVariantList{"GANDA", "Senin", "Jam 1", "07:00"} << "5|1|1";
        QTest::newRow("unknown") << QVariantList{"Tidak Ada", "Sunday", "Jam 9", "07:00"} << "0|0|0";
        QTest::newRow("blanks kept") << QVariantList{"Reguler ", " Senin", "Jam  1", "07:00"} << "0|0|0";
        QTest::newRow("empty names") << QVariantList{QVariant(), QVariant(), QVariant(), "07:00"} << "0|0|0";
        // The quoted text is looked up as a plain name: it finds no category and gets 0, while the
        // day and period in the same row still resolve to 1.
        QTest::newRow("SQL in a name") << QVariantList{"x' or '1'='1", "Senin", "Jam 1", "07:00"} << "0|1|1";
    }
    void lookups()
    {
        QFETCH(QVariantList, staged);
        QFETCH(QString, keys);
        Bench b;
        b.stage({staged});
        b.show();
        QVERIFY(b.click("btnimport"));
        QCOMPARE(b.fx.rows(QStringLiteral("select kodekategori, kodehari, kodejam from tsetjam")), QStringList{keys});
        // The ring time goes in exactly as staged. The category table still holds 5 rows
        // afterwards, so the lookups changed nothing there.
        QCOMPARE(b.fx.scalar(QStringLiteral("select jam from tsetjam")), staged.at(3));
        QCOMPARE(b.fx.scalar(QStringLiteral("select count(*) from tmkategori")).toInt(), 5);
    }

    // Transfer with nothing staged empties the timetable, also of rows
    // another program wrote after the window was shown.
    void emptyStaging_data()
    {
        QTest::addColumn<bool>("rowsWhenShown");
        QTest::newRow("timetable held rows") << true;
        QTest::newRow("row written after the window was shown") << false;
    }
    // A row inserted after show() must also be cleared, so the clearing is not limited to what the
    // window read when it was shown. With no rows there are no pauses, but the grid still reloads
    // once and the done message appears.
    void emptyStaging()
    {
        QFETCH(bool, rowsWhenShown);
        Bench b;
        const QString addRow = QStringLiteral("insert into tsetjam (kode, kodekategori, kodehari, kodejam, jam)"
                                              " values (7, 1, 1, 1, '07:00:00')");
        if (rowsWhenShown)
            b.fx.exec(addRow);
        b.show();
        if (!rowsWhenShown)
            b.fx.exec(addRow);
        QVERIFY(b.click("btnimport"));
        QVERIFY(b.fx.rows(kTimetable).isEmpty());
        QVERIFY(b.fx.rows(kStaged).isEmpty());
        QCOMPARE(b.pauses, 0);
        QCOMPARE(b.reloads, 1);
        QCOMPARE(b.ui.texts(), QStringList{"Proses Data Selesai ! "});
    }

    // A database that refuses a write half-way leaves the old timetable and
    // the staged rows as they were, and says why.
    void failedTransferKeepsTheOldTimetable()
    {
        Bench b;
        b.fx.exec(QStringLiteral("insert into tsetjam (kode, kodekategori, kodehari, kodejam, jam) values"
                                 " (1, 1, 1, 1, '06:00:00'), (2, 1, 1, 2, '06:45:00')"));
        // The SQLite trigger aborts the insert of key 3 with the message 'disk penuh', after keys
        // 1 and 2 have been written. The checks that follow require the whole transfer to be
        // undone.
        b.fx.exec(QStringLiteral("create trigger refuse before insert on tsetjam when new.kode = 3"
                                 " begin select raise(abort, 'disk penuh'); end"));
        b.stage({{"Reguler", "Senin", "Jam 1", "07:00:00"},
                 {"Reguler", "Senin", "Jam 2", "07:45:00"},
                 {"Reguler", "Senin", "Jam 3", "08:30:00"},
                 {"Reguler", "Senin", "Jam 4", "09:15:00"}});
        const QStringList oldTimetable = b.fx.rows(kTimetable);
        const QStringList staged = b.fx.rows(kStaged);
        b.show();
        QVERIFY(b.click("btnimport"));
        QCOMPARE(b.fx.rows(kTimetable), oldTimetable);
        QCOMPARE(b.fx.rows(kStaged), staged);
        // After the failure there is no reload and exactly one error box, whose text carries the
        // database's message. The window is no longer busy, so Transfer can be pressed again.
        QCOMPARE(b.reloads, 0);
        QCOMPARE(b.ui.boxes.size(), 1);
        QCOMPARE(b.ui.boxes.at(0).type, MsgType::Error);
        QVERIFY2(b.ui.boxes.at(0).text.contains(QStringLiteral("disk penuh")), qPrintable(b.ui.boxes.at(0).text));
        QVERIFY(!b.w->isBusy());

        // Once the database takes writes again, the same staged rows go in.
        b.fx.exec(QStringLiteral("drop trigger refuse"));
        QVERIFY(b.click("btnimport"));
        QCOMPARE(b.fx.rows(kTimetable),
                 QStringList({"1|1|1|1|07:00:00", "2|1|1|2|07:45:00", "3|1|1|3|08:30:00", "4|1|1|4|09:15:00"}));
        QCOMPARE(b.ui.texts().last(), QStringLiteral("Proses Data Selesai ! "));
    }

    // The timetable's ring time holds 15 characters: a longer staged time is
    // refused with its row named, before anything changes.
    void ringTimeLength_data()
    {
        QTest::addColumn<QString>("ring");
        QTest::addColumn<bool>("accepted");
        // "07:00:00.000 AM" is exactly 15 characters. The 16-character case differs only by a
        // second blank before AM.
        QTest::newRow("15 characters") << "07:00:00.000 AM" << true;
        QTest::newRow("16 characters") << "07:00:00.000  AM" << false;
    }
    // The tested ring time is in the second staged row. A refusal names row 2, leaves both tables
    // unchanged and makes no pauses, so the length check runs before any write.
    void ringTimeLength()
    {
        QFETCH(QString, ring);
        QFETCH(bool, accepted);
        Bench b;
        b.fx.exec(QStringLiteral("insert into tsetjam (kode, kodekategori, kodehari, kodejam, jam) values (1, 1, 1, 1, '06:00:00')"));
        b.stage({{"Reguler", "Senin", "Jam 1", "07:00:00"}, {"Reguler", "Senin", "Jam 2", ring}});
        b.show();
        QVERIFY(b.click("btnimport"));
        if (accepted) {
            QCOMPARE(b.fx.rows(kTimetable), QStringList({"1|1|1|1|07:00:00", "2|1|1|2|" + ring}));
            return;
        }
        QCOMPARE(b.fx.rows(kTimetable), QStringList{"1|1|1|1|06:00:00"});
        QCOMPARE(b.fx.rows(kStaged).size(), 2);
        QCOMPARE(b.pauses, 0);
        QCOMPARE(b.ui.boxes.size(), 1);
        QCOMPARE(b.ui.boxes.at(0).text, "Jam Pada Baris 2 Lebih Dari 15 Karakter : '" + ring + "'");
    }

    // Presses that reach the window between rows start nothing inside the
    // running transfer, and do not close the window under it.
    void pressesDuringATransferAreIgnored()
    {
        Bench b;
        b.stage({{"Reguler", "Senin", "Jam 1", "07:00:00"}, {"Reguler", "Senin", "Jam 2", "07:45:00"}});
        b.show();
        // The bench's row pause runs once per row while Transfer runs. On the first call it
        // presses Open, Transfer and Keluar, sends Escape and calls close(). All of these must be
        // ignored, yet click() still has to report that it found each button.
        b.w->setRowPause([&] {
            if (++b.pauses != 1)
                return;
            QVERIFY(b.w->isBusy());
            b.ui.fileNames << fixture(QStringLiteral("jadwal.xls"));
            QVERIFY(b.click("btnsimpan"));
            QVERIFY(b.click("btnimport"));
            QVERIFY(b.click("btnkeluar"));
            QTest::keyClick(b.w.get(), Qt::Key_Escape);
            b.w->close();
        });
        QVERIFY(b.click("btnimport"));
        // Both rows still paused, no file dialog was asked for, the window stayed visible and the
        // timetable holds just the two staged rows.
        QCOMPARE(b.pauses, 2);
        QVERIFY(b.ui.fileAsks.isEmpty());
        QVERIFY(b.w->isVisible());
        QCOMPARE(b.fx.rows(kTimetable), QStringList({"1|1|1|1|07:00:00", "2|1|1|2|07:45:00"}));
        QCOMPARE(b.ui.texts(), QStringList{"Proses Data Selesai ! "});
        QVERIFY(!b.w->isBusy());
        // Afterwards the buttons work again.
        QVERIFY(b.click("btnkeluar"));
        QVERIFY(!b.w->isVisible());
    }

    void pressesDuringALoadAreIgnored()
    {
        Bench b;
        b.show();
        bool pressed = false;
        // The first Insert state happens while the load is staging its first row, so the three
        // buttons are clicked in the middle of the load. Only one file ask is recorded, the second
        // queued name is never used, and no transfer runs.
        connect(&b.w->ADOQuery1, &Query::stateChanged, this, [&](Query::State s) {
            if (s != Query::Insert || pressed)
                return;
            pressed = true;
            b.button("btnsimpan")->click();
            b.button("btnimport")->click();
            b.button("btnkeluar")->click();
        });
        b.ui.fileNames << fixture(QStringLiteral("jadwal.xls")) << fixture(QStringLiteral("jadwal-xlwt.xls"));
        QVERIFY(b.click("btnsimpan"));
        QVERIFY(pressed);
        QCOMPARE(b.ui.fileAsks.size(), 1);
        QCOMPARE(b.fx.rows(kStaged), kWorkbookRows);
        QCOMPARE(b.pauses, 0);
        QVERIFY(b.fx.rows(kTimetable).isEmpty());
        QVERIFY(b.w->isVisible());
    }

    // Formula ring times are staged as the results the workbook stores; a
    // cell without a readable value makes Transfer refuse, naming the
    // workbook row, before anything changes. Once those rows are gone the
    // timetable gets exactly what the workbook shows.
    void formulaWorkbook()
    {
        Bench b;
        b.fx.exec(QStringLiteral("insert into tsetjam (kode, kodekategori, kodehari, kodejam, jam) values (1, 1, 1, 1, '06:00:00')"));
        b.show();
        b.ui.fileNames << fixture(QStringLiteral("rumus.xls"));
        QVERIFY(b.click("btnsimpan"));
        // Formula ring times are staged from their stored results, with booleans written as True
        // or False. Two rows are staged without a ring time text.
        QCOMPARE(b.fx.rows(kStaged), QStringList({
                                         "Reguler|Senin|Jam 1|07:00:00", "Reguler|Senin|Jam 2|07:45:00",
                                         "Reguler|Senin|Jam 3|08:30:00", "Reguler|Selasa|Jam 1|8",
                                         "Reguler|Selasa|Jam 2|7,5", "Reguler|Rabu|Jam 3|09:15",
                                         "True|False|Jam 4|True", "Reguler|Kamis|False|", "Reguler|Kamis|Jam 1|",
                                         "Reguler|Jumat|Jam 2|07:00:00"}));
        // The row whose Jam Ke reads False has a NULL jambunyi, not an empty string. jambunyi is
        // the staged ring time and jam is the Jam Ke column.
        QVERIFY(b.fx.scalar(QStringLiteral("select jambunyi from timport where jam='False'")).isNull());

        QVERIFY(b.click("btnimport"));
        // The refusal names sheet row 11, the eighth staged row: rows from a load are numbered
        // from sheet row 4, so 8 + 3 = 11.
        QCOMPARE(b.ui.texts(), QStringList{"Jam Pada Baris 11 Kosong."});
        QCOMPARE(b.ui.boxes.at(0).type, MsgType::Error);
        QCOMPARE(b.fx.rows(kTimetable), QStringList{"1|1|1|1|06:00:00"});
        QCOMPARE(b.fx.rows(kStaged).size(), 10);
        QCOMPARE(b.pauses, 0);

        // Deletes both rows that lack a ring time, whether NULL or empty. Keluar and then show()
        // make the grid reread the shortened staging table before the second Transfer.
        b.fx.exec(QStringLiteral("delete from timport where jambunyi is null or jambunyi = ''"));
        QVERIFY(b.click("btnkeluar"));
        b.show();
        QVERIFY(b.click("btnimport"));
        // True|False|Jam 4|True becomes 7|0|0|4|True: the unknown category and day get 0, and
        // "True" is written as a ring time.
        QCOMPARE(b.fx.rows(kTimetable),
                 QStringList({"1|1|1|1|07:00:00", "2|1|1|2|07:45:00", "3|1|1|3|08:30:00", "4|1|2|1|8", "5|1|2|2|7,5",
                              "6|1|3|3|09:15", "7|0|0|4|True", "8|1|5|2|07:00:00"}));
        QCOMPARE(b.ui.texts().last(), QStringLiteral("Proses Data Selesai ! "));
    }

    // xlwt stores no formula results: its formula ring times are empty.
    void workbookWithoutStoredResults()
    {
        // The second staged row, sheet row 5, has an empty ring time. Transfer therefore names row
        // 5 and leaves the empty timetable empty.
        Bench b;
        b.show();
        b.ui.fileNames << fixture(QStringLiteral("rumus-xlwt.xls"));
        QVERIFY(b.click("btnsimpan"));
        QCOMPARE(b.fx.rows(kStaged).first(), QStringLiteral("Reguler|Senin|Jam 1|07:00:00"));
        QCOMPARE(b.fx.rows(kStaged).at(1), QStringLiteral("Reguler|Senin|Jam 2|"));
        QVERIFY(b.click("btnimport"));
        QCOMPARE(b.ui.texts(), QStringList{"Jam Pada Baris 5 Kosong."});
        QVERIFY(b.fx.rows(kTimetable).isEmpty());
    }

    // Rows staged without a load in this session are named by their place
    // in the list; a blank time is as empty as a missing one.
    void emptyRingTimeRefusesTheTransfer_data()
    {
        QTest::addColumn<QVariant>("ring");
        QTest::newRow("NULL") << QVariant();
        QTest::newRow("empty text") << QVariant(QString(""));
        QTest::newRow("blanks") << QVariant(QString("  \t"));
    }
    // NULL, empty text and blanks-only ring times all give the same refusal for row 2. There is no
    // reload, and both tables are left unchanged.
    void emptyRingTimeRefusesTheTransfer()
    {
        QFETCH(QVariant, ring);
        Bench b;
        b.fx.exec(QStringLiteral("insert into tsetjam (kode, kodekategori, kodehari, kodejam, jam) values (1, 1, 1, 1, '06:00:00')"));
        b.stage({{"Reguler", "Senin", "Jam 1", "07:00:00"}, {"Reguler", "Senin", "Jam 2", ring}});
        b.show();
        QVERIFY(b.click("btnimport"));
        QCOMPARE(b.ui.texts(), QStringList{"Jam Pada Baris 2 Kosong."});
        QCOMPARE(b.fx.rows(kTimetable), QStringList{"1|1|1|1|06:00:00"});
        QCOMPARE(b.fx.rows(kStaged).size(), 2);
        QCOMPARE(b.reloads, 0);
    }

    // A damaged workbook found by fuzzing (it crashed the library the reader
    // once used) fails the read: the reading ends quietly, the staging list
    // was emptied before it, and the timetable is untouched.
    void workbookThatCrashesTheLibrary()
    {
        Bench b;
        b.fx.exec(QStringLiteral("insert into tsetjam (kode, kodekategori, kodehari, kodejam, jam) values (1, 1, 1, 1, '06:00:00')"));
        b.stage({{"Lama", "Senin", "Jam 1", "06:00"}});
        b.show();
        b.ui.fileNames << fixture(QStringLiteral("rusak-freexl.xls"));
        QVERIFY(b.click("btnsimpan"));
        QVERIFY(b.fx.rows(kStaged).isEmpty());
        QCOMPARE(b.gridRows(), 0);
        QVERIFY(b.ui.boxes.isEmpty());
        QVERIFY(!b.w->findChild<QProgressDialog *>());
        QVERIFY(!b.w->isBusy());
        // The timetable is unchanged, showing that a failed Open never touches it. The progress
        // dialog is gone and the window is free for the next press.
        QCOMPARE(b.fx.rows(kTimetable), QStringList{"1|1|1|1|06:00:00"});
        // Velmor goes on: the next workbook loads.
        b.ui.fileNames << fixture(QStringLiteral("jadwal.xls"));
        QVERIFY(b.click("btnsimpan"));
        QCOMPARE(b.fx.rows(kStaged), kWorkbookRows);
    }

    // A workbook with a cell that cannot be read faithfully: only its row is
    // left out, quietly, and nothing is guessed; the rows after it are
    // staged.
    void unreadableCellCostsItsRow()
    {
        // Only index 3 of kWorkbookRows, sheet row 7, is missing; the other five rows are staged
        // in order, with no message box.
        Bench b;
        b.show();
        b.ui.fileNames << fixture(QStringLiteral("tak-terbaca.xls"));
        QVERIFY(b.click("btnsimpan"));
        QStringList expected = kWorkbookRows;
        expected.removeAt(3);
        QCOMPARE(b.fx.rows(kStaged), expected);
        QCOMPARE(b.gridRows(), 5);
        QVERIFY(b.ui.boxes.isEmpty());
        QVERIFY(!b.w->isBusy());
    }

    // Readers that misbehave: a crash after some rows keeps those rows, a
    // hang ends at the silence limit, Cancel ends a wait at once.
    void misbehavingReader_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("staged");
        // Output the script's reader prints: a header, a row count, lines for sheet rows 4 and 5,
        // and an unterminated row 6 line. The first two rows are the ones expected to survive.
        const QByteArray twoRows = "printf 'VELMOR-XLS 1\\nrows 9\\nrow 4 s1:A s5:Senin s5:Jam 1 s5:07:00\\n"
                                   "row 5 s1:B s5:Senin s5:Jam 2 s5:07:45\\nrow 6 s1:C';";
        QTest::newRow("crash after two rows") << twoRows + " kill -SEGV $$" << false << 2;
        QTest::newRow("hang after two rows") << twoRows + " exec sleep 30" << false << 2;
        // Here the script prints nothing and sleeps, so only the Cancel click can end the wait
        // before the 5-second check.
        QTest::newRow("hang, then Cancel") << QByteArray("exec sleep 30") << true << 0;
        // A program that prints other text and exits with 0 stages nothing and shows no box.
        QTest::newRow("not our reader") << QByteArray("echo usage; exit 0") << false << 0;
    }
    void misbehavingReader()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, cancel);
        QFETCH(int, staged);
        // Writes the script as a shell file in a temporary folder and makes it executable by its
        // owner. SetProgram then makes WorkbookProcess run it instead of the usual reader.
        QTemporaryDir dir;
        const QString reader = dir.filePath(QStringLiteral("reader.sh"));
        QFile f(reader);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + script + "\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        Bench b;
        WorkbookProcess::SetProgram(reader);
        const int limit = WorkbookProcess::SilenceLimitMs();
        // A 500 ms silence limit ends the hanging scripts quickly. In the Cancel case the limit is
        // 20 s, so only the button clicked by the 300 ms timer can end the wait. The previous
        // limit is restored right after the press.
        WorkbookProcess::SetSilenceLimitMs(cancel ? 20000 : 500);
        b.show();
        if (cancel) {
            QTimer::singleShot(300, b.w.get(), [&] {
                auto *progress = b.w->findChild<QProgressDialog *>();
                QVERIFY(progress);
                QTest::mouseClick(progress->findChild<QPushButton *>(), Qt::LeftButton);
            });
        }
        b.ui.fileNames << fixture(QStringLiteral("jadwal.xls"));
        QElapsedTimer t;
        t.start();
        QVERIFY(b.click("btnsimpan"));
        WorkbookProcess::SetSilenceLimitMs(limit);
        // Whatever the case, the press returns in under 5 seconds, even though the scripts sleep
        // for 30.
        QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
        // mid(0, staged) keeps the first 0 or 2 of the expected rows.
        QCOMPARE(b.fx.rows(kStaged), QStringList({"A|Senin|Jam 1|07:00", "B|Senin|Jam 2|07:45"}).mid(0, staged));
        QVERIFY(b.ui.boxes.isEmpty());
        QVERIFY(!b.w->findChild<QProgressDialog *>());
        QVERIFY(!b.w->isBusy());
    }

    // An empty program setting makes Program() fall back to the reader beside the test executable.
    // The folder named by VELMOR_PROGRAM_DIR must hold an executable reader and the main program.
    void readerStandsBesideTheProgram()
    {
        WorkbookProcess::SetProgram(QString());
        QCOMPARE(WorkbookProcess::Program(), QCoreApplication::applicationDirPath() + QStringLiteral("/velmor-xlsread"));
        QVERIFY(QFileInfo(qEnvironmentVariable("VELMOR_PROGRAM_DIR") + QStringLiteral("/velmor-xlsread")).isExecutable());
        QVERIFY(QFileInfo::exists(qEnvironmentVariable("VELMOR_PROGRAM_DIR") + QStringLiteral("/Velmor")));
    }

    // Whatever another program wrote to the timetable since the window was
    // shown, or while the staged rows were being resolved, a transfer leaves
    // exactly the staged rows with keys 1 to n.
    void otherWritersMeanwhile_data()
    {
        QTest::addColumn<bool>("heldRowsWhenShown");
        QTest::addColumn<bool>("duringTransfer");
        QTest::newRow("empty when shown, key 1 written before Transfer") << false << false;
        QTest::newRow("empty when shown, key 1 written during Transfer") << false << true;
        QTest::newRow("rows when shown, key 1 written during Transfer") << true << true;
    }
    void otherWritersMeanwhile()
    {
        QFETCH(bool, heldRowsWhenShown);
        QFETCH(bool, duringTransfer);
        Bench b;
        if (heldRowsWhenShown)
            b.fx.exec(QStringLiteral("insert into tsetjam (kode, kodekategori, kodehari, kodejam, jam) values (5, 1, 1, 1, '06:00:00')"));
        b.show();
        b.ui.fileNames << fixture(QStringLiteral("jadwal.xls"));
        QVERIFY(b.click("btnsimpan"));
        const QString other = QStringLiteral("insert into tsetjam (kode, kodekategori, kodehari, kodejam, jam)"
                                             " values (1, 2, 2, 2, '12:00:00')");
        if (duringTransfer) {
            // On the third row pause another row with key 1 is inserted in the middle of the
            // transfer. The timetable must still end as exactly the six staged rows, with six
            // distinct keys.
            b.w->setRowPause([&] {
                if (++b.pauses == 3)
                    b.fx.exec(other);
            });
        } else {
            b.fx.exec(other);
        }
        QVERIFY(b.click("btnimport"));
        QCOMPARE(b.fx.rows(kTimetable),
                 QStringList({"1|1|1|1|07:00:00", "2|0|1|2|07:45", "3|2|5|3|8", "4|0|6|1|12:30:15", "5|3|4|2|7,5",
                              "6|1|1|4| 13:00 "}));
        QCOMPARE(b.fx.scalar(QStringLiteral("select count(distinct kode) from tsetjam")).toInt(), 6);
    }

    // The grid's row indicator: the current row's triangle, a star while a
    // row is added, a bar while one is edited; no other row has a mark.
    void rowIndicator()
    {
        Bench b;
        b.stage({{"Reguler", "Senin", "Jam 1", "07:00:00"}, {"Reguler", "Senin", "Jam 2", "07:45:00"}});
        b.show();
        auto *grid = b.w->findChild<QTableView *>(QStringLiteral("cxGrid1DBTableView1"));
        QVERIFY(grid->verticalHeader()->isVisible());
        // The vertical header serves as the indicator column, with a width of
        // QueryModel::IndicatorWidth.
        QCOMPARE(grid->verticalHeader()->width(), QueryModel::IndicatorWidth);
        // Reads the decoration the model hands out for a row's vertical header; a null image means
        // the row has no mark.
        auto mark = [&](int row) {
            return grid->model()->headerData(row, Qt::Vertical, Qt::DecorationRole).value<QPixmap>().toImage();
        };
        QSignalSpy headerChanged(grid->model(), &QAbstractItemModel::headerDataChanged);
        QCOMPARE(b.w->ADOQuery1.currentRow(), 0);
        const QImage triangle = mark(0);
        QVERIFY(!triangle.isNull());
        QVERIFY(mark(1).isNull());
        b.w->ADOQuery1.next();
        QVERIFY(mark(0).isNull());
        QCOMPARE(mark(1), triangle);
        QVERIFY(headerChanged.size() >= 2);
        // edit() changes the current row's mark to a bar that differs from the triangle. After
        // cancel(), append() adds a row whose star differs from both.
        b.w->ADOQuery1.edit();
        const QImage bar = mark(1);
        QVERIFY(!bar.isNull() && bar != triangle);
        b.w->ADOQuery1.cancel();
        b.w->ADOQuery1.append();
        const int added = b.w->ADOQuery1.currentRow();
        const QImage star = mark(added);
        QVERIFY(!star.isNull() && star != triangle && star != bar);
        b.w->ADOQuery1.cancel();
        // Drawn in the header, not only handed to it.
        b.w->ADOQuery1.first();
        QApplication::processEvents();
        // darkAt scans one pixel line across the grabbed header, at the middle of a row, for any
        // pixel with a gray level below 80. Only the current first row should have one.
        const QImage shot = grid->verticalHeader()->grab().toImage();
        auto darkAt = [&](int row) {
            const int y = grid->verticalHeader()->sectionViewportPosition(row) + grid->rowHeight(row) / 2;
            for (int x = 0; x < shot.width(); ++x)
                if (qGray(shot.pixel(x, y)) < 80)
                    return true;
            return false;
        };
        QVERIFY(darkAt(0));
        QVERIFY(!darkAt(1));
    }

    void realPauseIsFiftyMilliseconds()
    {
        // Replacing the bench's window with a new Tfimportjam times the window's own 50 ms pause,
        // so two rows take at least 100 ms.
        QCOMPARE(Tfimportjam::RowPauseMs, 50);
        Bench b;
        b.w = std::make_unique<Tfimportjam>();   // the window's own pause
        b.stage({{"Reguler", "Senin", "Jam 1", "07:00:00"}, {"Reguler", "Senin", "Jam 2", "07:45:00"}});
        b.show();
        QElapsedTimer t;
        t.start();
        QVERIFY(b.click("btnimport"));
        QVERIFY(t.elapsed() >= 2 * Tfimportjam::RowPauseMs);
        QCOMPARE(b.fx.rows(kTimetable).size(), 2);
    }

    void globalInstanceAndWindow()
    {
        Bench b;
        // Constructing the window sets the global fimportjam to it, and destroying it through
        // reset() sets the global back to null.
        QCOMPARE(fimportjam, b.w.get());
        QCOMPARE(b.w->windowTitle(), QStringLiteral("Import Jam"));
        QCOMPARE(b.w->size(), QSize(526, 467));
        QVERIFY(!(b.w->windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(b.button("btnsimpan")->text(), QStringLiteral("Open"));
        QCOMPARE(b.button("btnimport")->text(), QStringLiteral("Transfer"));
        QCOMPARE(b.button("btnkeluar")->text(), QStringLiteral("&Keluar"));
        auto *grid = b.w->findChild<QTableView *>(QStringLiteral("cxGrid1DBTableView1"));
        QStringList captions;
        // Each of the four grid columns must be 200 pixels wide, and the grid allows no editing.
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            captions << grid->model()->headerData(c, Qt::Horizontal).toString();
            QCOMPARE(grid->columnWidth(c), 200);
        }
        QCOMPARE(captions, QStringList({"Kategori", "Hari", "Jam Ke", "Jam"}));
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        b.w.reset();
        QCOMPARE(fimportjam, nullptr);
    }
};

QTEST_MAIN(TstImportJam)
#include "tst_importjam.moc"
