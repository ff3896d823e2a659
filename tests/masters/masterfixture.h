#pragma once
// A master window on a fresh database, driven as a user would: buttons are
// clicked only while they are in sight, text is typed key by key, message
// boxes and file dialogs are answered by the scripted desktop.
#include "dbfixture.h"
#include "drive.h"
#include "scriptedui.h"
#include "dbwidgets.h"
#include "umodul.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

// The row buttons in sight while browsing and while editing.
inline const QStringList kBrowse = {"btntambah", "btnedit", "btnhapus", "btnkeluar"};
inline const QStringList kEditing = {"btnsimpan", "btnbatal"};

template <typename Window>
class MasterFixture
{
public:
    // table: the window's table; rows: "kode|name" for the category master,
    // "kode|name|path" for the period master. connect=false leaves the data
    // module pointing at a file that does not exist.
    MasterFixture(Window *&global, const QString &table, const QString &columns, const QStringList &rows,
                  bool connect = true)
    {
        for (const QString &r : rows) {
            const QStringList parts = r.split(QLatin1Char('|'));
            QVariantList values;
            QStringList marks;
            for (const QString &p : parts) {
                values << p;
                marks << QStringLiteral("?");
            }
            db.exec(QStringLiteral("insert into %1 (%2) values (%3)").arg(table, columns, marks.join(QLatin1Char(','))),
                    values);
        }
        if (connect)
            QVERIFY(modul.ConnectDatabase(db.path()));
        else
            modul.ConnectDatabase(db.dir() + QStringLiteral("/DBFile/missing.mdb"));
        w = new Window;
        global = w;
        w->show();
    }
    ~MasterFixture()
    {
        delete w.data();
    }

    template <typename T = QWidget>
    T *get(const QString &name) const
    {
        return Drive::Get<T>(w, name);
    }
    Query &list() const { return *get<Query>(QStringLiteral("ADOQuery1")); }

    // Clicks a button the user can see; a hidden one fails the test.
    bool click(const QString &name) { return Drive::Click(w, name); }
    void type(const QString &field, const QString &text) { Drive::Type(w, field, text); }
    void clear(const QString &field) { Drive::Clear(w, field); }
    void enter(const QString &field) { Drive::Enter(w, field); }
    void doubleClickList()
    {
        auto *grid = get<TDbGrid>(QStringLiteral("cxGrid1DBTableView1"));
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    }
    void selectRow(int row)
    {
        auto *grid = get<TDbGrid>(QStringLiteral("cxGrid1DBTableView1"));
        const QRect r = grid->visualRect(grid->model()->index(row, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    }

    // The list as shown: each row's cells joined by '|'.
    QStringList shown() const
    {
        auto *grid = get<TDbGrid>(QStringLiteral("cxGrid1DBTableView1"));
        QStringList out;
        const QAbstractItemModel *m = grid->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                cells << m->index(r, c).data().toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    // Names of the row buttons in sight, in the row's order.
    QStringList buttonsInSight() const
    {
        QStringList out;
        for (const char *n : {"btntambah", "btnsimpan", "btnedit", "btnbatal", "btnhapus", "btnkeluar"})
            if (get<QPushButton>(QString::fromLatin1(n))->isVisibleTo(w))
                out << QString::fromLatin1(n);
        return out;
    }

    QWidget *focus() const { return w->focusWidget(); }

    // Alt shortcuts reach only the active window.
    void activate()
    {
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
    void altKey(QChar letter)
    {
        const Qt::KeyboardModifiers mods = letter.isUpper() ? (Qt::AltModifier | Qt::ShiftModifier) : Qt::AltModifier;
        Drive::Chord(focus() ? focus() : w.data(), letter.toLatin1(), mods);
    }

    ScriptedUi ui;
    DbFixture db;
    Tfmodul modul;
    QPointer<Window> w;

    // Runs a user's steps: a button name without its "btn" ("tambah",
    // "simpan"...), "type:<field>:<text>", "clear:<field>", "enter:<field>",
    // "dbl" (double-click on the list), "select:<row>", "file:<path>" (the
    // next answer of the open dialog; "file:" cancels it), "click:<name>",
    // "alt:<letter>" (Alt+letter into the focused widget; a capital adds Shift).
    bool run(const QString &script)
    {
        for (const QString &step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QStringList p = step.split(QLatin1Char(':'));
            const QString what = p.first();
            if (what == QLatin1String("type"))
                type(p.at(1), QString(p.mid(2).join(QLatin1Char(':'))).replace(QLatin1Char('_'), QLatin1Char(' ')));
            else if (what == QLatin1String("clear"))
                clear(p.at(1));
            else if (what == QLatin1String("enter"))
                enter(p.at(1));
            else if (what == QLatin1String("dbl"))
                doubleClickList();
            else if (what == QLatin1String("select"))
                selectRow(p.at(1).toInt());
            else if (what == QLatin1String("file"))
                ui.fileNames.enqueue(p.at(1));
            else if (what == QLatin1String("alt"))
                altKey(p.at(1).at(0));
            else if (what == QLatin1String("click")) {
                if (!click(p.at(1)))
                    return false;
            }
            else if (!click(QStringLiteral("btn") + what))
                return false;
        }
        return true;
    }
};
