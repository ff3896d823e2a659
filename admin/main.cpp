#include "uidentitas.h"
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
    // The identity and import windows join the start here once they are built.
    fidentitas = new Tfidentitas(&mainWindow);
    flogin = new Tflogin(&mainWindow);

    mainWindow.show();
    return app.exec();
}
