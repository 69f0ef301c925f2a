#include "DownloadHandoff.h"

#include "ChapterTracks.h"
#include "MediaChapters.h"

#include "ExtractorAnswer.h"
#include "KTTempNames.h"
#include "KTUtils.h"
#include "SongRecord.h"
#include "SongRequest.h"
#include "TempFolder.h"
#include "YoutubeFLVGet.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <utility>

namespace {

const QString kMp3 = QStringLiteral(".mp3");

bool NameTaken(const QString& path)
{
    const QFileInfo info(path);
    // A dangling link still holds the name: writing through it would land elsewhere.
    return info.exists() || info.isSymLink();
}

QString FolderPart(const QString& path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString FilePart(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

TDownloadHandoff::TDownloadHandoff(IDownloadScheduler& scheduler, TCurrentInfo& currentInfo,
                                   TShowMessage showMessage, QObject* parent)
    : QObject(parent), FScheduler(scheduler), FCurrentInfo(currentInfo), FShowMessage(std::move(showMessage)),
      FTagging(scheduler, [this](const QString& fileName) { FPending.remove(fileName); }),
      FQueue(FShowMessage)
{
    connect(&FQueue, &TConversionQueue::Converted, &FTagging, &TSongTagging::Tag);
    connect(&FQueue, &TConversionQueue::Failed, this, [this](const QString& workFile, const QString& reason) {
        ConversionEnded(FTagging.TargetOf(workFile), reason);
    });
    connect(&FTagging, &TSongTagging::SongTagged, this, &TDownloadHandoff::SongTagged);
    connect(&FTagging, &TSongTagging::TaggingFailed, this, &TDownloadHandoff::TaggingFailed);
    connect(&FTagging, &TSongTagging::CoverMissing, this, &TDownloadHandoff::CoverMissing);
}

// The queue goes first (it is declared last): no tags, no events from here,
// as the scheduler may be gone already.
TDownloadHandoff::~TDownloadHandoff() = default;

TUrlInfo TDownloadHandoff::Download(const TUrlInfo& aInfo, const TSongRequest& request)
{
    TUrlInfo info = aInfo;
    info.Title = request.Title;
    info.Artist = request.Artist;
    info.Album = request.Album;
    info.Year = request.Year;
    info.Track = request.Track;
    info.TrackCount = request.TrackCount;
    info.SavePath = FixFileName(request.SavePath);
    // Known chapters name the album's folder and its first track now; those
    // found only in the download name them when it has ended.
    if (request.SplitChapters && !request.Chapters.isEmpty())
        info.SavePath = AlbumFolderOf(request.SavePath) + QLatin1Char('/') +
                        ChapterTracks::TrackFileNames(request.Chapters).first();
    info.ConvertType = kMp3;
    // Created here: two tasks (or two running programs) with songs of one
    // name never write into the same media file. A file kept for the same
    // song and target by an interrupted run is taken up again.
    bool created = false;
    info.TempPath = PrepareMediaFile(GetTempFolder(), SafeFileName(FilePart(info.SavePath)), info.Id,
                                     info.SavePath, &created);
    if (request.Bitrate >= 0)
        info.Bitrate = request.Bitrate;
    if (info.TempPath.isEmpty()) {
        // The folder at fault is the one for downloads in progress (the data
        // folder's, unless set), not the save folder the dialog just accepted.
        if (FShowMessageArgs)
            FShowMessageArgs(QStringLiteral("MsgBox.TempDirNotWritable"),
                             {QDir::toNativeSeparators(GetTempFolder())});
        else if (FShowMessage)
            FShowMessage(QStringLiteral("MsgBox.DirNotExists"));
        return info;
    }
    const bool added = FScheduler.AppendTask(TaskAddress(info.Id), info.TempPath,
                                             IsWebAddress(info.Id) ? KExtractor : KYouTube);
    if (added) {
        TSongRecord record = TSongRecord::FromUrlInfo(info);
        record.LengthLimit = qMax(0, request.LengthLimit);
        record.SplitChapters = request.SplitChapters;
        record.Chapters = request.SplitChapters ? request.Chapters : TChapterList();
        FScheduler.SetTaskComment(FScheduler.TaskCount() - 1, record.ToComment());
        if (!request.Cover.isEmpty())
            FTagging.GiveCover(info.SavePath, request.Cover);
    } else {
        if (FShowMessage)
            FShowMessage(QStringLiteral("MsgBox.TaskExists"));
        // A refused song's file may be another task's partial download.
        if (created)
            QFile::remove(info.TempPath);
    }
    FScheduler.Resume();
    return info;
}

QString TDownloadHandoff::TaskAddress(const QString& aId) const
{
    return IsWebAddress(aId) ? aId : FCurrentInfo.MDInfo.Value(QStringLiteral("DownloadURL")) + aId;
}

QString TDownloadHandoff::FixFileName(const QString& aFilePath) const
{
    const QString folder = FolderPart(aFilePath);
    const QString name = FilePart(aFilePath);
    QString candidate = aFilePath;
    for (int n = 1; NameTaken(candidate) || FScheduler.SaveNameHeld(candidate); ++n)
        candidate = folder + SafeFileName(QLatin1Char('(') + QString::number(n) + QLatin1Char(')') + name);
    return candidate;
}

void TDownloadHandoff::mdDownloaderFinishedEvent(int Index, const QString& FileName,
                                                 const QString& ResultString, quint32 ResultLength)
{
    Q_UNUSED(ResultString);
    if (ResultLength == 0) {
        FScheduler.Resume();
        return;
    }
    // The task's lines are read now: by the time a core is free the row may
    // have moved or gone.
    const TSongRecord record = TSongRecord::FromComment(FScheduler.TaskComment(Index));
    if (record.SplitChapters)
        return ConvertTracks(Index, FileName, record);
    const TUrlInfo& song = record.Song;
    TConversionJob job;
    job.Input = FileName;
    // Converted and tagged under a temporary name of the program's own in
    // the target's folder, renamed last: a run cut short anywhere leaves
    // either no file at the song's name or the whole song, and its
    // temporary is one the next start's clean-up knows. Where none can be
    // made, the conversion says why.
    const QString workFile =
        TempNames::CreateExclusive(FolderPart(song.SavePath), FilePart(song.SavePath), TempNames::KPart);
    FTagging.SetWorkFile(song.SavePath, workFile);
    job.Target = workFile.isEmpty() ? song.SavePath : workFile;
    job.ConvertType = song.ConvertType;
    // Never the listed length: a listing rounded down, or simply wrong, would
    // cut the song short and still count as saved.
    job.Length = record.LengthLimit;
    job.Bitrate = song.Bitrate;
    FPending.insert(song.SavePath);
    FTagging.SetTask(song.SavePath, FScheduler.TaskId(Index));
    FTagging.StartCover(song.SavePath, song.Id, record.Thumbnail);
    FQueue.Add(job, Index);
    FScheduler.Resume();
}

QString TDownloadHandoff::AlbumFolderOf(const QString& savePath) const
{
    return ChapterTracks::AlbumFolder(savePath, [this](const QString& folder) {
        const QString inside = folder + QLatin1Char('/');
        for (int i = 0; i < FScheduler.TaskCount(); ++i)
            if (TSongRecord::FromComment(FScheduler.TaskComment(i)).Song.SavePath.startsWith(inside))
                return true;
        return false;
    });
}

void TDownloadHandoff::ConvertTracks(int index, const QString& mediaFile, const TSongRecord& record)
{
    TChapterList chapters = record.Chapters;
    if (chapters.isEmpty())
        chapters = record.SourceChapters;
    if (chapters.isEmpty())
        chapters = ReadMediaChapters(mediaFile);
    QString savePath = record.Song.SavePath;
    TNameValueList lines = FScheduler.TaskComment(index);
    if (chapters.isEmpty()) {
        // Nothing to cut: the song is saved whole, as it was named.
        lines.SetValue(SongKey::SplitChapters, QString());
        FScheduler.SetTaskComment(index, lines);
        return mdDownloaderFinishedEvent(index, mediaFile, QString(), 1);
    }
    const QStringList names = ChapterTracks::TrackFileNames(chapters);
    if (record.Chapters.isEmpty()) {
        // Found in the download: the song's name becomes the album's folder.
        savePath = AlbumFolderOf(savePath) + QLatin1Char('/') + names.first();
        lines.SetValue(SongKey::SavePath, savePath);
        lines.SetValue(SongKey::Chapters, Chapters::ToText(chapters));
        FScheduler.SetTaskComment(index, lines);
    }
    const QString folder = FolderPart(savePath);
    QDir().mkpath(folder);
    QList<TAlbumTrack> tracks;
    TConversionJob job;
    job.Input = mediaFile;
    job.ConvertType = record.Song.ConvertType;
    job.Bitrate = record.Song.Bitrate;
    const std::vector<int64_t> cuts = ChapterCuts(chapters, KTrackRate);
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        TAlbumTrack track;
        track.Target = i == 0 ? savePath : FixFileName(folder + names[i]);
        track.WorkFile = TempNames::CreateExclusive(folder, FilePart(track.Target), TempNames::KPart);
        track.Title = chapters[i].Title;
        track.Seconds = chapters[i].End > chapters[i].Start ? chapters[i].End - chapters[i].Start : 0;
        if (track.WorkFile.isEmpty())
            track.WorkFile = track.Target;
        job.Tracks.push_back({track.WorkFile, cuts[size_t(i)]});
        tracks.append(track);
    }
    job.Target = tracks.first().WorkFile;
    QStringList trackNames;
    for (const TAlbumTrack& track : std::as_const(tracks))
        trackNames << FilePart(track.Target);
    lines = FScheduler.TaskComment(index);
    lines.SetValue(SongKey::Tracks,
                   QString::fromUtf8(
                       QJsonDocument(QJsonArray::fromStringList(trackNames)).toJson(QJsonDocument::Compact)));
    FScheduler.SetTaskComment(index, lines);
    FTagging.SetWorkFile(savePath, tracks.first().WorkFile == savePath ? QString() : tracks.first().WorkFile);
    FTagging.SetAlbum(savePath, tracks, ChapterTracks::PlaylistFile(folder.chopped(1)));
    FPending.insert(savePath);
    FTagging.SetTask(savePath, FScheduler.TaskId(index));
    FTagging.StartCover(savePath, record.Song.Id, record.Thumbnail);
    FQueue.Add(job, index);
    FScheduler.Resume();
}

void TDownloadHandoff::SetConversionFailure(TTaskId task, const QString& reason)
{
    // Told where a download's reason is: the task's, for its row, the
    // notification and the tool's failure line.
    const int index = FScheduler.TaskRow(task);
    if (index >= 0 && !reason.isEmpty())
        FScheduler.SetTaskFailReason(index, reason);
}

void TDownloadHandoff::TagConvertedFile(int index, const QString& aFileName)
{
    FTagging.SetTask(FTagging.TargetOf(aFileName), FScheduler.TaskId(index));
    FTagging.Tag(aFileName);
}

void TDownloadHandoff::ConversionEnded(const QString& target, const QString& reason)
{
    FPending.remove(target);
    FTagging.DropCover(target);
    FTagging.DropWorkFile(target);
    const TTaskId task = FTagging.TakeTask(target);
    SetConversionFailure(task, reason);
    emit ConversionFailed(target, task);
}

void TDownloadHandoff::mdDownloaderBeforeFlvGet(QObject* Sender)
{
    if (auto* resolver = qobject_cast<TYoutubeFLVGet*>(Sender))
        resolver->LoadFromSettings();
}

void TDownloadHandoff::StopConversions()
{
    FTagging.TagNow(FQueue.Stop());
    // Conversions cancelled or never started leave no temporary behind.
    FTagging.DropWorkFiles();
    FPending.clear();
}
