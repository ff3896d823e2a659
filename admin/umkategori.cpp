/*
 * Builds the "Master Kategori" window, a TListForm over table tmkategori keyed by Kode, with a
 * two-column list and one edit box for the category name. The global fmkategori points at the open
 * window, and both FormClose and the destructor hand it to ReleaseInstance.
 */
#include "umkategori.h"
#include "forminstance.h"
#include "uifont.h"
#include "umodul.h"

#include <QLabel>

Tfmkategori *fmkategori = nullptr;

namespace {

// Returns the whole description by value because the TListForm base constructor takes it as an
// argument, before any member of Tfmkategori exists.
TListForm::Setup KategoriSetup()
{
    TListForm::Setup s;
    s.look.caption = QStringLiteral("Master Kategori");
    s.look.heading = QStringLiteral("Master Kategori");
    s.look.line = QStringLiteral("Untuk Mengisi Kategori Jam");
    s.look.client = QSize(483, 422);
    s.table = QStringLiteral("tmkategori");
    s.keyField = QStringLiteral("Kode");
    // Each column is field, title and width; 55 + 306 = 361 pixels fit inside the 439-pixel body.
    s.columns = {{QStringLiteral("lkno"), QStringLiteral("No."), 55},
                 {QStringLiteral("Kategori"), QStringLiteral("Kategori"), 306}};
    s.body = QRect(22, 70, 439, 291);
    s.openHeight = 71;
    s.buttonX = {22, 120, 219, 372};
    s.buttonY = 370;
    return s;
}

} // namespace

Tfmkategori::Tfmkategori(QWidget *parent) : TListForm(KategoriSetup(), ModuleConnection(), parent)
{
    setObjectName(QStringLiteral("fmkategori"));
    const QFont font16 = PixelFont(QStringLiteral("Verdana"), 16);
    Label1 = new QLabel(QStringLiteral("Kategori Jam :"), Panel);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(font16);
    Label1->setGeometry(16, 9, 300, 22);
    dxDBEdit1 = new TDbEdit(&ADOQuery1, QStringLiteral("Kategori"), Panel);
    dxDBEdit1->setObjectName(QStringLiteral("dxDBEdit1"));
    dxDBEdit1->setFont(font16);
    dxDBEdit1->setMaxLength(50);
    dxDBEdit1->setGeometry(16, 33, 401, 28);

    Pattern->setFields({{dxDBEdit1, QStringLiteral("Kategori Jam Tidak Boleh Kosong")}});
}

Tfmkategori::~Tfmkategori()
{
    ReleaseInstance(fmkategori, this);
}

// The window is freed when it closes: from then on its variable is nil, so
// the next press makes a new one.
void Tfmkategori::FormClose()
{
    ReleaseInstance(fmkategori, this);
}

