#include "uimportjam.h"
#include "ulogin.h"
#include "umain.h"
#include "umodul.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmor"));

    Tfmodul modul;
    Tfmain mainWindow;
    // The identity window joins the start here once it is built.
    flogin = new Tflogin(&mainWindow);
    fimportjam = new Tfimportjam(&mainWindow);

    mainWindow.show();
    return app.exec();
}
