#pragma once
#include <QColor>
#include <QWidget>

class QDialog;
class QLabel;

// The shared looks of the administration windows: a fixed dialog frame with
// no title-bar buttons, a body with a gradient that ends in grey, and the
// heading beside the decorative picture.
namespace Looks {

void SetupDialog(QDialog *dlg, const QString &caption, int clientWidth, int clientHeight);

class GradientPanel : public QWidget
{
public:
    explicit GradientPanel(QWidget *parent, QColor endColour = QColor(133, 133, 133));

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_end;
};

// The body panel `RzPanel1` that fills the dialog.
GradientPanel *AddBody(QDialog *dlg);
// Decoration `AdvShapeButton1` at (x, y) and the heading with its line.
void AddHeading(QWidget *body, int x, int y, const QString &title, const QString &line, int titlePx = 13,
                int linePx = 11);

} // namespace Looks
