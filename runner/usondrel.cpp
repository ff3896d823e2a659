/*
 * Builds the runner's main window and owns the RingLoop that rings the bells. A gradient panel
 * carries flat grey read-only boxes that showBoxes fills from the loop when it signals
 * boxesChanged, a fixed read-only table over the loop's ADOQuery4, a time entry whose text goes to
 * loop.TimeShift, and buttons that exit, minimise or toggle between a small and a wide width. The
 * first show runs FormShow, which starts the loop and then centres the window. With a tray icon
 * present, a minimised window is hidden and a double-click on the icon restores it. Focus passing
 * to another window of the runner's own minimises this one, and closing emits closed.
 */
#include "usondrel.h"
#include "forminstance.h"
#include "gradientpanel.h"
#include "timeentryedit.h"
#include "uifont.h"
#include "windowframe.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

// The destructor passes this pointer and itself to ReleaseInstance.
Tfsondrel *fsondrel = nullptr;

namespace {

const QColor kLightGrey(218, 218, 218);
const QColor kGradientEnd(133, 133, 133);
const QColor kGradientStart(236, 236, 236);

// Window, Base and Button are all set to the same grey, and the background is filled, so widgets
// lying on the gradient panel show flat grey rather than the gradient.
void paintFlat(QWidget *w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, kLightGrey);
    pal.setColor(QPalette::Base, kLightGrey);
    pal.setColor(QPalette::Button, kLightGrey);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// Read-only and absolutely placed; only showBoxes writes into them.
QLineEdit *box(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setGeometry(x, y, w, h);
    e->setFont(PixelFont(QStringLiteral("Verdana"), 16));
    paintFlat(e);
    return e;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(PixelFont(QStringLiteral("Verdana"), 16));
    l->move(x, y);
    l->adjustSize();
    // adjustSize fits the label to its text; the translucent background lets the panel's gradient
    // show behind it.
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}

// SP_CustomBase serves as "no icon", since that value is never a picture to draw.
QPushButton *button(QWidget *parent, const char *name, const QString &text, int x, int y, int w, int h,
                    QStyle::StandardPixmap picture = QStyle::SP_CustomBase)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, y, w, h);
    b->setFont(PixelFont(QStringLiteral("Verdana"), 11));
    if (picture != QStyle::SP_CustomBase)
        b->setIcon(b->style()->standardIcon(picture));
    paintFlat(b);
    return b;
}

} // namespace

QIcon SondrelIcon()
{
    // A bell, drawn so the program needs no picture files.
    QPixmap pm(64, 64);
    // Filled transparent so that only the bell is drawn in the icon. The path is the bell's body,
    // and the two ellipses below it share its pen and brush.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath bell;
    bell.moveTo(10, 48);
    bell.cubicTo(18, 40, 14, 10, 32, 10);
    bell.cubicTo(50, 10, 46, 40, 54, 48);
    bell.closeSubpath();
    p.setPen(QPen(QColor(90, 60, 0), 3));
    p.setBrush(QColor(230, 170, 30));
    p.drawPath(bell);
    p.drawEllipse(QPointF(32, 54), 6, 6);
    p.drawEllipse(QPointF(32, 8), 4, 4);
    return QIcon(pm);
}

Tfsondrel::Tfsondrel(WavePlayer *player, RingLoop::Clock clock, QWidget *parent)
    : QWidget(parent, DialogFlags(Qt::Window)),
      loop(player, std::move(clock))
{
    setObjectName(QStringLiteral("fsondrel"));
    setWindowTitle(QStringLiteral("Corvane"));
    setWindowIcon(SondrelIcon());
    setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11));
    // The window starts at the wide client size; setWidth and the loop's narrow signal change it
    // later.
    setFixedSize(kWideClient, kHeight);
    UseDialogFrame(this, FrameRole::ProgramWindow);

    RzPanel1 = new GradientPanel({{0, kGradientStart}, {1, kGradientEnd}}, this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));
    RzPanel1->setGeometry(0, 0, kWideClient, kHeight);

    RzBitBtn1 = button(RzPanel1, "RzBitBtn1", QStringLiteral("Keluar"), 109, 221, 90, 35, QStyle::SP_DialogCloseButton);
    RzBitBtn2 = button(RzPanel1, "RzBitBtn2", QStringLiteral("Minimize"), 10, 221, 90, 35, QStyle::SP_TitleBarMinButton);
    RzEdit4 = box(RzPanel1, "RzEdit4", 16, 355, 150, 26);

    cxGrid1 = new QWidget(RzPanel1);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setGeometry(216, 2, 503, 261);
    cxGrid1DBTableView1 = new QTableView(cxGrid1);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    auto *gridLayout = new QVBoxLayout(cxGrid1);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->addWidget(cxGrid1DBTableView1);

    RzPanel2 = new QWidget(RzPanel1);
    RzPanel2->setObjectName(QStringLiteral("RzPanel2"));
    RzPanel2->setGeometry(9, 7, 190, 166);
    paintFlat(RzPanel2);

    // The button's text is its state: RzBitBtn3Click compares it with ">>" to choose the width.
    RzBitBtn3 = button(RzPanel1, "RzBitBtn3", QStringLiteral(">>"), 10, 182, 189, 35);
    RzEdit5 = box(RzPanel1, "RzEdit5", 16, 355, 601, 26);

    RzLabel1 = label(RzPanel2, "RzLabel1", QStringLiteral("Kategori"), 11, 5);
    RzEdit3 = box(RzPanel2, "RzEdit3", 11, 27, 168, 26);
    RzLabel2 = label(RzPanel2, "RzLabel2", QStringLiteral("Jam Sekarang"), 11, 55);
    RzEdit1 = box(RzPanel2, "RzEdit1", 11, 75, 168, 26);
    RzLabel3 = label(RzPanel2, "RzLabel3", QStringLiteral("Jam Bunyi"), 11, 105);
    RzEdit2 = box(RzPanel2, "RzEdit2", 11, 127, 168, 26);
    RzLabel4 = label(RzPanel2, "RzLabel4", QStringLiteral("Dimajukan :"), 11, 166);
    cxTimeEdit1 = new TimeEntryEdit(RzPanel2);
    cxTimeEdit1->setObjectName(QStringLiteral("cxTimeEdit1"));
    cxTimeEdit1->setTime(QTime(0, 0, 0));
    cxTimeEdit1->setFont(PixelFont(QStringLiteral("Verdana"), 13));
    cxTimeEdit1->setFrame(false);
    cxTimeEdit1->setGeometry(12, 186, 167, 22);
    RzBitBtn4 = button(RzPanel2, "RzBitBtn4", QStringLiteral("Ok"), 122, 220, 56, 23, QStyle::SP_DialogApplyButton);

    // Today's list, read-only: no editing, sorting, moving or resizing.
    DataSource2 = new QueryModel(&loop.ADOQuery4,
                                 {{QStringLiteral("hari"), QStringLiteral("Hari"), 100},
                                  {QStringLiteral("jamke"), QStringLiteral("Jam Ke"), 200},
                                  {QStringLiteral("jam"), QStringLiteral("Jam Bunyi"), 154}},
                                 this);
    // Each column is given as a field name, a header and a width, which applyWidths later sets on
    // the view.
    DataSource2->setObjectName(QStringLiteral("DataSource2"));
    QTableView *view = cxGrid1DBTableView1;
    view->setModel(DataSource2);
    view->setFont(PixelFont(QStringLiteral("Verdana"), 16));
    view->horizontalHeader()->setFont(PixelFont(QStringLiteral("Verdana"), 16));
    SetUpReadOnlyGrid(view);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->horizontalHeader()->setStretchLastSection(true);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setFixedWidth(12);
    DataSource2->applyWidths(view);
    paintFlat(view);

    // Tab order as designed: "Keluar" first; the boxes and the offset below
    // the visible area still take the focus, so a shift can be typed in.
    const QList<QWidget *> order = {RzBitBtn1, RzBitBtn2, RzEdit4, cxGrid1DBTableView1, RzEdit2, RzEdit1,
                                    RzEdit3, RzBitBtn4, cxTimeEdit1, RzBitBtn3, RzEdit5};
    // Each widget is set to follow the one before it, so the list order is the tab order.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    connect(RzBitBtn1, &QPushButton::clicked, this, &Tfsondrel::RzBitBtn1Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &Tfsondrel::RzBitBtn2Click);
    connect(RzBitBtn3, &QPushButton::clicked, this, &Tfsondrel::RzBitBtn3Click);
    connect(RzBitBtn4, &QPushButton::clicked, this, &Tfsondrel::RzBitBtn4Click);
    connect(&loop, &RingLoop::boxesChanged, this, &Tfsondrel::showBoxes);
    // Narrowing can come during loop.FormShow, which is why FormShow centres the window only
    // afterwards.
    connect(&loop, &RingLoop::narrow, this, [this] { setWidth(kSmallWidth); });

    RzTrayIcon1 = new QSystemTrayIcon(SondrelIcon(), this);
    RzTrayIcon1->setObjectName(QStringLiteral("RzTrayIcon1"));
    // Only a double-click restores the window; other activations are ignored.
    connect(RzTrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        if (why == QSystemTrayIcon::DoubleClick)
            RzTrayIcon1DblClick();
    });
    // m_tray is set only when the icon is actually shown. changeEvent hides a minimised window
    // only then, so without a tray the window stays reachable from the taskbar.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        RzTrayIcon1->show();
        m_tray = true;
    }
}

Tfsondrel::~Tfsondrel()
{
    ReleaseInstance(fsondrel, this);
}

void Tfsondrel::showBoxes()
{
    RzEdit1->setText(loop.clockText());
    RzEdit2->setText(loop.ringText());
    RzEdit3->setText(loop.category());
    RzEdit4->setText(loop.ringNumber());
    RzEdit5->setText(loop.ringSound());
}

void Tfsondrel::setWidth(int width)
{
    // The argument includes the frame; kFrameWidth is taken off it to give the fixed client width.
    setFixedSize(width - kFrameWidth, kHeight);
}

void Tfsondrel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // showEvent comes on every show, including a restore from the tray, but the loop must start
    // only once.
    if (m_started)
        return;
    m_started = true;
    FormShow();
}

void Tfsondrel::FormShow()
{
    loop.FormShow();
    // Centred once start-up has narrowed it, so the small window opens at
    // the centre.
    CentreOnScreen(this);
    RzBitBtn1->setFocus();
}

void Tfsondrel::RzBitBtn1Click()
{
    close();
}

void Tfsondrel::RzBitBtn2Click()
{
    showMinimized();
}

void Tfsondrel::RzBitBtn3Click()
{
    // A click on ">>" widens the window and offers "<<"; a click on "<<" narrows it back.
    if (RzBitBtn3->text() == QLatin1String(">>")) {
        setWidth(kWideWidth);
        RzBitBtn3->setText(QStringLiteral("<<"));
    } else {
        setWidth(kSmallWidth);
        RzBitBtn3->setText(QStringLiteral(">>"));
    }
}

void Tfsondrel::RzBitBtn4Click()
{
    // A typed offset is read as people write times ("0:05" is five
    // minutes); a text that is no time goes to the shift as it stands, which
    // reports it.
    cxTimeEdit1->takeText(false);
    loop.TimeShift(cxTimeEdit1->text());
}

void Tfsondrel::RzTrayIcon1DblClick()
{
    showNormal();
    raise();
    activateWindow();
}

void Tfsondrel::FormDeactivate()
{
    // Losing the focus to another of the runner's windows minimises this one, just as its Minimize
    // button does.
    RzBitBtn2Click();
}

void Tfsondrel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        // With the icon present the taskbar button goes too; the icon
        // brings the window back.
        if (isMinimized() && m_tray)
            QTimer::singleShot(0, this, [this] {
                if (isMinimized())
                    hide();
            });
    } else if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        // Only the focus passing to another window of the runner's own
        // counts; turning to another program or to an error box does not.
        QWidget *now = QApplication::activeWindow();
        // now is null when another program is active; dialogs, such as error boxes, are excluded
        // so that they do not minimise the window.
        if (now && now != this && !qobject_cast<QDialog *>(now))
            FormDeactivate();
    }
}

void Tfsondrel::closeEvent(QCloseEvent *event)
{
    // "Keluar" and every close request of the window manager (its title bar,
    // Alt+F4, a taskbar's "Close") end the runner alike, with no question.
    event->accept();
    // Accepting lets the window close; the closed signal tells its owner that the runner should
    // end.
    emit closed();
}
