#pragma once
#include <QString>

// The folder of the running program (the program folder).
QString ProgramDir();

// A path below a folder, matched part by part without regard to case, as the
// old system's file names were ("dbfile/DBVelmor2010.mdb" finds
// "DBFile/DBVelmor2010.mdb"). Parts that do not exist are kept as written.
QString ResolveNoCase(const QString &baseDir, const QString &relative);
