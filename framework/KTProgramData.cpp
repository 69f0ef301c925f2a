#include "KTProgramData.h"

#include "KTUtils.h"

#include <QDir>
#include <QFileInfo>

QString FindProgramDataDir(const QString& exeDir)
{
    const QString beside = IncludeBackslash(exeDir);
    const QString marker = QStringLiteral("const.dat");
    if (QFileInfo(beside + marker).isFile())
        return beside;
    // Relative to the executable's real folder, so that a link to it from
    // another bin folder still finds the prefix it was installed under.
    const QString installed = IncludeBackslash(QDir::cleanPath(beside + QLatin1String("../share/tunewell")));
    if (QFileInfo(installed + marker).isFile())
        return IncludeBackslash(GetLongPath(installed));
    return beside;
}

QString GetProgramDataDir()
{
    return FindProgramDataDir(GetExeDir());
}
