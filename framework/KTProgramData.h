// Where the program's shipped data (const.dat, res/, lang/, skins/) lives: in
// the build tree beside the executable, in an installation under a prefix in
// "share/tunewell/".
#pragma once

#include <QString>

// exeDir itself when "const.dat" is there, else "../share/tunewell/" relative to
// it when "const.dat" is there, else exeDir. The answer ends with "/".
QString FindProgramDataDir(const QString& exeDir);
// FindProgramDataDir of the running executable's folder.
QString GetProgramDataDir();
