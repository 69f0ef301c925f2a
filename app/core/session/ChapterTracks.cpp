#include "ChapterTracks.h"

#include "KTUtils.h"

#include <QFileInfo>

namespace ChapterTracks {

QString AlbumFolder(const QString& savePath, const std::function<bool(const QString&)>& inUse)
{
    QString base = savePath;
    if (base.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive))
        base.chop(4);
    const auto taken = [&inUse](const QString& path) {
        const QFileInfo info(path);
        return info.exists() || info.isSymLink() || (inUse && inUse(path));
    };
    QString folder = base;
    for (int n = 1; taken(folder); ++n)
        folder = base + QStringLiteral(" (%1)").arg(n);
    return folder;
}

QStringList TrackFileNames(const TChapterList& chapters)
{
    const int width = qMax(2, int(QString::number(chapters.size()).size()));
    QStringList names;
    for (qsizetype i = 0; i < chapters.size(); ++i)
        names << SafeFileName(
            QStringLiteral("%1 - %2.mp3").arg(i + 1, width, 10, QLatin1Char('0')).arg(chapters[i].Title));
    return names;
}

QString PlaylistFile(const QString& albumFolder)
{
    return albumFolder + QLatin1Char('/') +
           SafeFileName(QFileInfo(albumFolder).fileName() + QLatin1String(".m3u8"));
}

} // namespace ChapterTracks
