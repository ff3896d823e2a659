#pragma once
#include "ubrowseedit.h"

class QFrame;
class QLabel;
class QPushButton;

// "Master Jam": the periods of tmjam, each with the WAV file that rings for it.
class Tfmjam : public TPatternForm
{
    Q_OBJECT
public:
    explicit Tfmjam(QWidget *parent = nullptr);
    ~Tfmjam() override;

    // The sound-file dialog's filter: one entry, "Wav File", for *.wav.
    static const QString WavFilter;

    Query ADOQuery1;   // the list
    Query ADOQuery2;   // the key query
    TBrowseEdit *Pattern = nullptr;

    QFrame *RzPanel2 = nullptr;
    QFrame *Panel = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    TDbEdit *dxDBEdit1 = nullptr;   // jamke
    QLineEdit *dxEdit1 = nullptr;   // the chosen file; only Simpan copies it into Bunyi
    QPushButton *RzBitBtn1 = nullptr;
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
    void RzBitBtn1Click();
    void btnsimpanClick();
    void btnbatalClick();
    void btnhapusClick();
    void btnkeluarClick();

protected:
    void FormShow() override;
    void FormClose() override;

private:
    void RefreshList();
    void showRowSound();
};

// The open window, nullptr while none is open; the main window creates it
// when it is nullptr and the window resets it when it closes.
extern Tfmjam *fmjam;
