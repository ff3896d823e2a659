#pragma once
// The browse/edit pattern shared by the list windows (categories, periods,
// timetable, users, identity), and the pieces those windows are made of.
//
// How a window uses it. A master list window derives from TListForm, which
// builds the list, the edit area `Panel`, the row buttons and their handlers:
//
//   Tfmkategori::Tfmkategori(QWidget *parent) : TListForm(KategoriSetup(), parent)
//   {
//       dxDBEdit1 = new TDbEdit(&ADOQuery1, "Kategori", Panel);  // bound entry field
//       Pattern->setFields({{dxDBEdit1, "Kategori Jam Tidak Boleh Kosong"}});
//       Pattern->steps.fill = [this](bool newRow) { ... };        // own extra steps
//   }
//
// A window of another shape (a page or enabled fields for its edit area,
// other buttons, a second query for the mode) uses TPatternForm and a
// TBrowseEdit of its own:
//
//   Pattern = new TBrowseEdit(&ADOQuery3, this);
//   Pattern->setModeHolder(&ADOQuery1);
//   Pattern->setNewKode(&ADOQuery2, "tsetjam", "kode");
//   Pattern->setEditArea([this](bool editing) { cxPageControl1->setCurrentIndex(editing ? 1 : 0); });
//   Pattern->setButtons({btntambah, btnedit, btnhapus, btnimport, btnkeluar}, {btnsimpan, btnbatal});
//   Pattern->setFields({{cxLookupComboBox1, "Kategori Tidak Boleh Kosong", false}, ...});
//   Pattern->setEnterKeys(false);
//   // handlers: btntambahClick() { Pattern->add(); }, btnsimpanClick() { Pattern->save(); } ...
//   // FormShow: Pattern->guarded([&] { ...; RefreshList(); });
//
// Departures go into Pattern->steps (extra steps of add, edit, save, cancel,
// delete), setModeHolder (a second query that carries the mode),
// setConfirmText, setWarningType, setEnterKeys and setFailureHandler.
//
// Mode: the window is browsing while the mode holder (the list unless told
// otherwise) is in Browse; Insert, Edit and a closed list count as editing.
// Until the mode holder's state first changes the window keeps the layout it
// was built with (edit area open, every button visible).
//
// New keys: Simpan gives the row a new key exactly when the pending row is a
// new one (the list is in Insert), and keeps the key of a row being edited.
// AddMode still records what the last Tambah/Edit said (a window may read it,
// e.g. to undo an add), but it never decides the key: Edit on an empty list,
// a double-click during an add, or typing into a field while browsing would
// otherwise store a row without a key or give a stored row a new one.

#include "apperror.h"
#include "dbquery.h"
#include "messages.h"
#include "querymodel.h"
#include "uifont.h"

#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <array>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;

// Removes leading and trailing blanks and control characters, as the old
// system's Trim did (whitespace beyond U+0020 is kept).
QString Trim(const QString &s);

// The calculated row number `lkno`: the row's position in the list, 1 for
// the first row, and 1 where the list reports none (the row being added).
void AddRowNumberField(Query &q, const QString &name = QStringLiteral("lkno"));

// The text an entry field shows (line edits, combo boxes, or a "text"
// property).
QString FieldText(const QWidget *w);

// An entry field bound to one field of a query. It shows the current row's
// value; typing into it while the query browses puts the row into edit (the
// data source's automatic editing) and writes the text into the row. On a
// closed query it takes no typing.
class TDbEdit : public QLineEdit
{
    Q_OBJECT
public:
    TDbEdit(Query *query, const QString &field, QWidget *parent = nullptr);
    Query *query() const { return m_query; }
    const QString &field() const { return m_field; }

signals:
    // Typing put the row into edit (or started a row on an empty list).
    void autoEdited();
    // The query refused to go into edit; the text is what the data layer said.
    void editFailed(const AppError &e);

private:
    void showValue();
    void typed(const QString &text);

    QPointer<Query> m_query;
    QString m_field;
    bool m_writing = false;
};

// A bound editor that holds typed text before it writes it into the row
// (the text may be half typed). Simpan tells every such editor of its window
// to take its text first; false stops the save with the row still pending.
class TCommitEditor
{
public:
    virtual ~TCommitEditor() = default;
    virtual bool commitEdit() = 0;
};

// Keeps Alt+letter chords out of text: a chord whose button is hidden or
// disabled would otherwise type its letter into the focused field (Alt+T
// while a name is pending). Installed once for the whole program; the
// windows install it when they are made.
void InstallAltKeyGuard();

// Calls show whenever what a bound field shows of the query may have changed:
// rows reread, another current row, a change of state or of the current row's
// values.
void FollowCurrentRow(Query *query, QObject *context, const std::function<void()> &show);

// Keeps a list view's current row and the query's current row together: the
// view follows the query, and a row picked in the view becomes the query's
// current row. While a row is pending the query refuses the move and the
// view goes back. Also reports a double-click anywhere on the view.
class TRowSync : public QObject
{
    Q_OBJECT
public:
    // indexOfRow: the view's index of a query row (invalid when none);
    // rowOf: the query row behind an index (-1 for a line that is no row).
    TRowSync(QAbstractItemView *view, Query *query, std::function<QModelIndex(int)> indexOfRow,
             std::function<int(const QModelIndex &)> rowOf);

    // Puts the view on the query's current row.
    void follow();

signals:
    void dblClick();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void picked(const QModelIndex &current);

    QAbstractItemView *m_view;
    QPointer<Query> m_query;
    std::function<QModelIndex(int)> m_indexOfRow;
    std::function<int(const QModelIndex &)> m_rowOf;
    bool m_syncing = false;
};

// The list: a read-only grid over a query, one row selected, a row indicator
// at its left edge, columns neither sorted, moved nor edited. Its current row
// follows the query's; while a row is pending the current row cannot move.
class TDbGrid : public QTableView
{
    Q_OBJECT
public:
    TDbGrid(Query *query, QVector<QueryModel::Column> columns, QWidget *parent = nullptr);
    QueryModel *queryModel() const { return m_model; }

signals:
    // A double-click anywhere on the list, on a row or on its empty part.
    void dblClick();
    // The user ticked or cleared the check box of a check-box column (mouse
    // or Space). The grid changes nothing itself: the window decides what is
    // stored, and the box shows the stored value.
    void checkToggled(int row, int column);

private:
    QueryModel *m_model;
};

// A window of the pattern: a dialog without title-bar buttons and of fixed
// size, with the body panel, the decorative picture and the two heading
// lines. It is left only through its own button (leave()); Escape and the
// window manager's close do nothing. Each showing runs FormShow, each close
// FormClose.
class TPatternForm : public QDialog
{
    Q_OBJECT
public:
    struct Look
    {
        QString caption;
        QString heading;
        QString line;
        QSize client;
        int gradientEnd = 133;       // grey: red, green and blue each
        int headingPx = 19;
        bool headingItalic = true;
        int linePx = 13;
        bool lineItalic = true;
        bool headingBold = true;
    };

    QFrame *RzPanel1 = nullptr;
    QLabel *AdvShapeButton1 = nullptr;

    // The six buttons of the row; Tambah and Simpan share one place, and so
    // do Edit and Batal.
    struct RowButtons
    {
        QPushButton *btntambah, *btnsimpan, *btnedit, *btnbatal, *btnhapus, *btnkeluar;
    };
    // The body panel and the edit area above the list.
    struct Body
    {
        QFrame *RzPanel2;
        QFrame *Panel;
        QWidget *cxGrid1;
    };

protected:
    TPatternForm(const Look &look, QWidget *parent = nullptr);

    // RzPanel2 at geometry, holding the edit area `Panel` (open, openHeight
    // high, as designed) above the list container `cxGrid1` with grid in it.
    Body makeBody(QRect geometry, int openHeight, QWidget *grid);
    // The row at y: Tambah/Simpan at x[0], Edit/Batal at x[1], Hapus at x[2],
    // Keluar at x[3].
    RowButtons makeRowButtons(int y, const std::array<int, 4> &x, QSize size = QSize(89, 35), int px = 13);

    // Closes the window (its Keluar).
    void leave();
    // Makes one of the row buttons: caption with its "&" shortcut, fixed
    // size, Verdana at px, never pressed by Enter in an entry field.
    QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption, QRect geometry,
                            int px = 13);

    virtual void FormShow() {}
    virtual void FormClose() {}

    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

public slots:
    void reject() override;

private:
    bool m_leaving = false;
};

class TBrowseEdit;

// A master list window (categories, periods): the list ADOQuery1 over one
// table with a key query ADOQuery2, the edit area `Panel` above the grid, the
// six row buttons and their handlers wired to the pattern. The window adds
// its entry fields into Panel and gives them to Pattern->setFields, plus any
// extra steps. Its list leaves out the rows whose key is 0.
class TListForm : public TPatternForm
{
    Q_OBJECT
public:
    struct Setup
    {
        Look look;
        QString table;                          // also the key query's table
        QString keyField;                       // as the list names it ("Kode", "kode")
        QVector<QueryModel::Column> columns;
        QRect body;                             // RzPanel2
        int openHeight;                         // of Panel
        std::array<int, 4> buttonX;             // Tambah/Simpan, Edit/Batal, Hapus, Keluar
        int buttonY;
        int listPx = 16;                        // font of the list
    };

    Query ADOQuery1;   // the list
    Query ADOQuery2;   // the key query
    TBrowseEdit *Pattern = nullptr;

    QFrame *RzPanel2 = nullptr;
    QFrame *Panel = nullptr;
    QWidget *cxGrid1 = nullptr;
    TDbGrid *cxGrid1DBTableView1 = nullptr;
    QPushButton *btntambah = nullptr;
    QPushButton *btnsimpan = nullptr;
    QPushButton *btnedit = nullptr;
    QPushButton *btnbatal = nullptr;
    QPushButton *btnhapus = nullptr;
    QPushButton *btnkeluar = nullptr;

public slots:
    void btntambahClick();
    void btneditClick();
    void cxGrid1DBTableView1DblClick();
    void btnsimpanClick();
    void btnbatalClick();
    void btnhapusClick();
    void btnkeluarClick();

protected:
    explicit TListForm(const Setup &setup, QWidget *parent = nullptr);
    // Reopens the list; runs at each showing.
    void RefreshList();
    void FormShow() override;

private:
    QString m_table;
};

// The pattern itself: mode and layout, add, edit, save with the field checks
// and the new key, Enter through the fields, cancel, delete, and the failure
// box. The window's handlers call add(), edit(), save(), cancel(), remove().
class TBrowseEdit : public QObject
{
    Q_OBJECT
public:
    // An entry field in Enter order, with the warning shown when it is empty.
    struct Field
    {
        QWidget *widget;
        QString warning;
        bool trimmed = true;     // test the text without its blanks around it
    };

    // A window's own extra steps; each is optional.
    struct Steps
    {
        std::function<void()> add;              // after the row is appended, before the focus moves
        std::function<void()> edit;             // after the row is put into edit
        std::function<void(bool newRow)> fill;  // in Simpan, after the key, before the post
        std::function<void()> saved;            // after the row is stored
        std::function<void()> cancelled;        // after the pending row is cancelled
        std::function<void()> remove;           // replaces deleting the list's current row
        std::function<void()> autoEdited;       // typing in a bound field put the row into edit
        std::function<void()> lastEnter;        // Enter in the last field (default: save)
    };

    TBrowseEdit(Query *list, QObject *parent);

    // A query other than the list that carries the mode: Tambah appends to it
    // and Edit edits it before the list; Simpan and Batal cancel it last.
    void setModeHolder(Query *holder);
    // Where Simpan gets a new key: NewKode on keyQuery for table, into keyField.
    void setNewKode(Query *keyQuery, const QString &table, const QString &keyField);

    // How the edit area opens: a callback told whether the window is editing,
    // or the common case of a panel given its open height (0 when closed; its
    // fields stay reachable, only out of sight).
    void setEditArea(std::function<void(bool editing)> fn) { m_area = std::move(fn); }
    void setEditAreaHeight(QWidget *area, int openHeight);
    // The buttons shown while browsing and while editing; the rest of both
    // sets is hidden. A button in both sets is always shown.
    void setButtons(QList<QWidget *> browse, QList<QWidget *> edit);
    void setFields(QVector<Field> fields);
    void setWarningType(MsgType t) { m_warningType = t; }
    void setConfirmText(const QString &t) { m_confirmText = t; }
    // Enter moves through the fields and saves in the last (on by default).
    void setEnterKeys(bool on) { m_enterKeys = on; }
    // How a failure in a command is reported (default: the standard error box).
    void setFailureHandler(std::function<void(const AppError &)> fn) { m_failure = std::move(fn); }

    Steps steps;
    // Set by add(), cleared by edit(); left alone by save, cancel and remove.
    bool AddMode = false;

    bool isBrowsing() const;
    // True until the mode holder's state first changes.
    bool designLayout() const { return m_design; }

    void add();
    void edit();
    void save();
    void cancel();
    void remove();

    // Runs fn; a failure ends it and goes to the failure handler.
    void guarded(const std::function<void()> &fn);

signals:
    void modeChanged(bool browsing);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void stateChanged();
    void applyLayout(bool editing);
    bool commitEditors();
    bool checkFields();

    Query *m_list;
    Query *m_holder;
    QMetaObject::Connection m_holderConn;
    Query *m_keyQuery = nullptr;
    QString m_table;
    QString m_keyField;
    std::function<void(bool)> m_area;
    QList<QPointer<QWidget>> m_browseButtons;
    QList<QPointer<QWidget>> m_editButtons;
    QVector<Field> m_fields;
    MsgType m_warningType = MsgType::Warning;
    QString m_confirmText = QStringLiteral("Anda Ingin Hapus?");
    bool m_enterKeys = true;
    bool m_design = true;
    std::function<void(const AppError &)> m_failure;
};

// A pick list over one of the data module's lists (categories, weekdays,
// periods): it shows the names of the list's rows, and key() is the key of
// the item it shows. Two rows of one name are two items, each with its own
// key, so the key stored is always that of the item in sight. The item shown
// is kept by its key while the list is closed and reopened; when its row is
// gone the pick list shows nothing. Picking an item also moves the list's
// current row to it, as the old pick lists did.
class TLookupCombo : public QComboBox
{
    Q_OBJECT
public:
    TLookupCombo(Query *source, const QString &listField, const QString &keyField, QWidget *parent = nullptr);

    // The key of the item shown; null when the pick list shows nothing.
    QVariant key() const { return currentIndex() >= 0 ? itemData(currentIndex()) : QVariant(); }
    // Shows the item whose key is key; nothing when there is none.
    void setKey(const QVariant &key);
    // Shows the list's first item (nothing on an empty list).
    void selectFirst();

private:
    void reload();
    void picked(int index);

    QPointer<Query> m_source;
    QString m_listField;
    QString m_keyField;
    QVariant m_key;
    bool m_loading = false;
};
