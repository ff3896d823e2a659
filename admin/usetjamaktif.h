#pragma once
#include "browseedit.h"
#include "patternform.h"

class QLabel;

// "Set Jam Aktif": stores which category rings (the tsetaktif row with key 1)
// and starts the bell runner.
class Tfsetjamaktif : public TPatternForm
{
    Q_OBJECT
public:
    explicit Tfsetjamaktif(QWidget *parent = nullptr);
    ~Tfsetjamaktif() override;

    // The runner, beside the administration program.
    static QString RunnerPath();

    Query ADOQuery1;   // tsetaktif
    Query ADOQuery2;   // the key query

    QLabel *Label1 = nullptr;
    TLookupCombo *dxLookupEdit1 = nullptr;

public slots:
    void btnsimpanClick() override;
    void btnbatalClick() override;
    void btnkeluarClick() override;

protected:
    void FormShow() override;
    void FormClose() override;
};

// The open window, nullptr while none is open; the main window creates it
// when it is nullptr and the window frees itself and resets it when it closes.
extern Tfsetjamaktif *fsetjamaktif;
