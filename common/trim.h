#pragma once
#include <QString>

// Removes leading and trailing blanks and control characters (every
// character up to U+0020); other whitespace, such as a no-break space, is
// kept. A typed name or password that is empty after it counts as not given:
// the login refuses it, so nothing may store one.
QString Trim(const QString &s);
