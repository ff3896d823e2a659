/*
 * Gives each import-window test a fresh database seeded with the days, categories and periods an
 * import looks up, with the data module connected to it and the window created. The window's pause
 * between rows and its timetable reload are both replaced by callbacks. These only count the calls
 * and, on reload, capture the timetable as it stands at that moment. A test stages rows, shows the
 * window, clicks its buttons by name and checks the grid and the tables.
 */
#pragma once
// The import window on a database of its own, for the import's window tests.
#include "dbfixture.h"
#include "drive.h"
#include "scriptedui.h"
#include "uimportjam.h"
#include "umodul.h"
#include "workbookprocess.h"

#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <memory>

// The timetable ordered by code, so rows from two snapshots compare in a stable order.
inline const QString kTimetable = QStringLiteral("select kode, kodekategori, kodehari, kodejam, jam from tsetjam order by kode");
// The staged rows in insertion order.
inline const QString kStaged = QStringLiteral("select kategori, hari, jam, jambunyi from timport order by rowid");

// A database with names to look up, the data module connected to it and the
// import window shown (as the timetable window shows it), with the pause
// between rows taken out.
struct Bench
{
    DbFixture fx;
    ScriptedUi ui;
    Tfmodul modul;
    std::unique_ptr<Tfimportjam> w;
    // Counts the calls made in place of the window's pause between rows.
    int pauses = 0;
    int reloads = 0;
    // The timetable as it stood when the window last asked for a reload.
    QStringList timetableAtReload;

    Bench()
    {
        const char *days[] = {"Senin", "Selasa", "Rabu", "Kamis", "Jumat", "Sabtu", "Minggu"};
        for (int i = 0; i < 7; ++i)
            fx.exec(QStringLiteral("insert into tmhari (Kode, hari) values (?, ?)"), {i + 1, QString::fromLatin1(days[i])});
        // Codes 5 and 4 hold names that differ only in case. The quote inside the second name is
        // doubled for SQL. The third name is bound as a UTF-8 parameter rather than written into
        // the statement.
        fx.exec(QStringLiteral("insert into tmkategori (Kode, Kategori) values (1, 'Reguler'), (2, 'Jum''at Pagi'),"
                               " (3, ?), (5, 'Ganda'), (4, 'ganda')"),
                {QString::fromUtf8("\xC3\xA9kstra")});
        for (int i = 1; i <= 4; ++i)
            fx.exec(QStringLiteral("insert into tmjam (kode, jamke, Bunyi) values (?, ?, '/bel.wav')"),
                    {i, QStringLiteral("Jam %1").arg(i)});
        // A failed QVERIFY returns from the constructor at this point, leaving w unset.
        QVERIFY(modul.ConnectDatabase(fx.path()));
        // The reader program's path is built from a directory taken from the environment.
        WorkbookProcess::SetProgram(qEnvironmentVariable("VELMOR_PROGRAM_DIR") + QStringLiteral("/velmor-xlsread"));
        w = std::make_unique<Tfimportjam>();
        // Both callbacks capture this, so they reach this Bench's counters and fixture for as long
        // as the window lives.
        w->setRowPause([this] { ++pauses; });
        w->setTimetableReload([this] {
            ++reloads;
            timetableAtReload = fx.rows(kTimetable);
        });
    }

    void stage(const QList<QVariantList> &rows)
    {
        // Each list gives kategori, hari, jam and jambunyi, in that order.
        for (const QVariantList &r : rows)
            fx.exec(QStringLiteral("insert into timport (kategori, hari, jam, jambunyi) values (?, ?, ?, ?)"), r);
    }
    void show()
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    QPushButton *button(const char *name) { return w->findChild<QPushButton *>(QLatin1String(name)); }
    // The result must be checked, so a click that found no button cannot pass unnoticed.
    [[nodiscard]] bool click(const char *name) { return Drive::Click(w.get(), QString::fromLatin1(name)); }
    int gridRows() { return w->findChild<QTableView *>(QStringLiteral("cxGrid1DBTableView1"))->model()->rowCount(); }
};
