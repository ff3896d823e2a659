#pragma once
// The browse/edit controller shared by the list windows (categories, periods,
// timetable, users, identity). The windows' frame is in patternform.h, their
// bound widgets in dbwidgets.h.
//
// How a window uses it. A master list window derives from TListForm, which
// builds the list, the edit area `Panel`, the row buttons and their handlers:
//
//   Tfmkategori::Tfmkategori(QWidget *parent) : TListForm(KategoriSetup(), connection, parent)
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
//   makeRowButtons(...); wireRowButtons();
//   // TPatternForm's row handlers call Pattern->add(), save(), ...; a window
//   // overrides those that do more.
//   // FormShow: Pattern->guarded([&] { ...; RefreshList(); });
//
// Departures go into Pattern->steps (extra steps of add, edit, save, cancel,
// delete), setModeHolder (a second query that carries the mode),
// setConfirmText, setEnterKeys and setFailureHandler.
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
#include "trim.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVector>
#include <functional>

// Runs fn; a failure ends it and goes to failure, or to the standard error
// box when none is given.
void Guarded(const std::function<void()> &fn, const std::function<void(const AppError &)> &failure = {});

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
    void setConfirmText(const QString &t) { m_confirmText = t; }
    // Enter moves through the fields and saves in the last (on by default).
    void setEnterKeys(bool on) { m_enterKeys = on; }
    // How a failure in a command is reported (default: the standard error box).
    void setFailureHandler(std::function<void(const AppError &)> fn) { m_failure = std::move(fn); }

    Steps steps;
    // Set by add(), cleared by edit(); left alone by save, cancel and remove.
    bool AddMode = false;

    bool isBrowsing() const;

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
    QString m_confirmText = QStringLiteral("Anda Ingin Hapus?");
    bool m_enterKeys = true;
    std::function<void(const AppError &)> m_failure;
};
