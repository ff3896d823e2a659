#pragma once
#include <QFont>
#include <QString>

// A font of the forms, by the family the layout was measured with and a size
// in pixels. Verdana, Tahoma and MS Sans Serif are seldom installed on Linux:
// each falls back to DejaVu Sans, which is close enough in width that the
// fixed layouts keep fitting.
QFont PixelFont(const QString &family, int px, bool bold = false, bool italic = false);
