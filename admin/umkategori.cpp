#include "umkategori.h"
#include "umodul.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

Tfmkategori *fmkategori = nullptr;

namespace {

TPatternForm::Look KategoriLook()
{
    TPatternForm::Look look;
    look.caption = QStringLiteral("Master Kategori");
    look.heading = QStringLiteral("Master Kategori");
    look.line = QStringLiteral("Untuk Mengisi Kategori Jam");
    look.client = QSize(483, 422);
    return look;
}

} // namespace

Tfmkategori::Tfmkategori(QWidget *parent)
    : TPatternForm(KategoriLook(), parent), ADOQuery1(fmodul ? &fmodul->ADOConnection1 : nullptr, this),
      ADOQuery2(fmodul ? &fmodul->ADOConnection1 : nullptr, this)
{
    setObjectName(QStringLiteral("fmkategori"));
    setAttribute(Qt::WA_DeleteOnClose);
    ADOQuery1.setObjectName(QStringLiteral("ADOQuery1"));
    ADOQuery2.setObjectName(QStringLiteral("ADOQuery2"));
    ADOQuery1.setSql(QStringLiteral("select * from tmkategori"));
    AddRowNumberField(ADOQuery1);

    const QFont font16 = PixelFont(QStringLiteral("Verdana"), 16);
    cxGrid1DBTableView1 = new TDbGrid(&ADOQuery1,
                                      {{QStringLiteral("lkno"), QStringLiteral("No."), 55},
                                       {QStringLiteral("Kategori"), QStringLiteral("Kategori"), 306}});
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setFont(font16);
    const Body body = makeBody(QRect(22, 70, 439, 291), 71, cxGrid1DBTableView1);
    RzPanel2 = body.RzPanel2;
    Panel = body.Panel;
    cxGrid1 = body.cxGrid1;

    Label1 = new QLabel(QStringLiteral("Kategori Jam :"), Panel);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(font16);
    Label1->setGeometry(16, 9, 300, 22);
    dxDBEdit1 = new TDbEdit(&ADOQuery1, QStringLiteral("Kategori"), Panel);
    dxDBEdit1->setObjectName(QStringLiteral("dxDBEdit1"));
    dxDBEdit1->setFont(font16);
    dxDBEdit1->setMaxLength(50);
    dxDBEdit1->setGeometry(16, 33, 401, 28);

    const RowButtons b = makeRowButtons(370, {22, 120, 219, 372});
    btntambah = b.btntambah;
    btnsimpan = b.btnsimpan;
    btnedit = b.btnedit;
    btnbatal = b.btnbatal;
    btnhapus = b.btnhapus;
    btnkeluar = b.btnkeluar;

    Pattern = new TBrowseEdit(&ADOQuery1, this);
    Pattern->setNewKode(&ADOQuery2, QStringLiteral("tmkategori"), QStringLiteral("Kode"));
    Pattern->setEditAreaHeight(Panel, 71);
    Pattern->setButtons({btntambah, btnedit, btnhapus, btnkeluar}, {btnsimpan, btnbatal});
    Pattern->setFields({{dxDBEdit1, QStringLiteral("Kategori Jam Tidak Boleh Kosong")}});

    connect(btntambah, &QPushButton::clicked, this, &Tfmkategori::btntambahClick);
    connect(btnedit, &QPushButton::clicked, this, &Tfmkategori::btneditClick);
    connect(cxGrid1DBTableView1, &TDbGrid::dblClick, this, &Tfmkategori::cxGrid1DBTableView1DblClick);
    connect(btnsimpan, &QPushButton::clicked, this, &Tfmkategori::btnsimpanClick);
    connect(btnbatal, &QPushButton::clicked, this, &Tfmkategori::btnbatalClick);
    connect(btnhapus, &QPushButton::clicked, this, &Tfmkategori::btnhapusClick);
    connect(btnkeluar, &QPushButton::clicked, this, &Tfmkategori::btnkeluarClick);
}

Tfmkategori::~Tfmkategori()
{
    if (fmkategori == this)
        fmkategori = nullptr;
}

void Tfmkategori::FormShow()
{
    Pattern->guarded([this] { RefreshList(); });
}

void Tfmkategori::FormClose()
{
    if (fmkategori == this)
        fmkategori = nullptr;
}

void Tfmkategori::RefreshList()
{
    OpenQuery(ADOQuery1, QStringLiteral("select * from tmkategori where kode<>0"));
}

void Tfmkategori::btntambahClick() { Pattern->add(); }
void Tfmkategori::btneditClick() { Pattern->edit(); }
void Tfmkategori::cxGrid1DBTableView1DblClick() { btneditClick(); }
void Tfmkategori::btnsimpanClick() { Pattern->save(); }
void Tfmkategori::btnbatalClick() { Pattern->cancel(); }
void Tfmkategori::btnhapusClick() { Pattern->remove(); }
void Tfmkategori::btnkeluarClick() { leave(); }
