#pragma once
// The dialog bases of the list windows: TPatternForm, the frame every window
// of the pattern shares (heading, picture, body, row buttons), and TListForm,
// a whole master list window over one table.

#include "dbquery.h"
#include "dbwidgets.h"
#include "querymodel.h"

#include <QDialog>
#include <QPushButton>
#include <array>

class QFrame;
class TBrowseEdit;
class QLabel;
class Connection;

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

    // The window's browse/edit controller, driven by the row handlers.
    TBrowseEdit *Pattern = nullptr;

    // The row buttons. makeRowButtons makes all six; a window of another
    // shape makes those it has with makeButton.
    QPushButton *btntambah = nullptr;
    QPushButton *btnsimpan = nullptr;
    QPushButton *btnedit = nullptr;
    QPushButton *btnbatal = nullptr;
    QPushButton *btnhapus = nullptr;
    QPushButton *btnkeluar = nullptr;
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
    // The six row buttons at y: Tambah/Simpan at x[0], Edit/Batal at x[1],
    // Hapus at x[2], Keluar at x[3]. Tambah and Simpan share one place, and
    // so do Edit and Batal.
    void makeRowButtons(int y, const std::array<int, 4> &x, QSize size = QSize(89, 35), int px = 13);
    // Wires each of the six row buttons to its handler (btntambah to
    // btntambahClick, ...).
    void wireRowButtons();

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

    // The row handlers: Tambah, Edit, Simpan, Batal and Hapus drive Pattern,
    // Keluar leaves. A window replaces those that do more.
    virtual void btntambahClick();
    virtual void btneditClick();
    virtual void btnsimpanClick();
    virtual void btnbatalClick();
    virtual void btnhapusClick();
    virtual void btnkeluarClick();

private:
    bool m_leaving = false;
};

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

    QFrame *RzPanel2 = nullptr;
    QFrame *Panel = nullptr;
    QWidget *cxGrid1 = nullptr;
    TDbGrid *cxGrid1DBTableView1 = nullptr;

public slots:
    void cxGrid1DBTableView1DblClick();

protected:
    // The list and the key query run on connection.
    TListForm(const Setup &setup, Connection *connection, QWidget *parent = nullptr);
    // Reopens the list; runs at each showing.
    void RefreshList();
    void FormShow() override;

private:
    QString m_table;
};
