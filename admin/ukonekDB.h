#pragma once
#include "browseedit.h"
#include "patternform.h"

class QLineEdit;
class QPushButton;

// "Konek DB": chooses the database file, stores its path in
// Inifile/inifile.ini ([Lokasi] DBFile) and connects the shared connection.
// Every failure is silent; the window stays open until a connection opens.
class TfkonekDB : public TPatternForm
{
    Q_OBJECT
public:
    explicit TfkonekDB(QWidget *parent = nullptr);
    ~TfkonekDB() override;

    static QString IniPath();

    QLineEdit *cxTextEdit1;
    QPushButton *AdvGlowButton2;
    QPushButton *AdvGlowButton1;
    QPushButton *BtnKeluar;

public slots:
    void AdvGlowButton2Click();
    void AdvGlowButton1Click();
    void BtnKeluarClick();
};

extern TfkonekDB *fkonekDB;
