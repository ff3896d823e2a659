#pragma once
#include "browseedit.h"
#include "patternform.h"

class QLabel;

// "Master Jam": the periods of tmjam, each with the WAV file that rings for it.
class Tfmjam : public TListForm
{
    Q_OBJECT
public:
    explicit Tfmjam(QWidget *parent = nullptr);
    ~Tfmjam() override;

    // The sound-file dialog's filter: one entry, "Wav File", for *.wav.
    static const QString WavFilter;

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    TDbEdit *dxDBEdit1 = nullptr;   // jamke
    QLineEdit *dxEdit1 = nullptr;   // the chosen file; only Simpan copies it into Bunyi
    QPushButton *RzBitBtn1 = nullptr;

public slots:
    void RzBitBtn1Click();

protected:
    void FormClose() override;

private:
    void showRowSound();
};

// The open window, nullptr while none is open; the main window creates it
// when it is nullptr and the window resets it when it closes.
extern Tfmjam *fmjam;
