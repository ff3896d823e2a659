// Writes the two programs' icons as PNG files for the desktop's menus, from
// the same drawing the programs use for their windows.
#include "umain.h"
#include "usondrel.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmor-icons FOLDER\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral(".")))
        return 1;
    const bool ok = VelmorIcon().pixmap(128, 128).save(dir.filePath(QStringLiteral("velmor.png")))
                    && SondrelIcon().pixmap(64, 64).save(dir.filePath(QStringLiteral("sondrel.png")));
    return ok ? 0 : 1;
}
