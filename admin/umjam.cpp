#include "umjam.h"
#include "umodul.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

Tfmjam *fmjam = nullptr;

const QString Tfmjam::WavFilter = QStringLiteral("Wav File (*.wav)");

namespace {

TPatternForm::Look JamLook()
{
    TPatternForm::Look look;
    look.caption = QStringLiteral("Master Jam");
    look.heading = QStringLiteral("Master Jam");
    look.line = QStringLiteral("Untuk Mengisi Jam");
    look.client = QSize(629, 424);
    return look;
}

} // namespace

Tfmjam::Tfmjam(QWidget *parent)
    : TPatternForm(JamLook(), parent), ADOQuery1(fmodul ? &fmodul->ADOConnection1 : nullptr, this),
      ADOQuery2(fmodul ? &fmodul->ADOConnection1 : nullptr, this)
{
    setObjectName(QStringLiteral("fmjam"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The window font; set on each control as well, since the body's style
    // sheet keeps the window font from reaching them.
    const QFont font16 = PixelFont(QStringLiteral("Verdana"), 16);
    setFont(font16);
    ADOQuery1.setObjectName(QStringLiteral("ADOQuery1"));
    ADOQuery2.setObjectName(QStringLiteral("ADOQuery2"));
    ADOQuery1.setSql(QStringLiteral("select * from tmjam"));
    AddRowNumberField(ADOQuery1);

    cxGrid1DBTableView1 = new TDbGrid(&ADOQuery1,
                                      {{QStringLiteral("lkno"), QStringLiteral("No."), 57},
                                       {QStringLiteral("jamke"), QStringLiteral("Jam Ke"), 153},
                                       {QStringLiteral("Bunyi"), QStringLiteral("Bunyi"), 309}});
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setFont(font16);
    const Body body = makeBody(QRect(22, 70, 585, 291), 123, cxGrid1DBTableView1);
    RzPanel2 = body.RzPanel2;
    Panel = body.Panel;
    cxGrid1 = body.cxGrid1;

    Label1 = new QLabel(QStringLiteral("Jam Ke :"), Panel);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(font16);
    Label1->setGeometry(16, 9, 300, 22);
    dxDBEdit1 = new TDbEdit(&ADOQuery1, QStringLiteral("jamke"), Panel);
    dxDBEdit1->setObjectName(QStringLiteral("dxDBEdit1"));
    dxDBEdit1->setFont(font16);
    dxDBEdit1->setMaxLength(50);
    dxDBEdit1->setGeometry(16, 33, 553, 28);
    Label2 = new QLabel(QStringLiteral("Bunyi Bel :"), Panel);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(font16);
    Label2->setGeometry(18, 63, 300, 22);
    dxEdit1 = new QLineEdit(Panel);
    dxEdit1->setObjectName(QStringLiteral("dxEdit1"));
    dxEdit1->setFont(font16);
    dxEdit1->setReadOnly(true);
    dxEdit1->setGeometry(16, 88, 455, 28);
    RzBitBtn1 = makeButton(Panel, QStringLiteral("RzBitBtn1"), QStringLiteral("Open"), QRect(478, 79, 89, 35), 16);

    const RowButtons b = makeRowButtons(370, {22, 120, 219, 518});
    btntambah = b.btntambah;
    btnsimpan = b.btnsimpan;
    btnedit = b.btnedit;
    btnbatal = b.btnbatal;
    btnhapus = b.btnhapus;
    btnkeluar = b.btnkeluar;

    Pattern = new TBrowseEdit(&ADOQuery1, this);
    Pattern->setNewKode(&ADOQuery2, QStringLiteral("tmjam"), QStringLiteral("kode"));
    Pattern->setEditAreaHeight(Panel, 123);
    Pattern->setButtons({btntambah, btnedit, btnhapus, btnkeluar}, {btnsimpan, btnbatal});
    Pattern->setFields({{dxDBEdit1, QStringLiteral("Jam Tidak Boleh Kosong")},
                        {dxEdit1, QStringLiteral("Tentukan Dahulu Pilihan Bunyi Bel Terlebih Dahulu")}});
    Pattern->steps.add = [this] { dxEdit1->clear(); };
    Pattern->steps.edit = [this] { showRowSound(); };
    // Typing into the name while browsing starts an edit of the current row;
    // the path field must then hold that row's own sound, not one left from
    // another row, or Simpan would give this period another period's bell.
    Pattern->steps.autoEdited = [this] { showRowSound(); };
    Pattern->steps.fill = [this](bool) { ADOQuery1.setValue(QStringLiteral("Bunyi"), dxEdit1->text()); };

    connect(btntambah, &QPushButton::clicked, this, &Tfmjam::btntambahClick);
    connect(btnedit, &QPushButton::clicked, this, &Tfmjam::btneditClick);
    connect(cxGrid1DBTableView1, &TDbGrid::dblClick, this, &Tfmjam::cxGrid1DBTableView1DblClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &Tfmjam::RzBitBtn1Click);
    connect(btnsimpan, &QPushButton::clicked, this, &Tfmjam::btnsimpanClick);
    connect(btnbatal, &QPushButton::clicked, this, &Tfmjam::btnbatalClick);
    connect(btnhapus, &QPushButton::clicked, this, &Tfmjam::btnhapusClick);
    connect(btnkeluar, &QPushButton::clicked, this, &Tfmjam::btnkeluarClick);
}

Tfmjam::~Tfmjam()
{
    if (fmjam == this)
        fmjam = nullptr;
}

void Tfmjam::FormShow()
{
    Pattern->guarded([this] { RefreshList(); });
}

void Tfmjam::FormClose()
{
    if (fmjam == this)
        fmjam = nullptr;
}

void Tfmjam::RefreshList()
{
    OpenQuery(ADOQuery1, QStringLiteral("select * from tmjam where kode<>0"));
}

void Tfmjam::showRowSound()
{
    dxEdit1->setText(ADOQuery1.value(QStringLiteral("Bunyi")).toString());
}

void Tfmjam::RzBitBtn1Click()
{
    const QString file = Ui().openFileName(this, QString(), QString(), WavFilter);
    if (!file.isEmpty())
        dxEdit1->setText(file);
}

void Tfmjam::btntambahClick() { Pattern->add(); }
void Tfmjam::btneditClick() { Pattern->edit(); }
void Tfmjam::cxGrid1DBTableView1DblClick() { btneditClick(); }
void Tfmjam::btnsimpanClick() { Pattern->save(); }
void Tfmjam::btnbatalClick() { Pattern->cancel(); }
void Tfmjam::btnhapusClick() { Pattern->remove(); }
void Tfmjam::btnkeluarClick() { leave(); }
