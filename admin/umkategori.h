#pragma once
#include "browseedit.h"
#include "patternform.h"

class QLabel;

// "Master Kategori": the bell categories of tmkategori.
class Tfmkategori : public TListForm
{
    Q_OBJECT
public:
    explicit Tfmkategori(QWidget *parent = nullptr);
    ~Tfmkategori() override;

    QLabel *Label1 = nullptr;
    TDbEdit *dxDBEdit1 = nullptr;

protected:
    void FormClose() override;
};

// The open window, nullptr while none is open; the main window creates it
// when it is nullptr and the window resets it when it closes.
extern Tfmkategori *fmkategori;
