#include "ribbon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A dark ribbon in an office "Obsidian" style: a black tab
// strip, a graphite gradient body, framed groups with their caption in a band
// at the bottom, and a warm glow on the button under the mouse.
const char *const kRibbonStyle = R"(
Ribbon { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1b1b1d, stop:1 #2a2a2e); }
QTabBar { background: transparent; font-family: Tahoma; font-size: 11px; }
QTabBar::tab { color: #e6e6e6; background: transparent; padding: 4px 14px; margin: 2px 1px 0 1px;
               border: 1px solid transparent; border-bottom: none;
               border-top-left-radius: 3px; border-top-right-radius: 3px; }
QTabBar::tab:hover:!selected { background: #3c3c42; border-color: #55555c; }
QTabBar::tab:selected { color: #ffffff;
               background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #6b6b73, stop:1 #4a4a50);
               border-color: #7d7d86; }
QStackedWidget#RibbonBody { border: 1px solid #7d7d86; border-radius: 3px;
               background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
                   stop:0 #5b5b62, stop:0.18 #48484e, stop:0.19 #3a3a40, stop:1 #2c2c31); }
RibbonPage { background: transparent; }
RibbonToolBar { border: 1px solid #6f6f78; border-radius: 3px;
               background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
                   stop:0 rgba(255,255,255,40), stop:0.2 rgba(255,255,255,14), stop:1 rgba(0,0,0,30)); }
QLabel#RibbonCaption { color: #d4d4d8; font-family: Tahoma; font-size: 11px;
               background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4a4a52, stop:1 #38383e);
               border-top: 1px solid #6f6f78; border-bottom-left-radius: 3px; border-bottom-right-radius: 3px;
               padding: 1px 4px; }
QToolButton { color: #ffffff; font-family: Verdana; font-size: 11px; border: 1px solid transparent;
               border-radius: 3px; background: transparent; }
QToolButton:hover { color: #202020; border-color: #d9a93a;
               background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
                   stop:0 #fff3c4, stop:0.4 #ffd970, stop:0.41 #ffc53d, stop:1 #ffe59a); }
QToolButton:pressed { color: #202020; border-color: #b57f1c;
               background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
                   stop:0 #f8b864, stop:0.4 #f59d3a, stop:0.41 #f08a1c, stop:1 #fbc46a); }
QLabel#AdvShapeButton1 { background: transparent; }
)";

// The round badge at the ribbon's top left; decoration only.
QPixmap orbPixmap()
{
    QPixmap pm(30, 30);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(QPointF(12, 9), 18);
    g.setColorAt(0, QColor(0xff, 0xe6, 0x9e));
    g.setColorAt(0.55, QColor(0xf0, 0x9a, 0x1e));
    g.setColorAt(1, QColor(0x8a, 0x4a, 0x08));
    p.setBrush(g);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    p.drawEllipse(QRectF(1.5, 1.5, 27, 27));
    p.setPen(QPen(QColor(0x40, 0x20, 0x00), 2));
    p.drawArc(QRectF(9, 8, 12, 12), 30 * 16, 300 * 16); // a bell's mouth, roughly
    p.drawLine(QPointF(15, 5), QPointF(15, 9));
    return pm;
}

} // namespace

RibbonToolBar::RibbonToolBar(const QString &name, const QString &caption, QWidget *parent)
    : QFrame(parent), m_caption(caption)
{
    setObjectName(name);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 0);
    lay->setSpacing(1);
    m_captionLabel = new QLabel(caption, this);
    m_captionLabel->setObjectName(QStringLiteral("RibbonCaption"));
    m_captionLabel->setAlignment(Qt::AlignCenter);
    lay->addStretch(1);
    lay->addWidget(m_captionLabel);
}

QToolButton *RibbonToolBar::setButton(const QString &name, const QString &caption, const QIcon &icon)
{
    if (!m_button) {
        m_button = new QToolButton(this);
        m_button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        m_button->setFixedSize(96, 81);
        m_button->setIconSize(QSize(40, 40));
        m_button->setAutoRaise(true);
        m_button->setFocusPolicy(Qt::NoFocus);
        auto *lay = static_cast<QVBoxLayout *>(layout());
        lay->insertWidget(0, m_button, 0, Qt::AlignHCenter);
    }
    m_button->setObjectName(name);
    m_button->setText(caption);
    m_button->setIcon(icon);
    return m_button;
}

RibbonPage::RibbonPage(const QString &name, const QString &caption, QWidget *parent)
    : QWidget(parent), m_caption(caption)
{
    setObjectName(name);
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(4, 3, 4, 3);
    lay->setSpacing(3);
    lay->addStretch(1);
}

RibbonToolBar *RibbonPage::addToolBar(const QString &name, const QString &caption)
{
    auto *tb = new RibbonToolBar(name, caption, this);
    auto *lay = static_cast<QHBoxLayout *>(layout());
    lay->insertWidget(lay->count() - 1, tb);
    m_toolBars.append(tb);
    return tb;
}

Ribbon::Ribbon(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString::fromLatin1(kRibbonStyle));
    setFixedHeight(149);

    auto *orb = new QLabel(this);
    orb->setObjectName(QStringLiteral("AdvShapeButton1"));
    orb->setPixmap(orbPixmap());
    auto *quick = new QWidget(this); // the quick-access bar stays empty
    quick->setObjectName(QStringLiteral("AdvQuickAccessToolBar1"));
    quick->setFixedWidth(8);

    m_tabs = new QTabBar(this);
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setFocusPolicy(Qt::NoFocus);

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("RibbonBody"));

    auto *top = new QHBoxLayout;
    top->setContentsMargins(4, 2, 4, 0);
    top->setSpacing(4);
    top->addWidget(orb);
    top->addWidget(quick);
    top->addWidget(m_tabs, 1, Qt::AlignBottom);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 3);
    lay->setSpacing(0);
    lay->addLayout(top);
    lay->addWidget(m_stack, 1);

    connect(m_tabs, &QTabBar::currentChanged, m_stack, &QStackedWidget::setCurrentIndex);
}

RibbonPage *Ribbon::addPage(const QString &name, const QString &caption)
{
    auto *page = new RibbonPage(name, caption, m_stack);
    m_stack->addWidget(page);
    m_tabs->addTab(caption);
    m_pages.append(page);
    return page;
}

bool Ribbon::isTabVisible(int index) const
{
    return m_tabs->isTabVisible(index);
}

void Ribbon::setTabVisible(int index, bool visible)
{
    // QTabBar lays its tabs out lazily: a change only marks the layout as due.
    // A call that changes nothing clears that mark again (Qt 6.4), so a tab
    // shown just before would keep the empty place it had while hidden: the
    // bar would draw it nowhere and give its clicks to the next tab. Only
    // real changes reach the tab bar, and its size hint follows them.
    if (index < 0 || index >= m_tabs->count() || m_tabs->isTabVisible(index) == visible)
        return;
    m_tabs->setTabVisible(index, visible);
    m_tabs->updateGeometry();
    // Hiding the tab on screen moves the tab bar to another tab; the body
    // follows through currentChanged.
}

int Ribbon::currentIndex() const
{
    return m_tabs->currentIndex();
}

void Ribbon::setCurrentIndex(int index)
{
    m_tabs->setCurrentIndex(index);
}
