#include "usondrel.h"
#include "waveplayer.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The title of the taskbar button and of the error boxes.
    app.setApplicationName(QStringLiteral("Sondrel"));
    app.setWindowIcon(SondrelIcon());
    // The window hides into the notification icon; an error box closed
    // meanwhile must not end the program.
    app.setQuitOnLastWindowClosed(false);

    SinkOutput output;
    output.open();
    WavePlayer LMDWaveComp1(&output);

    Tfsondrel window(&LMDWaveComp1);
    fsondrel = &window;
    // The program ends with its window, also while an error box is open.
    QObject::connect(&window, &Tfsondrel::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    window.show();
    const int rc = app.exec();
    fsondrel = nullptr;
    return rc;
}
