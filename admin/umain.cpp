/*
 * The main window. It builds a ribbon from the ribbon table, giving each button a drawn tile icon
 * and a click handler taken from kActions. The wallpaper image sits in a gradient panel above a
 * two-label status bar. On creation it decides between server and client mode: a database file
 * beside the program makes it the server, which shares the program folder through the data module.
 * Otherwise the database path is read from the configuration file. It then connects, showing
 * AdvToolBar2 only on failure and AdvToolBar8 only on success. The login button toggles between
 * opening the login dialog and hiding the menu pages, and closing asks for confirmation.
 */
#include "umain.h"
#include "forminstance.h"
#include "uinpjam.h"
#include "usetjamaktif.h"
#include "officeimage.h"
#include "ukonekDB.h"
#include "umjam.h"
#include "umkategori.h"
#include "uotoritas_user.h"
#include "uwalpaper.h"
#include "inifile.h"
#include "messages.h"
#include "ribbon.h"
#include "ribbontable.h"
#include "uidentitas.h"
#include "uinfo.h"
#include "ulogin.h"
#include "altkeyguard.h"
#include "umodul.h"
#include "gradientpanel.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

// The first instance registers itself as the global main window.
Tfmain *fmain = nullptr;

namespace {

const QString kTitle = QStringLiteral("Velmor - Administrasi Bel Sekolah");
// Panel 0 shows one of these two, chosen once in FormCreate.
const QString kServerStatus = QStringLiteral("Server: database di komputer ini");
const QString kClientStatus = QStringLiteral("Client: database di komputer server");

// The order of this enum indexes the colour table in RibbonTile, so a new glyph needs a colour at
// the same position there.
enum class Glyph { Database, Person, Power, List, Clock, Grid, Play, Picture, Shield, Card, Info, Bell };

// The ribbon's pictures: a glossy tile with a white sign, drawn here so that
// every button has one of the same size and style. Drawn on a 48-unit grid,
// scaled to size.
QPixmap RibbonTile(Glyph glyph, int size)
{
    static const QColor tiles[] = {QColor(0x2f, 0x7d, 0xc8), QColor(0x3c, 0x9a, 0x4a), QColor(0xc0, 0x39, 0x2b),
                                   QColor(0x8e, 0x5c, 0xc2), QColor(0xe0, 0x8a, 0x1e), QColor(0x1f, 0x9e, 0x9a),
                                   QColor(0x3c, 0x9a, 0x4a), QColor(0x2f, 0x7d, 0xc8), QColor(0x8e, 0x5c, 0xc2),
                                   QColor(0x1f, 0x9e, 0x9a), QColor(0x2f, 0x7d, 0xc8), QColor(0xe0, 0x8a, 0x1e)};
    // The glyph's enum value is the index; e.g. Glyph::Bell, the twelfth, takes the last colour.
    const QColor tile = tiles[int(glyph)];
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // For size 16 the factor is 1/3, so the tile's outline at 2.5 to 45.5 lands at roughly 0.8 to
    // 15.2 pixels.
    p.scale(size / 48.0, size / 48.0);
    // A vertical gradient runs from a lighter top through the base colour to a darker bottom.
    QLinearGradient g(0, 2, 0, 46);
    g.setColorAt(0, tile.lighter(150));
    g.setColorAt(0.5, tile);
    g.setColorAt(1, tile.darker(140));
    p.setPen(QPen(tile.darker(200), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(2.5, 2.5, 43, 43), 8, 8);
    p.setPen(Qt::NoPen);
    // A translucent white band over the upper part gives the tile its gloss.
    p.setBrush(QColor(255, 255, 255, 55));
    p.drawRoundedRect(QRectF(4, 4, 40, 18), 7, 7);

    // Each sign is stroked with a 3-unit white pen with round ends; Play and the bell's clapper
    // are filled as well.
    const QPen line(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::Database:
        p.drawEllipse(QRectF(13, 11, 22, 8));
        p.drawLine(QPointF(13, 15), QPointF(13, 33));
        p.drawLine(QPointF(35, 15), QPointF(35, 33));
        // Qt arc angles are in sixteenths of a degree. Starting at 180 and sweeping 180 draws the
        // lower half of the ellipse, here the cylinder's bottom edge.
        p.drawArc(QRectF(13, 29, 22, 8), 180 * 16, 180 * 16);
        p.drawArc(QRectF(13, 21, 22, 8), 180 * 16, 180 * 16);
        break;
    case Glyph::Person:
        p.drawEllipse(QRectF(18, 10, 12, 12));
        p.drawArc(QRectF(12, 25, 24, 20), 0, 180 * 16);
        p.drawLine(QPointF(12, 35), QPointF(36, 35));
        break;
    case Glyph::Power:
        // Starting at 120 degrees and sweeping 300 leaves a 60-degree gap centred at the top,
        // where the vertical line stands.
        p.drawArc(QRectF(12, 12, 24, 24), 120 * 16, 300 * 16);
        p.drawLine(QPointF(24, 9), QPointF(24, 23));
        break;
    case Glyph::List:
        for (int y : {15, 24, 33}) {
            p.drawPoint(QPointF(14, y));
            p.drawLine(QPointF(20, y), QPointF(35, y));
        }
        break;
    case Glyph::Clock:
        p.drawEllipse(QRectF(11, 11, 26, 26));
        p.drawLine(QPointF(24, 24), QPointF(24, 15));
        p.drawLine(QPointF(24, 24), QPointF(31, 27));
        break;
    case Glyph::Grid:
        p.drawRect(QRectF(12, 12, 24, 24));
        p.drawLine(QPointF(12, 20), QPointF(36, 20));
        p.drawLine(QPointF(12, 28), QPointF(36, 28));
        p.drawLine(QPointF(21, 12), QPointF(21, 36));
        break;
    case Glyph::Play:
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(18, 13), QPointF(35, 24), QPointF(18, 35)}));
        break;
    case Glyph::Picture:
        p.drawRect(QRectF(11, 13, 26, 22));
        p.drawPolyline(QPolygonF({QPointF(13, 33), QPointF(20, 24), QPointF(25, 29), QPointF(29, 25), QPointF(35, 33)}));
        p.drawPoint(QPointF(30, 18));
        break;
    case Glyph::Shield:
        p.drawPolygon(QPolygonF({QPointF(24, 10), QPointF(35, 14), QPointF(33, 29), QPointF(24, 37), QPointF(15, 29),
                                 QPointF(13, 14)}));
        p.drawPolyline(QPolygonF({QPointF(19, 23), QPointF(23, 27), QPointF(29, 19)}));
        break;
    case Glyph::Card:
        p.drawRoundedRect(QRectF(10, 14, 28, 20), 3, 3);
        p.drawEllipse(QRectF(14, 19, 7, 7));
        p.drawLine(QPointF(25, 20), QPointF(33, 20));
        p.drawLine(QPointF(25, 27), QPointF(33, 27));
        break;
    case Glyph::Info:
        p.drawLine(QPointF(24, 21), QPointF(24, 35));
        // A wider pen turns the single point into the dot above the stroke.
        p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawPoint(QPointF(24, 14));
        break;
    case Glyph::Bell: {
        QPainterPath bell;
        bell.moveTo(12, 33);
        bell.cubicTo(16, 29, 14, 12, 24, 12);
        bell.cubicTo(34, 12, 32, 29, 36, 33);
        bell.closeSubpath();
        p.drawPath(bell);
        p.drawLine(QPointF(24, 8), QPointF(24, 12));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(24, 37), 2.5, 2.5);
        break;
    }
    }
    // The painter is ended before the pixmap is returned, so all drawing is finished in it.
    p.end();
    return pm;
}

QIcon RibbonIcon(Glyph glyph)
{
    // Drawn at 48 pixels, the grid's own size, so no scaling applies.
    return QIcon(RibbonTile(glyph, 48));
}

// What each ribbon button shows and does; where it stands is the ribbon
// table's.
struct ButtonAction
{
    const char *button;
    Glyph icon;
    void (Tfmain::*handler)();
};

// Every button name the ribbon table lists must appear here, since ActionOf stops the program
// otherwise.
const ButtonAction kActions[] = {
    {"AdvGlowButton8", Glyph::Database, &Tfmain::AdvGlowButton8Click},
    {"AdvGlowButton7", Glyph::Person, &Tfmain::AdvGlowButton7Click},
    {"AdvGlowButton5", Glyph::Power, &Tfmain::AdvGlowButton5Click},
    {"AdvGlowButton2", Glyph::List, &Tfmain::AdvGlowButton2Click},
    {"AdvGlowButton3", Glyph::Clock, &Tfmain::AdvGlowButton3Click},
    {"AdvGlowButton4", Glyph::Grid, &Tfmain::AdvGlowButton4Click},
    {"AdvGlowButton6", Glyph::Play, &Tfmain::AdvGlowButton6Click},
    {"AdvGlowButton12", Glyph::Picture, &Tfmain::AdvGlowButton12Click},
    {"AdvGlowButton11", Glyph::Shield, &Tfmain::AdvGlowButton11Click},
    {"AdvGlowButton10", Glyph::Card, &Tfmain::AdvGlowButton10Click},
    {"AdvGlowButton9", Glyph::Info, &Tfmain::AdvGlowButton9Click},
};

// The lookup is a linear search by exact name. With no match qFatal ends the program, so a missing
// entry shows at start-up in BuildRibbon.
const ButtonAction &ActionOf(const char *button)
{
    for (const ButtonAction &a : kActions)
        if (qstrcmp(a.button, button) == 0)
            return a;
    qFatal("ribbon button %s has no action", button);
}

} // namespace

void ShowConnectionLost()
{
    // Without a main window the client wording is used.
    MessageDlg(fmain && fmain->IsServer() ? QStringLiteral("Database Tidak Terkoneksi.\r\nSilahkan Periksa Koneksi Database")
                                          : QStringLiteral("Database Tidak Terkoneksi.\r\nSilahkan Periksa Koneksi Ke Server"),
               MsgType::Warning, mbOK);
}

// raise and activateWindow bring an already-open window to the front, not only a newly created
// one.
void ShowModal(QWidget *form)
{
    form->setWindowModality(Qt::ApplicationModal);
    form->show();
    form->raise();
    form->activateWindow();
}

Tfmain::Tfmain(const QString &programDir, QWidget *parent)
    : QMainWindow(parent), adqry(ModuleConnection(), this), m_programDir(programDir)
{
    // Before any window with text fields opens (login, import).
    InstallAltKeyGuard();
    setObjectName(QStringLiteral("fmain"));
    adqry.setObjectName(QStringLiteral("adqry"));
    if (!fmain)
        fmain = this;
    resize(800, 450);
    // 800×450 becomes the size used when the user restores the window from maximised.
    setWindowState(Qt::WindowMaximized);

    // BuildRibbon must run first, since it creates the AdvToolBarPager1 added to the layout next.
    BuildRibbon();
    auto *central = new QWidget(this);
    auto *lay = new QVBoxLayout(central);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(AdvToolBarPager1);
    // The space between ribbon and status bar.
    auto *panel = new GradientPanel(
        {{0, QColor(0x6e, 0x76, 0x82)}, {0.5, QColor(0x3f, 0x45, 0x4f)}, {1, QColor(0x1c, 0x1f, 0x24)}}, central);
    panel->setObjectName(QStringLiteral("RzPanel1"));
    auto *panelLay = new QVBoxLayout(panel);
    panelLay->setContentsMargins(0, 0, 0, 0);
    AdvOfficeImage1 = new OfficeImage(panel);
    AdvOfficeImage1->setObjectName(QStringLiteral("AdvOfficeImage1"));
    panelLay->addWidget(AdvOfficeImage1);
    lay->addWidget(panel, 1);
    setCentralWidget(central);
    // The status bar is built before FormCreate, which writes panel 0.
    BuildStatusBar();

    // FormCreate runs last because it needs the ribbon, the status labels and the data module.
    FormCreate();
}

Tfmain::~Tfmain()
{
    ReleaseInstance(fmain, this);
}

void Tfmain::BuildRibbon()
{
    AdvToolBarPager1 = new Ribbon(this);
    AdvToolBarPager1->setObjectName(QStringLiteral("AdvToolBarPager1"));
    // Pages are added in table order. HideMenuPages' indices 1 to 3 and the rights loop's 0 to 3
    // refer to this order.
    for (const RibbonPageSpec &pg : RibbonPages())
        AdvToolBarPager1->addPage(QString::fromLatin1(pg.name), QString::fromLatin1(pg.caption));
    for (const RibbonToolBarSpec &b : RibbonToolBars()) {
        const ButtonAction &action = ActionOf(b.button);
        // b.page is an index into the pages just added.
        RibbonToolBar *tb = AdvToolBarPager1->page(b.page)->addToolBar(QString::fromLatin1(b.name),
                                                                        QString::fromLatin1(b.caption));
        QToolButton *btn = tb->setButton(QString::fromLatin1(b.button), QString::fromLatin1(b.buttonCaption),
                                         RibbonIcon(action.icon));
        // The member function pointer from kActions becomes the button's click handler.
        connect(btn, &QToolButton::clicked, this, action.handler);
    }
    // Found by object name among the window's children, since the table-driven loop above creates
    // it.
    AdvGlowButton7 = findChild<QToolButton *>(QStringLiteral("AdvGlowButton7"));
}

void Tfmain::BuildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("AdvOfficeStatusBar1"));
    bar->setSizeGripEnabled(false);
    bar->setStyleSheet(QStringLiteral(
        "QStatusBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4a4a50, stop:1 #26262a); }"
        "QStatusBar::item { border: none; }"
        "QLabel { color: #e8e8e8; font-family: Tahoma; font-size: 11px; padding: 2px 6px;"
        " border-right: 1px solid #6a6a72; }"));
    // Panel 0 is 270 pixels wide and panel 1 is 500.
    const int widths[2] = {270, 500};
    for (int i = 0; i < 2; ++i) {
        m_panels[i] = new QLabel(bar);
        m_panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i));
        m_panels[i]->setFixedWidth(widths[i]);
        bar->addWidget(m_panels[i]);
    }
}

QString Tfmain::StatusText(int panel) const
{
    // panel must be 0 or 1.
    return m_panels[panel]->text();
}

void Tfmain::HideMenuPages()
{
    // Only pages 1 to 3 are hidden; page 0 and any page after 3 keep their tabs.
    for (int i = 1; i <= 3; ++i)
        AdvToolBarPager1->setTabVisible(i, false);
}

void Tfmain::FormCreate()
{
    // Menu pages are hidden before connecting, so they stay hidden until a login shows them.
    HideMenuPages();
    setWindowTitle(kTitle);
    setWindowIcon(VelmorIcon());
    AdvToolBarPager1->setCurrentIndex(0);

    // Whether this file exists is all that decides server mode.
    const QString localDb = ResolveNoCase(m_programDir, QStringLiteral("DBFile/DBVelmor2010.mdb"));
    if (QFileInfo(localDb).isFile()) {
        // Only in server mode is the program folder passed to ShareDatabaseFolder.
        fmodul->ShareDatabaseFolder(m_programDir);
        m_panels[0]->setText(kServerStatus);
        m_isServer = true;
        m_databasePath = localDb;
    } else {
        m_panels[0]->setText(kClientStatus);
        m_isServer = false;
        // Only read: the database-location window is the one that writes it.
        m_databasePath = ReadIniString(ResolveNoCase(m_programDir, QStringLiteral("Inifile/inifile.ini")),
                                       QStringLiteral("Lokasi"), QStringLiteral("DBFile"));
    }

    // Whatever path was chosen goes to ConnectDatabase, and its result alone decides which toolbar
    // is shown.
    const bool connected = fmodul->ConnectDatabase(m_databasePath);
    // Each toolbar is found by name, and exactly one of the two is shown.
    AdvToolBarPager1->findChild<RibbonToolBar *>(QStringLiteral("AdvToolBar2"))->setShown(!connected);
    AdvToolBarPager1->findChild<RibbonToolBar *>(QStringLiteral("AdvToolBar8"))->setShown(connected);
}

void Tfmain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The wallpaper is reloaded only on shows the program makes, not when the window system
    // restores the window.
    if (!event->spontaneous())
        FormShow();
}

void Tfmain::FormShow()
{
    LoadWallpaper();
}

void Tfmain::LoadWallpaper()
{
    AdvOfficeImage1->loadFromFile(ResolveNoCase(m_programDir, QStringLiteral("walpaper/walpaper.png")));
}

void Tfmain::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    // An ignored close event keeps the window open.
    FormCloseQuery(canClose);
    if (canClose)
        QMainWindow::closeEvent(event);
    else
        event->ignore();
}

void Tfmain::FormCloseQuery(bool &CanClose)
{
    // Any answer other than mrNo lets the window close.
    CanClose = MessageDlg(QStringLiteral("Anda Ingin keluar?"), MsgType::Confirmation, mbYes | mbNo) != mrNo;
}

void Tfmain::AdvGlowButton8Click()
{
    OpenForm(fkonekDB, this);
}

void Tfmain::AdvGlowButton7Click()
{
    // The button's text holds the login state: "Login" means no one is logged in.
    if (AdvGlowButton7->text() == QLatin1String("Login")) {
        OpenForm(flogin, this);
    } else {
        // Logging out needs no database: the pages are hidden and the text is restored.
        HideMenuPages();
        AdvGlowButton7->setText(QStringLiteral("Login"));
    }
}

void Tfmain::AdvGlowButton5Click()
{
    close();
}

void Tfmain::AdvGlowButton2Click()
{
    OpenForm(fmkategori, this);
}

void Tfmain::AdvGlowButton3Click()
{
    OpenForm(fmjam, this);
}

void Tfmain::AdvGlowButton4Click()
{
    OpenForm(finpjam, this);
}

void Tfmain::AdvGlowButton6Click()
{
    OpenForm(fsetjamaktif, this);
}

void Tfmain::AdvGlowButton12Click()
{
    // The wallpaper window is created here rather than in OpenForm, so its wallpaperSet signal is
    // connected once, on creation; OpenForm then only shows it.
    if (!fwalpaper) {
        fwalpaper = new Tfwalpaper(this);
        connect(fwalpaper, &Tfwalpaper::wallpaperSet, this, &Tfmain::LoadWallpaper);
    }
    OpenForm(fwalpaper, this);
}

void Tfmain::AdvGlowButton11Click()
{
    OpenForm(fotoritas_user, this);
}

void Tfmain::AdvGlowButton10Click()
{
    OpenForm(fidentitas, this);
}

void Tfmain::AdvGlowButton9Click()
{
    OpenForm(finfo, this);
}

QIcon VelmorIcon()
{
    QIcon icon;
    // One pixmap per size, each drawn on its own rather than scaled down from another.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(RibbonTile(Glyph::Bell, size));
    return icon;
}
