#pragma once
#include "querymodel.h"
#include "ringloop.h"

#include <QSystemTrayIcon>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TimeEntryEdit;

// The bell runner's one window: the clock, the next ring and the category,
// today's list beside them in the wide window, and the time shift's offset
// below the visible area, reachable from the keyboard.
class Tfsondrel : public QWidget
{
    Q_OBJECT
public:
    explicit Tfsondrel(WavePlayer *player, RingLoop::Clock clock = {}, QWidget *parent = nullptr);
    ~Tfsondrel() override;

    // The window's two outer widths, small and wide, are designed around a
    // frame of 8 pixels a side; the client areas are those widths less the
    // frame, so the wide one is exactly the body with the grid (719).
    static constexpr int kSmallWidth = 217;
    static constexpr int kWideWidth = 735;
    static constexpr int kFrameWidth = 16;
    static constexpr int kSmallClient = kSmallWidth - kFrameWidth;
    static constexpr int kWideClient = kWideWidth - kFrameWidth;
    static constexpr int kHeight = 263;

    RingLoop loop;

    QWidget *RzPanel1;
    QWidget *RzPanel2;
    QLabel *RzLabel1;
    QLabel *RzLabel2;
    QLabel *RzLabel3;
    QLabel *RzLabel4;
    QLineEdit *RzEdit1;
    QLineEdit *RzEdit2;
    QLineEdit *RzEdit3;
    QLineEdit *RzEdit4;
    QLineEdit *RzEdit5;
    QPushButton *RzBitBtn1;   // "Keluar"
    QPushButton *RzBitBtn2;   // "Minimize"
    QPushButton *RzBitBtn3;   // ">>" / "<<"
    QPushButton *RzBitBtn4;   // "Ok"
    TimeEntryEdit *cxTimeEdit1;
    QWidget *cxGrid1;
    QTableView *cxGrid1DBTableView1;
    QueryModel *DataSource2;
    QSystemTrayIcon *RzTrayIcon1;

    // Whether minimising hides the window into the notification icon: true
    // when a tray host took the icon at creation; without one the runner
    // keeps its taskbar button.
    void useTray(bool present) { m_tray = present; }

public slots:
    void FormShow();
    void FormDeactivate();
    void RzBitBtn1Click();
    void RzBitBtn2Click();
    void RzBitBtn3Click();
    void RzBitBtn4Click();
    void RzTrayIcon1DblClick();

signals:
    // The window was closed: the program ends.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void showBoxes();
    void setWidth(int width);

    bool m_started = false;
    bool m_tray = false;
};

// The one window of the program (set by the program's entry).
extern Tfsondrel *fsondrel;

// The program's icon, also shown in the notification area.
QIcon SondrelIcon();
