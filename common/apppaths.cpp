/*
 * Keeps the program folder, which can be overridden, and resolves relative paths below a folder
 * one part at a time, matching each part's case against what is on disk.
 */
#include "apppaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
// Empty means unset, so ProgramDir falls back to the executable's folder; setting an empty string
// restores that.
QString g_programDir;
}

QString ProgramDir()
{
    return g_programDir.isEmpty() ? QCoreApplication::applicationDirPath() : g_programDir;
}

void SetProgramDir(const QString &dir)
{
    g_programDir = dir;
}

QString ResolveNoCase(const QString &baseDir, const QString &relative)
{
    QString current = baseDir;
    bool found = true;
    // Both slash kinds separate parts and empty parts are dropped, so "a//b\c" gives a, b, c.
    const QStringList parts = relative.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        QString name = part;
        if (found) {
            if (!QFileInfo::exists(current + QLatin1Char('/') + part)) {
                // Once a part matches nothing, later parts are appended as written without listing
                // folders.
                found = false;
                const QStringList entries = QDir(current).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
                for (const QString &e : entries) {
                    // The first case-insensitive match in listing order wins.
                    if (e.compare(part, Qt::CaseInsensitive) == 0) {
                        name = e;
                        found = true;
                        break;
                    }
                }
            }
        }
        current += QLatin1Char('/') + name;
    }
    return current;
}
