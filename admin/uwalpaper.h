#pragma once
#include "browseedit.h"
#include "patternform.h"

class OfficeImage;
class QPushButton;

// "Set Walpaper": previews Walpaper/Walpaper.png beside the program, opens
// another picture into the preview and copies the previewed bytes, unchanged,
// into that file. No failure here is ever reported.
class Tfwalpaper : public TPatternForm
{
    Q_OBJECT
public:
    explicit Tfwalpaper(QWidget *parent = nullptr);
    ~Tfwalpaper() override;

    static QString WallpaperPath();

    OfficeImage *AdvOfficeImage1;
    QPushButton *RzBitBtn1;
    QPushButton *RzBitBtn2;
    QPushButton *btnkeluar;

signals:
    // The file was written: the main window reloads its wallpaper from it.
    void wallpaperSet(const QString &path);

public slots:
    void AdvGlowButton1Click();
    void AdvGlowButton2Click();
    void BtnKeluarClick();

protected:
    void FormShow() override;
};

extern Tfwalpaper *fwalpaper;
