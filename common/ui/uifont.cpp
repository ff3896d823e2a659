/*
 * Builds a font of a given pixel size, falling back to DejaVu Sans when the family is missing.
 */
#include "uifont.h"

#include <QStringList>

QFont PixelFont(const QString &family, int px, bool bold, bool italic)
{
    QFont f;
    f.setFamilies({family, QStringLiteral("DejaVu Sans")});
    f.setPixelSize(px);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}
