/*
 * Builds the common frame of the administration dialogs. SetupDialog fixes the caption, window
 * flags and size. AddBody then covers the dialog with a gradient panel. AddHeading places the
 * decoration and the two heading labels on that panel.
 */
#include "looks.h"

#include <QDialog>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

namespace Looks {

// CustomizeWindowHint together with only WindowTitleHint keeps the title bar but leaves out its
// buttons.
void SetupDialog(QDialog *dlg, const QString &caption, int clientWidth, int clientHeight)
{
    dlg->setWindowTitle(caption);
    dlg->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dlg->setFixedSize(clientWidth, clientHeight);
}

GradientPanel::GradientPanel(QWidget *parent, QColor endColour) : QWidget(parent), m_end(endColour) {}

void GradientPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    // The gradient runs over the panel's current height, from light grey at the top to m_end at
    // the bottom.
    g.setColorAt(0, QColor(236, 236, 236));
    g.setColorAt(1, m_end);
    p.fillRect(rect(), g);
}

GradientPanel *AddBody(QDialog *dlg)
{
    auto *body = new GradientPanel(dlg);
    body->setObjectName(QStringLiteral("RzPanel1"));
    // Takes the dialog's size as it is now, so SetupDialog has to run first. The body keeps that
    // size if the dialog changes later.
    body->setGeometry(0, 0, dlg->width(), dlg->height());
    return body;
}

void AddHeading(QWidget *body, int x, int y, const QString &title, const QString &line, int titlePx, int linePx)
{
    auto *shape = new QLabel(body);
    shape->setObjectName(QStringLiteral("AdvShapeButton1"));
    shape->setGeometry(x, y, 48, 39);
    shape->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #5a6b8c, stop:1 #1f2a40);"
                                        "border-radius: 8px;"));
    auto *t = new QLabel(title, body);
    t->setStyleSheet(QStringLiteral("font: bold %1px Verdana;").arg(titlePx));
    // The text starts 56 px right of x: the 48 px decoration plus an 8 px gap.
    t->move(x + 56, y);
    t->adjustSize();
    auto *l = new QLabel(line, body);
    l->setStyleSheet(QStringLiteral("font: %1px Verdana;").arg(linePx));
    // The second line sits titlePx + 8 below y. With the default 13 it starts at y + 21.
    l->move(x + 56, y + titlePx + 8);
    l->adjustSize();
}

} // namespace Looks
