#include "uwalpaper.h"
#include "apppaths.h"
#include "messages.h"
#include "officeimage.h"

#include <QFrame>
#include <QPushButton>

Tfwalpaper *fwalpaper = nullptr;

Tfwalpaper::Tfwalpaper(QWidget *parent)
    : TPatternForm({QStringLiteral("Set Walpaper"), QStringLiteral("Set Walpaper"), QStringLiteral("Untuk Mengeset Walpaper"),
                    QSize(748, 486), 133, 13, false, 11, false},
                   parent)
{
    setObjectName(QStringLiteral("fwalpaper"));
    QWidget *body = RzPanel1;
    auto *sep = new QFrame(body);
    sep->setFrameShape(QFrame::HLine);
    sep->setGeometry(18, 80, 702, 2);

    AdvOfficeImage1 = new OfficeImage(body);
    AdvOfficeImage1->setObjectName(QStringLiteral("AdvOfficeImage1"));
    AdvOfficeImage1->setGeometry(18, 88, 710, 345);

    auto button = [this, body](const char *name, const QString &caption, int x, int y) {
        return makeButton(body, QString::fromLatin1(name), caption, QRect(x, y, 79, 31), 11);
    };
    RzBitBtn1 = button("RzBitBtn1", QStringLiteral("Open"), 17, 441);
    RzBitBtn2 = button("RzBitBtn2", QStringLiteral("Set Walpaper"), 97, 441);
    btnkeluar = button("btnkeluar", QStringLiteral("&Keluar"), 652, 444);
    connect(RzBitBtn1, &QPushButton::clicked, this, &Tfwalpaper::AdvGlowButton1Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &Tfwalpaper::AdvGlowButton2Click);
    connect(btnkeluar, &QPushButton::clicked, this, &Tfwalpaper::BtnKeluarClick);
    if (!fwalpaper)
        fwalpaper = this;
}

Tfwalpaper::~Tfwalpaper()
{
    if (fwalpaper == this)
        fwalpaper = nullptr;
}

QString Tfwalpaper::WallpaperPath()
{
    return ResolveNoCase(ProgramDir(), QStringLiteral("Walpaper/Walpaper.png"));
}

void Tfwalpaper::FormShow()
{
    AdvOfficeImage1->loadFromFile(WallpaperPath());
}

void Tfwalpaper::AdvGlowButton1Click()
{
    const QString file = Ui().openFileName(this, QStringLiteral("Open Gambar Walpaper"), QString(),
                                           QStringLiteral("Portable Network Graphic (*.png)"), false);
    if (file.isEmpty())
        return;
    AdvOfficeImage1->loadFromFile(file);
}

void Tfwalpaper::AdvGlowButton2Click()
{
    const QString path = WallpaperPath();
    // The Walpaper folder is never created: without it nothing is written.
    if (!AdvOfficeImage1->saveToFile(path))
        return;
    emit wallpaperSet(path);
}

void Tfwalpaper::BtnKeluarClick()
{
    leave();
}
