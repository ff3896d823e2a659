/*
 * Fills the whole widget with a vertical linear gradient, rebuilt on each paint from the stored
 * stops.
 */
#include "gradientpanel.h"

#include <QLinearGradient>
#include <QPainter>

GradientPanel::GradientPanel(QGradientStops stops, QWidget *parent) : QWidget(parent), m_stops(std::move(stops)) {}

void GradientPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setStops(m_stops);
    p.fillRect(rect(), g);
}
