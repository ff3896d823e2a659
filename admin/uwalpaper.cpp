/*
 * Builds the wallpaper form on the pattern form's body panel: a separator line, an image preview,
 * two buttons with the picture above the caption, and an exit button. When the form is shown, the
 * preview loads the file that WallpaperPath resolves under the program folder. Open replaces the
 * preview with a PNG the user picks. Set saves the preview to that same path and emits
 * wallpaperSet only when the save succeeds. The first form constructed becomes the global
 * fwalpaper, and each destructor passes itself to ReleaseInstance with that global.
 */
#include "uwalpaper.h"
#include "forminstance.h"
#include "uifont.h"
#include "apppaths.h"
#include "messages.h"
#include "officeimage.h"

#include <QFrame>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

// Stays nullptr until the first constructor runs; later forms leave it pointing at the first.
Tfwalpaper *fwalpaper = nullptr;

namespace {

// A 79-pixel button whose caption fills its width: the picture stands above
// the caption instead of beside it. The picture has two states, enabled and
// disabled.
class StackedButton : public QPushButton
{
public:
    // The picture comes from the current style's standard icons, so its look follows the style.
    StackedButton(const QString &caption, QStyle::StandardPixmap picture, QWidget *parent)
        : QPushButton(caption, parent)
    {
        setIcon(style()->standardIcon(picture));
        // With the picture at y=2, the caption gets height-4-12 pixels; on the 31-pixel buttons
        // below, that is 15.
        setIconSize(QSize(12, 12));
    }

protected:
    // Only the bevel goes through the style, with text and icon cleared from the option so the
    // style does not lay them side by side; picture and caption are drawn by hand.
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter p(this);
        QStyleOptionButton opt;
        initStyleOption(&opt);
        opt.text.clear();
        opt.icon = QIcon();
        p.drawControl(QStyle::CE_PushButtonBevel, opt);
        const QSize is = iconSize();
        const QPixmap pm = icon().pixmap(is, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        // Centred horizontally: on a 79-pixel button the picture's left edge is (79-12)/2 = 33, by
        // integer division.
        p.drawPixmap(QRect(QPoint((width() - is.width()) / 2, 2), is), pm);
        // The caption gets the full-width band below the picture, with 2 pixels left free at the
        // bottom.
        const QRect textRect(0, 2 + is.height(), width(), height() - 4 - is.height());
        // TextShowMnemonic draws an & in the caption as an underline under the next letter.
        p.drawItemText(textRect, Qt::AlignCenter | Qt::TextShowMnemonic, palette(), isEnabled(), text(),
                       QPalette::ButtonText);
    }
};

} // namespace

Tfwalpaper::Tfwalpaper(QWidget *parent)
    : TPatternForm({QStringLiteral("Set Walpaper"), QStringLiteral("Set Walpaper"), QStringLiteral("Untuk Mengeset Walpaper"),
                    QSize(748, 486), 133, 13, false, 11, false},
                   parent)
{
    setObjectName(QStringLiteral("fwalpaper"));
    // Children go on RzPanel1, not on the form, so every geometry below is relative to that panel.
    QWidget *body = RzPanel1;
    auto *sep = new QFrame(body);
    sep->setFrameShape(QFrame::HLine);
    sep->setGeometry(18, 80, 702, 2);

    AdvOfficeImage1 = new OfficeImage(body);
    AdvOfficeImage1->setObjectName(QStringLiteral("AdvOfficeImage1"));
    AdvOfficeImage1->setGeometry(18, 88, 710, 345);

    // The stacked buttons share a fixed 79x31 size and an 11-pixel Verdana font; autoDefault is
    // off, so a focused button does not become the one Enter presses.
    auto stacked = [body](const char *name, const QString &caption, QStyle::StandardPixmap picture, int x, int y) {
        auto *b = new StackedButton(caption, picture, body);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, y, 79, 31);
        b->setFont(PixelFont(QStringLiteral("Verdana"), 11));
        b->setAutoDefault(false);
        return b;
    };
    RzBitBtn1 = stacked("RzBitBtn1", QStringLiteral("Open"), QStyle::SP_DialogOpenButton, 17, 441);
    RzBitBtn2 = stacked("RzBitBtn2", QStringLiteral("Set Walpaper"), QStyle::SP_DialogApplyButton, 97, 441);
    btnkeluar = makeButton(body, QStringLiteral("btnkeluar"), QStringLiteral("&Keluar"), QRect(652, 444, 79, 31), 11);
    connect(RzBitBtn1, &QPushButton::clicked, this, &Tfwalpaper::AdvGlowButton1Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &Tfwalpaper::AdvGlowButton2Click);
    connect(btnkeluar, &QPushButton::clicked, this, &Tfwalpaper::BtnKeluarClick);
    // A second form does not replace the global, which keeps pointing at the first.
    if (!fwalpaper)
        fwalpaper = this;
}

Tfwalpaper::~Tfwalpaper()
{
    ReleaseInstance(fwalpaper, this);
}

QString Tfwalpaper::WallpaperPath()
{
    return ResolveNoCase(ProgramDir(), QStringLiteral("Walpaper/Walpaper.png"));
}

void Tfwalpaper::FormShow()
{
    // The result of loadFromFile is not checked.
    AdvOfficeImage1->loadFromFile(WallpaperPath());
}

void Tfwalpaper::AdvGlowButton1Click()
{
    // An empty name means the dialog was closed without a choice; the preview is then left alone.
    const QString file = Ui().openFileName(this, QStringLiteral("Open Gambar Walpaper"), QString(),
                                           QStringLiteral("Portable Network Graphic (*.png)"), false);
    if (file.isEmpty())
        return;
    AdvOfficeImage1->loadFromFile(file);
}

void Tfwalpaper::AdvGlowButton2Click()
{
    // This is the same path FormShow loads from, so Set overwrites the picture shown at start.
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
