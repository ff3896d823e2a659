#include "umjam.h"
#include "forminstance.h"
#include "uifont.h"
#include "umodul.h"

#include <QLabel>
#include <QPushButton>

Tfmjam *fmjam = nullptr;

const QString Tfmjam::WavFilter = QStringLiteral("Wav File (*.wav)");

namespace {

TListForm::Setup JamSetup()
{
    TListForm::Setup s;
    s.look.caption = QStringLiteral("Master Jam");
    s.look.heading = QStringLiteral("Master Jam");
    s.look.line = QStringLiteral("Untuk Mengisi Jam");
    s.look.client = QSize(629, 424);
    s.table = QStringLiteral("tmjam");
    s.keyField = QStringLiteral("kode");
    s.columns = {{QStringLiteral("lkno"), QStringLiteral("No."), 57},
                 {QStringLiteral("jamke"), QStringLiteral("Jam Ke"), 153},
                 {QStringLiteral("Bunyi"), QStringLiteral("Bunyi"), 309}};
    s.body = QRect(22, 70, 585, 291);
    s.openHeight = 123;
    s.buttonX = {22, 120, 219, 518};
    s.buttonY = 370;
    return s;
}

} // namespace

Tfmjam::Tfmjam(QWidget *parent) : TListForm(JamSetup(), ModuleConnection(), parent)
{
    setObjectName(QStringLiteral("fmjam"));
    // The window font; set on each control as well, since the body's style
    // sheet keeps the window font from reaching them.
    const QFont font16 = PixelFont(QStringLiteral("Verdana"), 16);
    setFont(font16);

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
    connect(RzBitBtn1, &QPushButton::clicked, this, &Tfmjam::RzBitBtn1Click);

    Pattern->setFields({{dxDBEdit1, QStringLiteral("Jam Tidak Boleh Kosong")},
                        {dxEdit1, QStringLiteral("Tentukan Dahulu Pilihan Bunyi Bel Terlebih Dahulu")}});
    Pattern->steps.add = [this] { dxEdit1->clear(); };
    Pattern->steps.edit = [this] { showRowSound(); };
    // Typing into the name while browsing starts an edit of the current row;
    // the path field must then hold that row's own sound, not one left from
    // another row, or Simpan would give this period another period's bell.
    Pattern->steps.autoEdited = [this] { showRowSound(); };
    Pattern->steps.fill = [this](bool) { ADOQuery1.setValue(QStringLiteral("Bunyi"), dxEdit1->text()); };
}

Tfmjam::~Tfmjam()
{
    ReleaseInstance(fmjam, this);
}

// The window is freed when it closes: from then on its variable is nil, so
// the next press makes a new one.
void Tfmjam::FormClose()
{
    ReleaseInstance(fmjam, this);
}

void Tfmjam::showRowSound()
{
    dxEdit1->setText(ADOQuery1.value(QStringLiteral("Bunyi")).toString());
}

void Tfmjam::RzBitBtn1Click()
{
    // A typed name is taken as it stands; the file need not exist yet.
    const QString file = Ui().openFileName(this, QString(), QString(), WavFilter, false);
    if (!file.isEmpty())
        dxEdit1->setText(file);
}
