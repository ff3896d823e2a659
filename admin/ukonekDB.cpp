/*
 * The database-location window. Browse puts a chosen .mdb path into a read-only field. Konek
 * writes that path to the [Lokasi] DBFile key of the configuration file beside the program, then
 * asks the data module to connect with it. The window calls leave() only when that connection
 * succeeds. Keluar calls leave() without storing anything. The first instance created becomes the
 * global fkonekDB, which the destructor passes to ReleaseInstance.
 */
#include "ukonekDB.h"
#include "forminstance.h"
#include "apppaths.h"
#include "inifile.h"
#include "messages.h"
#include "umodul.h"

#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The first window built registers itself here; a later instance leaves it untouched.
TfkonekDB *fkonekDB = nullptr;

TfkonekDB::TfkonekDB(QWidget *parent)
    : TPatternForm({QStringLiteral("Konek DB"), QStringLiteral("Konek DB"),
                    QStringLiteral("Digunakan Untuk Mengkoneksikan Database Server"), QSize(486, 228), 133, 13, false, 11,
                    false},
                   parent)
{
    setObjectName(QStringLiteral("fkonekDB"));
    QWidget *body = RzPanel1;

    auto *box = new QFrame(body);
    box->setFrameShape(QFrame::StyledPanel);
    box->setGeometry(16, 66, 454, 110);
    auto *label = new QLabel(QStringLiteral("Lokasi Database Server :"), box);
    label->move(14, 10);
    cxTextEdit1 = new QLineEdit(box);
    cxTextEdit1->setObjectName(QStringLiteral("cxTextEdit1"));
    // Read-only, so Browse is the only way the user fills it.
    cxTextEdit1->setReadOnly(true);
    cxTextEdit1->setGeometry(14, 30, 420, 24);
    AdvGlowButton2 = makeButton(box, QStringLiteral("AdvGlowButton2"), QStringLiteral("Browse"), QRect(14, 64, 90, 30), 11);
    AdvGlowButton1 = makeButton(body, QStringLiteral("AdvGlowButton1"), QStringLiteral("Konek"), QRect(284, 186, 90, 32), 11);
    BtnKeluar = makeButton(body, QStringLiteral("BtnKeluar"), QStringLiteral("Keluar"), QRect(380, 186, 90, 32), 11);

    connect(AdvGlowButton2, &QPushButton::clicked, this, &TfkonekDB::AdvGlowButton2Click);
    connect(AdvGlowButton1, &QPushButton::clicked, this, &TfkonekDB::AdvGlowButton1Click);
    connect(BtnKeluar, &QPushButton::clicked, this, &TfkonekDB::BtnKeluarClick);
    if (!fkonekDB)
        fkonekDB = this;
}

TfkonekDB::~TfkonekDB()
{
    ReleaseInstance(fkonekDB, this);
}

QString TfkonekDB::IniPath()
{
    // The same relative path the main window reads the client's database location from at
    // start-up.
    return ResolveNoCase(ProgramDir(), QStringLiteral("Inifile/inifile.ini"));
}

void TfkonekDB::AdvGlowButton2Click()
{
    const QString file = Ui().openFileName(this, QStringLiteral("Open Database Server"), ProgramDir(),
                                           QStringLiteral("DBFile (*.mdb)"), false);
    // An empty result keeps the path already shown.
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
    // A failed write stops before connecting, so a connection is never opened with a path the
    // configuration does not hold.
    if (!WriteIniString(ini, QStringLiteral("Lokasi"), QStringLiteral("DBFile"), path))
        return;
    // With no data module, or a failed connection, the window stays open with the path still
    // shown, ready for another Browse.
    if (fmodul && fmodul->ConnectDatabase(path))
        leave();
}

void TfkonekDB::BtnKeluarClick()
{
    leave();
}
