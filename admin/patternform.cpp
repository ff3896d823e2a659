/*
 * Builds the shared frame of the list windows and a ready-made list window on top of it.
 * TPatternForm's constructor lays out the gradient panel, the bell picture and the heading.
 * TListForm then calls makeBody, makeRowButtons and wireRowButtons in that order, because wiring
 * needs the buttons to exist. Closing is gated by m_leaving: only leave() lets closeEvent and
 * reject through, and FormClose runs after an accepted close. TListForm adds a query-backed grid
 * and a TBrowseEdit controller, and reopens the list on each show started by the program.
 */
#include "patternform.h"

#include "altkeyguard.h"
#include "browseedit.h"
#include "uifont.h"
#include "windowframe.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// ---------------------------------------------------------------- TPatternForm

namespace {

// The decorative picture beside the heading: a small bell on a rounded tile.
QPixmap BellPicture(QSize size)
{
    // A transparent fill lets the panel show through the rounded tile's corners.
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient tile(0, 0, 0, size.height());
    tile.setColorAt(0, QColor(96, 96, 96));
    tile.setColorAt(1, QColor(40, 40, 40));
    p.setPen(QPen(QColor(20, 20, 20), 1));
    p.setBrush(tile);
    // The half-pixel offset and the size one pixel smaller keep the antialiased 1 px border inside
    // the pixmap.
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 7, 7);
    const qreal cx = size.width() / 2.0;
    const qreal h = size.height();
    QPainterPath bell;
    // The outline scales with the height. At 39 px the mouth lies at about y 28.9 and the top at y
    // 7.8.
    bell.moveTo(cx - 10, h * 0.74);
    bell.cubicTo(cx - 8, h * 0.55, cx - 9, h * 0.2, cx, h * 0.2);
    bell.cubicTo(cx + 9, h * 0.2, cx + 8, h * 0.55, cx + 10, h * 0.74);
    bell.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 190, 60));
    p.drawPath(bell);
    // The clapper sits below the mouth at 0.8 of the height, and the knob sits above the top at
    // 0.16.
    p.drawEllipse(QPointF(cx, h * 0.8), 3, 3);
    p.drawEllipse(QPointF(cx, h * 0.16), 2, 2);
    return pm;
}

} // namespace

TPatternForm::TPatternForm(const Look &look, QWidget *parent)
    : QDialog(parent, DialogFlags())
{
    InstallAltKeyGuard();
    setWindowTitle(look.caption);
    setFixedSize(look.client);
    UseDialogFrame(this);

    RzPanel1 = new QFrame(this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));
    RzPanel1->setGeometry(QRect(QPoint(0, 0), look.client));
    // One value serves for red, green and blue alike. With the default 133 the panel fades from
    // rgb(250, 250, 250) to rgb(133, 133, 133).
    const int g = look.gradientEnd;
    // The selector names RzPanel1 only, so the gradient does not cascade to child frames such as
    // RzPanel2 and Panel.
    RzPanel1->setStyleSheet(QStringLiteral("QFrame#RzPanel1 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                                           " stop:0 rgb(250, 250, 250), stop:1 rgb(%1, %1, %1)); }")
                                .arg(g));

    AdvShapeButton1 = new QLabel(RzPanel1);
    AdvShapeButton1->setObjectName(QStringLiteral("AdvShapeButton1"));
    AdvShapeButton1->setGeometry(14, 16, 48, 39);
    AdvShapeButton1->setPixmap(BellPicture(QSize(48, 39)));

    auto *heading = new QLabel(look.heading, RzPanel1);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setFont(PixelFont(QStringLiteral("Verdana"), look.headingPx, look.headingBold, look.headingItalic));
    // The heading runs from x 70 to 14 px short of the right edge, and its height is the pixel
    // size plus 8.
    heading->setGeometry(70, 12, look.client.width() - 84, look.headingPx + 8);

    auto *line = new QLabel(look.line, RzPanel1);
    line->setObjectName(QStringLiteral("subheading"));
    line->setFont(PixelFont(QStringLiteral("Verdana"), look.linePx, false, look.lineItalic));
    // The second line starts at y 16 + headingPx + 6. With the default 19 that is y 41.
    line->setGeometry(70, 16 + look.headingPx + 6, look.client.width() - 84, look.linePx + 6);
}

QPushButton *TPatternForm::makeButton(QWidget *parent, const QString &name, const QString &caption, QRect geometry,
                                      int px)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(geometry);
    b->setFont(PixelFont(QStringLiteral("Verdana"), px));
    // Enter in an entry field belongs to the field, never to a button.
    b->setAutoDefault(false);
    b->setDefault(false);
    // Icons are chosen by object name, so a button made under any other name gets none. The table
    // is built once, on the first call.
    static const QHash<QString, QStyle::StandardPixmap> icons = {
        {QStringLiteral("btntambah"), QStyle::SP_FileIcon},
        {QStringLiteral("btnsimpan"), QStyle::SP_DialogSaveButton},
        {QStringLiteral("btnedit"), QStyle::SP_FileDialogDetailedView},
        {QStringLiteral("btnbatal"), QStyle::SP_DialogCancelButton},
        {QStringLiteral("btnhapus"), QStyle::SP_TrashIcon},
        {QStringLiteral("btnkeluar"), QStyle::SP_DialogCloseButton},
    };
    if (icons.contains(name))
        b->setIcon(style()->standardIcon(icons.value(name)));
    return b;
}

// Panel keeps the fixed height openHeight while cxGrid1 takes all the remaining height through its
// stretch of 1.
TPatternForm::Body TPatternForm::makeBody(QRect geometry, int openHeight, QWidget *grid)
{
    Body b{};
    b.RzPanel2 = new QFrame(RzPanel1);
    b.RzPanel2->setObjectName(QStringLiteral("RzPanel2"));
    b.RzPanel2->setGeometry(geometry);
    auto *column = new QVBoxLayout(b.RzPanel2);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    b.Panel = new QFrame(b.RzPanel2);
    b.Panel->setObjectName(QStringLiteral("Panel"));
    b.Panel->setFixedHeight(openHeight);
    column->addWidget(b.Panel);
    b.cxGrid1 = new QWidget(b.RzPanel2);
    b.cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    auto *gridBox = new QVBoxLayout(b.cxGrid1);
    gridBox->setContentsMargins(0, 0, 0, 0);
    // The grid is reparented here, so from now on the body owns it and deletes it.
    grid->setParent(b.cxGrid1);
    gridBox->addWidget(grid);
    column->addWidget(b.cxGrid1, 1);
    return b;
}

// Simpan and Batal are made after Tambah and Edit in the same rectangles, so they lie above them
// among their siblings.
void TPatternForm::makeRowButtons(int y, const std::array<int, 4> &x, QSize size, int px)
{
    auto at = [&](int left) { return QRect(QPoint(left, y), size); };
    btntambah = makeButton(RzPanel1, QStringLiteral("btntambah"), QStringLiteral("&Tambah"), at(x[0]), px);
    btnsimpan = makeButton(RzPanel1, QStringLiteral("btnsimpan"), QStringLiteral("&Simpan"), at(x[0]), px);
    btnedit = makeButton(RzPanel1, QStringLiteral("btnedit"), QStringLiteral("&Edit"), at(x[1]), px);
    btnbatal = makeButton(RzPanel1, QStringLiteral("btnbatal"), QStringLiteral("&Batal"), at(x[1]), px);
    btnhapus = makeButton(RzPanel1, QStringLiteral("btnhapus"), QStringLiteral("&Hapus"), at(x[2]), px);
    btnkeluar = makeButton(RzPanel1, QStringLiteral("btnkeluar"), QStringLiteral("&Keluar"), at(x[3]), px);
}

void TPatternForm::wireRowButtons()
{
    connect(btntambah, &QPushButton::clicked, this, &TPatternForm::btntambahClick);
    connect(btnedit, &QPushButton::clicked, this, &TPatternForm::btneditClick);
    connect(btnsimpan, &QPushButton::clicked, this, &TPatternForm::btnsimpanClick);
    connect(btnbatal, &QPushButton::clicked, this, &TPatternForm::btnbatalClick);
    connect(btnhapus, &QPushButton::clicked, this, &TPatternForm::btnhapusClick);
    connect(btnkeluar, &QPushButton::clicked, this, &TPatternForm::btnkeluarClick);
}

// The base handlers only forward to Pattern. They are virtual, so a window that replaces one also
// changes what the button and the double click do.
void TPatternForm::btntambahClick() { Pattern->add(); }
void TPatternForm::btneditClick() { Pattern->edit(); }
void TPatternForm::btnsimpanClick() { Pattern->save(); }
void TPatternForm::btnbatalClick() { Pattern->cancel(); }
void TPatternForm::btnhapusClick() { Pattern->remove(); }
void TPatternForm::btnkeluarClick() { leave(); }

// The flag is raised only while close() runs, so closeEvent and reject can tell this close from
// any other. It is cleared again even when the close does not happen.
void TPatternForm::leave()
{
    m_leaving = true;
    close();
    m_leaving = false;
}

// During leave(), QDialog::closeEvent calls reject() on the visible dialog. The call passes
// through here because m_leaving is set.
void TPatternForm::reject()
{
    // Escape and the window manager's close would leave a pending row behind;
    // only the window's own button closes it.
    if (m_leaving)
        QDialog::reject();
}

void TPatternForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Spontaneous shows come from the window system, for example restoring a minimised window.
    // Only shows started by the program run FormShow.
    if (!e->spontaneous())
        FormShow();
}

void TPatternForm::closeEvent(QCloseEvent *e)
{
    // Any close not started by leave() is ignored, and the window stays open.
    if (!m_leaving) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
    // FormClose runs only when the base class accepted the close.
    if (e->isAccepted())
        FormClose();
}

// ---------------------------------------------------------------- TListForm

TListForm::TListForm(const Setup &setup, Connection *connection, QWidget *parent)
    : TPatternForm(setup.look, parent), ADOQuery1(connection, this), ADOQuery2(connection, this), m_table(setup.table)
{
    // The window is deleted after it closes, so no pointer to it may be kept past that.
    setAttribute(Qt::WA_DeleteOnClose);
    ADOQuery1.setObjectName(QStringLiteral("ADOQuery1"));
    ADOQuery2.setObjectName(QStringLiteral("ADOQuery2"));
    // This first SQL selects every row. RefreshList later opens the list with the kode<>0 filter.
    ADOQuery1.setSql(QStringLiteral("select * from ") + setup.table);
    AddRowNumberField(ADOQuery1);

    // The grid is made without a parent; makeBody reparents it into cxGrid1.
    cxGrid1DBTableView1 = new TDbGrid(&ADOQuery1, setup.columns);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setFont(PixelFont(QStringLiteral("Verdana"), setup.listPx));
    const Body body = makeBody(setup.body, setup.openHeight, cxGrid1DBTableView1);
    RzPanel2 = body.RzPanel2;
    Panel = body.Panel;
    cxGrid1 = body.cxGrid1;

    // Uses the default button size of 89 by 35 and the 13 px font.
    makeRowButtons(setup.buttonY, setup.buttonX);

    Pattern = new TBrowseEdit(&ADOQuery1, this);
    Pattern->setNewKode(&ADOQuery2, setup.table, setup.keyField);
    Pattern->setEditAreaHeight(Panel, setup.openHeight);
    Pattern->setButtons({btntambah, btnedit, btnhapus, btnkeluar}, {btnsimpan, btnbatal});

    wireRowButtons();
    connect(cxGrid1DBTableView1, &TDbGrid::dblClick, this, &TListForm::cxGrid1DBTableView1DblClick);
}

void TListForm::RefreshList()
{
    // The filter names the column kode in lower case, whatever setup.keyField was.
    OpenQuery(ADOQuery1, QStringLiteral("select * from ") + m_table + QStringLiteral(" where kode<>0"));
}

void TListForm::FormShow()
{
    Pattern->guarded([this] { RefreshList(); });
}

// Goes through the virtual btneditClick, so a window's own Edit handler also runs on a double
// click.
void TListForm::cxGrid1DBTableView1DblClick() { btneditClick(); }
