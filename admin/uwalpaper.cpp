#include "uwalpaper.h"
#include "apppaths.h"
#include "looks.h"
#include "messages.h"
#include "officeimage.h"

#include <QFrame>
#include <QPushButton>
#include <QShowEvent>

Tfwalpaper *fwalpaper = nullptr;

Tfwalpaper::Tfwalpaper(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fwalpaper"));
    Looks::SetupDialog(this, QStringLiteral("Set Walpaper"), 748, 486);
    auto *body = Looks::AddBody(this);
    Looks::AddHeading(body, 18, 22, QStringLiteral("Set Walpaper"), QStringLiteral("Untuk Mengeset Walpaper"));
    auto *sep = new QFrame(body);
    sep->setFrameShape(QFrame::HLine);
    sep->setGeometry(18, 80, 702, 2);

    AdvOfficeImage1 = new OfficeImage(body);
    AdvOfficeImage1->setObjectName(QStringLiteral("AdvOfficeImage1"));
    AdvOfficeImage1->setGeometry(18, 88, 710, 345);

    auto button = [body](const char *name, const QString &caption, int x, int y) {
        auto *b = new QPushButton(caption, body);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, y, 79, 31);
        return b;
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

void Tfwalpaper::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        FormShow();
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
    close();
}
