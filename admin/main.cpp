#include "uidentitas.h"
#include "uimportjam.h"
#include "ulogin.h"
#include "umain.h"
#include "umodul.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmor"));
    // Every window of the program, dialogs and message boxes too.
    QApplication::setWindowIcon(VelmorIcon());

    Tfmodul modul;
    Tfmain mainWindow;
    // The identity, login and import windows are made hidden at start.
    fidentitas = new Tfidentitas(&mainWindow);
    flogin = new Tflogin(&mainWindow);
    fimportjam = new Tfimportjam(&mainWindow);

    mainWindow.show();
    return app.exec();
}
