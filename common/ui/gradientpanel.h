#pragma once
#include <QGradientStops>
#include <QWidget>

// A panel painted top to bottom with a gradient through its stops (0 at the
// top edge, 1 at the bottom), over its whole height whatever its size.
class GradientPanel : public QWidget
{
    Q_OBJECT
public:
    explicit GradientPanel(QGradientStops stops, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QGradientStops m_stops;
};
