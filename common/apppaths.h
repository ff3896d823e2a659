#pragma once
#include <QString>

// The folder of the running program (the program folder). Tests point it
// at a folder of their own with SetProgramDir.
QString ProgramDir();
void SetProgramDir(const QString &dir);

// A path below a folder, matched part by part without regard to case, since
// the programs name their files in several spellings ("dbfile/DBVelmor2010.mdb" finds
// "DBFile/DBVelmor2010.mdb"). Parts that do not exist are kept as written.
QString ResolveNoCase(const QString &baseDir, const QString &relative);
