#include "usetjamaktif.h"
#include "forminstance.h"
#include "uifont.h"

#include "apppaths.h"
#include "umodul.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

Tfsetjamaktif *fsetjamaktif = nullptr;

namespace {

const QString kActiveRow = QStringLiteral("select * from tsetaktif where kode=1");

TPatternForm::Look SetAktifLook()
{
    TPatternForm::Look l;
    l.caption = QStringLiteral("Set Jam Aktif");
    l.heading = QStringLiteral("Set Jam Aktif");
    l.line = QStringLiteral("Untuk Mensetting Jam Bel Aktif");
    l.client = QSize(514, 217);
    return l;
}

} // namespace

Tfsetjamaktif::Tfsetjamaktif(QWidget *parent)
    : TPatternForm(SetAktifLook(), parent), ADOQuery1(ModuleConnection(), this),
      ADOQuery2(ModuleConnection(), this)
{
    setObjectName(QStringLiteral("fsetjamaktif"));
    setAttribute(Qt::WA_DeleteOnClose);
    ADOQuery1.setObjectName(QStringLiteral("ADOQuery1"));
    ADOQuery2.setObjectName(QStringLiteral("ADOQuery2"));

    const QFont font16 = PixelFont(QStringLiteral("Verdana"), 16);
    Label1 = new QLabel(QStringLiteral("Kategori Jam Aktif :"), RzPanel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(font16);
    Label1->setGeometry(22, 76, 300, 22);
    dxLookupEdit1 = new TLookupCombo(&fmodul->adolkkategori, QStringLiteral("Kategori"), QStringLiteral("Kode"),
                                     RzPanel1);
    dxLookupEdit1->setObjectName(QStringLiteral("dxLookupEdit1"));
    dxLookupEdit1->setFont(font16);
    dxLookupEdit1->setGeometry(22, 100, 470, 28);

    btnsimpan = makeButton(RzPanel1, QStringLiteral("btnsimpan"), QStringLiteral("&Simpan"), QRect(22, 164, 89, 35));
    btnbatal = makeButton(RzPanel1, QStringLiteral("btnbatal"), QStringLiteral("Aktif"), QRect(118, 164, 89, 35));
    btnbatal->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    btnkeluar = makeButton(RzPanel1, QStringLiteral("btnkeluar"), QStringLiteral("&Keluar"), QRect(403, 164, 89, 35));
    setTabOrder(btnsimpan, btnbatal);
    setTabOrder(btnbatal, btnkeluar);
    setTabOrder(btnkeluar, dxLookupEdit1);

    connect(btnsimpan, &QPushButton::clicked, this, &Tfsetjamaktif::btnsimpanClick);
    connect(btnbatal, &QPushButton::clicked, this, &Tfsetjamaktif::btnbatalClick);
    connect(btnkeluar, &QPushButton::clicked, this, &Tfsetjamaktif::btnkeluarClick);
}

Tfsetjamaktif::~Tfsetjamaktif()
{
    ReleaseInstance(fsetjamaktif, this);
}

// The window is freed when it closes: from then on its variable is nil, so
// the next press makes a new one.
void Tfsetjamaktif::FormClose()
{
    ReleaseInstance(fsetjamaktif, this);
}

QString Tfsetjamaktif::RunnerPath()
{
    return ProgramDir() + QStringLiteral("/Sondrel");
}

void Tfsetjamaktif::FormShow()
{
    Guarded([this] {
        fmodul->adolkkategori.close();
        fmodul->adolkkategori.open();
        OpenQuery(ADOQuery1, kActiveRow);
        // The stored category is shown by its key, so of two categories of
        // one name the stored one is in sight; a deleted one shows nothing.
        if (ADOQuery1.recordCount() > 0)
            dxLookupEdit1->setKey(ADOQuery1.value(QStringLiteral("kodekategori")));
    });
}


void Tfsetjamaktif::btnsimpanClick()
{
    if (Trim(dxLookupEdit1->currentText()).isEmpty()) {
        dxLookupEdit1->setFocus();
        return;
    }
    Guarded([this] {
        const QVariant kategori = dxLookupEdit1->key();
        // The read of the row and the key, and the store, in one transaction:
        // two programs saving at once cannot both create the row.
        WriteTransaction tx(ConnectionOf(ADOQuery1));
        OpenQuery(ADOQuery1, kActiveRow);
        if (ADOQuery1.recordCount() > 0) {
            ADOQuery1.edit();
            ADOQuery1.setValue(QStringLiteral("kodekategori"), kategori);
        } else {
            const int kode = NewKode(ADOQuery2, QStringLiteral("tsetaktif"));
            ADOQuery1.append();
            ADOQuery1.setValue(QStringLiteral("kode"), kode);
            ADOQuery1.setValue(QStringLiteral("kodekategori"), kategori);
        }
        ADOQuery1.post();
        tx.commit();
    });
}

void Tfsetjamaktif::btnbatalClick()
{
    // Starting the runner never reports anything: a missing program or a
    // refused start simply leaves no runner.
    Ui().startDetached(RunnerPath(), {}, QString());
}

void Tfsetjamaktif::btnkeluarClick()
{
    leave();
}
