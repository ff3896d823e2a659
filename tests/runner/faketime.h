#pragma once
// A wall clock that one program alone runs on, set while it runs: the
// program is started with libfaketime preloaded, its offset from the true
// clock read from a file on every call (no cache), so that writing the file
// sets the clock at once, as the time service steps a machine's clock. Its
// steady (monotonic) clock stays the true one, as a stepped machine's does;
// everything else, a recording of its sound included, keeps the true wall
// clock to be measured against.
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QString>
#include <cstdlib>

// The multi-threaded libfaketime, or empty when it is not installed.
inline QString FakeTimeLibrary()
{
    for (const char *path : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1",
                             "/usr/lib/aarch64-linux-gnu/faketime/libfaketimeMT.so.1",
                             "/usr/lib/faketime/libfaketimeMT.so.1"})
        if (QFileInfo::exists(QLatin1String(path)))
            return QLatin1String(path);
    return {};
}

// Sets the clock of the programs reading `file` `seconds` off the true one.
// Written whole at once: a program never reads half a setting.
inline bool SetFakeOffset(const QString &file, int seconds)
{
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QStringLiteral("%1%2\n").arg(seconds < 0 ? "-" : "+").arg(std::abs(seconds)).toUtf8());
    return f.commit();
}

// What to add to a program's environment for it to run on the clock that
// `offsetFile` sets.
inline QProcessEnvironment FakeTimeEnvironment(const QString &library, const QString &offsetFile)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("LD_PRELOAD"), library);
    env.insert(QStringLiteral("FAKETIME_TIMESTAMP_FILE"), offsetFile);
    env.insert(QStringLiteral("FAKETIME_NO_CACHE"), QStringLiteral("1"));
    env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    return env;
}
