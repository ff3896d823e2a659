#include "ukonekDB.h"
#include "apppaths.h"
#include "looks.h"
#include "messages.h"
#include "umodul.h"

#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

TfkonekDB *fkonekDB = nullptr;

TfkonekDB::TfkonekDB(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fkonekDB"));
    Looks::SetupDialog(this, QStringLiteral("Konek DB"), 486, 228);
    auto *body = Looks::AddBody(this);
    auto *header = new QWidget(body);
    header->setGeometry(0, 0, 486, 57);
    header->setStyleSheet(QStringLiteral("background: white;"));
    Looks::AddHeading(header, 8, 9, QStringLiteral("Konek DB"),
                      QStringLiteral("Digunakan Untuk Mengkoneksikan Database Server"));

    auto *box = new QFrame(body);
    box->setFrameShape(QFrame::StyledPanel);
    box->setGeometry(16, 66, 454, 110);
    auto *label = new QLabel(QStringLiteral("Lokasi Database Server :"), box);
    label->move(14, 10);
    cxTextEdit1 = new QLineEdit(box);
    cxTextEdit1->setObjectName(QStringLiteral("cxTextEdit1"));
    cxTextEdit1->setReadOnly(true);
    cxTextEdit1->setGeometry(14, 30, 420, 24);
    AdvGlowButton2 = new QPushButton(QStringLiteral("Browse"), box);
    AdvGlowButton2->setObjectName(QStringLiteral("AdvGlowButton2"));
    AdvGlowButton2->setGeometry(14, 64, 90, 30);

    AdvGlowButton1 = new QPushButton(QStringLiteral("Konek"), body);
    AdvGlowButton1->setObjectName(QStringLiteral("AdvGlowButton1"));
    AdvGlowButton1->setGeometry(284, 186, 90, 32);
    BtnKeluar = new QPushButton(QStringLiteral("Keluar"), body);
    BtnKeluar->setObjectName(QStringLiteral("BtnKeluar"));
    BtnKeluar->setGeometry(380, 186, 90, 32);

    connect(AdvGlowButton2, &QPushButton::clicked, this, &TfkonekDB::AdvGlowButton2Click);
    connect(AdvGlowButton1, &QPushButton::clicked, this, &TfkonekDB::AdvGlowButton1Click);
    connect(BtnKeluar, &QPushButton::clicked, this, &TfkonekDB::BtnKeluarClick);
    if (!fkonekDB)
        fkonekDB = this;
}

TfkonekDB::~TfkonekDB()
{
    if (fkonekDB == this)
        fkonekDB = nullptr;
}

QString TfkonekDB::IniPath()
{
    return ResolveNoCase(ProgramDir(), QStringLiteral("Inifile/inifile.ini"));
}

void TfkonekDB::AdvGlowButton2Click()
{
    const QString file = Ui().openFileName(this, QStringLiteral("Open Database Server"), ProgramDir(),
                                           QStringLiteral("DBFile (*.mdb)"), false);
    if (!file.isEmpty())
        cxTextEdit1->setText(file);
}

void TfkonekDB::AdvGlowButton1Click()
{
    const QString path = cxTextEdit1->text();
    if (path.isEmpty())
        return;
    // The configuration folder is never created here: without it nothing
    // is stored and the connection is left alone.
    const QString ini = IniPath();
    if (!QFileInfo(QFileInfo(ini).absolutePath()).isDir())
        return;
    QSettings settings(ini, QSettings::IniFormat);
    settings.setValue(QStringLiteral("Lokasi/DBFile"), path);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return;
    if (fmodul && fmodul->ConnectDatabase(path))
        close();
}

void TfkonekDB::BtnKeluarClick()
{
    close();
}
