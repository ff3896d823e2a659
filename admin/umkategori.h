#pragma once
#include "ubrowseedit.h"

class QFrame;
class QLabel;
class QPushButton;

// "Master Kategori": the bell categories of tmkategori.
class Tfmkategori : public TPatternForm
{
    Q_OBJECT
public:
    explicit Tfmkategori(QWidget *parent = nullptr);
    ~Tfmkategori() override;

    Query ADOQuery1;   // the list
    Query ADOQuery2;   // the key query
    TBrowseEdit *Pattern = nullptr;

    QFrame *RzPanel2 = nullptr;
    QFrame *Panel = nullptr;
    QLabel *Label1 = nullptr;
    TDbEdit *dxDBEdit1 = nullptr;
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
    void FormShow() override;
    void FormClose() override;

private:
    void RefreshList();
};

// The open window, nullptr while none is open; the main window creates it
// when it is nullptr and the window resets it when it closes.
extern Tfmkategori *fmkategori;
