/*
 * Builds the program's fixed-size information dialog and fills it with fixed texts. The
 * constructor lays out an icon beside a bold title and a subtitle, a sunken rule, a framed panel
 * holding a bold heading over word-wrapped body text, and an Ok button. Only after every label
 * exists does it call FormCreate, which sets the window title and all the texts. The first dialog
 * built is published through the global finfo, and its destructor passes that pointer to
 * ReleaseInstance. Ok closes the dialog, and Escape goes through SwallowEscape first.
 */
#include "uinfo.h"
#include "forminstance.h"
#include "windowframe.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

Tfinfo *finfo = nullptr;

namespace {

// Takes the font by value, so the widget's own font is left as it was. The point size is scaled:
// 1.3 on a 10 pt font gives 13 pt.
QFont Bold(QFont f, qreal scale = 1.0)
{
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * scale);
    return f;
}

} // namespace

Tfinfo::Tfinfo(QWidget *parent) : QDialog(parent, DialogFlags())
{
    setObjectName(QStringLiteral("finfo"));
    // Only the first dialog becomes finfo; a second one built while it exists leaves finfo
    // pointing at the first.
    if (!finfo)
        finfo = this;
    setFixedSize(404, 391);
    UseDialogFrame(this);

    auto *picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    picture->setFixedSize(32, 32);
    lbltitle = new QLabel(this);
    lbltitle->setObjectName(QStringLiteral("lbltitle"));
    lbltitle->setFont(Bold(lbltitle->font(), 1.3));
    lblsubtitle = new QLabel(this);
    lblsubtitle->setObjectName(QStringLiteral("lblsubtitle"));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(lbltitle);
    titles->addWidget(lblsubtitle);
    auto *top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addLayout(titles, 1);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("AdvPanel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    // The panel's fixed 373 by 267 size sits inside the dialog's fixed 404 by 391.
    panel->setFixedSize(373, 267);
    lblheading = new QLabel(panel);
    lblheading->setObjectName(QStringLiteral("lblheading"));
    lblheading->setFont(Bold(lblheading->font()));
    lbltext = new QLabel(panel);
    lbltext->setObjectName(QStringLiteral("lbltext"));
    lbltext->setWordWrap(true);
    lbltext->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *panelLay = new QVBoxLayout(panel);
    panelLay->addWidget(lblheading);
    panelLay->addWidget(lbltext, 1);

    btnkeluar = new QPushButton(QStringLiteral("&Ok"), this);
    btnkeluar->setObjectName(QStringLiteral("btnkeluar"));
    connect(btnkeluar, &QPushButton::clicked, this, &Tfinfo::btnkeluarClick);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(line);
    lay->addWidget(panel, 0, Qt::AlignHCenter);
    lay->addStretch(1);
    lay->addWidget(btnkeluar, 0, Qt::AlignHCenter);

    // FormCreate writes into lbltitle, lblsubtitle, lblheading and lbltext, so it must run after
    // all four are created above.
    FormCreate();
}

Tfinfo::~Tfinfo()
{
    ReleaseInstance(finfo, this);
}

void Tfinfo::FormCreate()
{
    setWindowTitle(QStringLiteral("Info"));
    lbltitle->setText(QStringLiteral("Velmor"));
    lblsubtitle->setText(QStringLiteral("Program Administrasi Bel Sekolah"));
    lblheading->setText(QStringLiteral("Tentang Program"));
    lbltext->setText(QStringLiteral(
        "Velmor menyimpan jadwal bel sekolah:\n"
        "- Kategori Jam: kumpulan jam bunyi bel.\n"
        "- Jam Ke: nama jam dan file WAV yang dibunyikan.\n"
        "- Input Jam: jadwal mingguan tiap kategori,\n"
        "  diisi langsung atau diimpor dari file Excel.\n"
        "- Set Aktif: kategori yang dipakai hari ini;\n"
        "  tombol Aktif menjalankan Sondrel.\n\n"
        "Sondrel membunyikan bel tepat pada detiknya\n"
        "dari ikon di area notifikasi.\n\n"
        "Database: DBFile/DBVelmor2010.mdb di folder program\n"
        "(server), atau lokasi dari Konek DB (client)."));
}

void Tfinfo::keyPressEvent(QKeyEvent *event)
{
    // When SwallowEscape reports the key as handled, QDialog never sees it, so its own Escape
    // handling, which rejects the dialog, does not run for that key. Every other key gets the
    // default handling.
    if (!SwallowEscape(event))
        QDialog::keyPressEvent(event);
}

void Tfinfo::btnkeluarClick()
{
    // Closes the dialog without accepting or rejecting it.
    close();
}
