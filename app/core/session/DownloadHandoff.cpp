#include "DownloadHandoff.h"

#include "AppSettingKeys.h"
#include "CoverFetch.h"
#include "DownloadItem.h"
#include "DownloadList.h"
#include "ExtractorAnswer.h"
#include "FFEncoder.h"
#include "FreeFFVCLThread.h"
#include "KTDebugLog.h"
#include "KTSettings.h"
#include "KTTempNames.h"
#include "KTUtils.h"
#include "OptionsModel.h"
#include "PartialDownloads.h"
#include "SegmentPlan.h"
#include "SongRequest.h"
#include "SongTags.h"
#include "StartConversion.h"
#include "YoutubeFLVGet.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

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

TNameValueList UrlInfoToComment(const TUrlInfo& info)
{
    TNameValueList lines;
    const auto set = [&lines](const char* name, const QString& value) {
        lines.SetValue(QString::fromLatin1(name), value);
    };
    set("Action", QString::number(int(info.Action)));
    set("Id", info.Id);
    set("SC_Key", info.SC_Key);
    set("Title", info.Title);
    set("Long", QString::number(info.Long));
    set("SavePath", info.SavePath);
    set("Page", QString::number(info.Page));
    set("ConvertType", info.ConvertType);
    set("Popularity", info.Popularity);
    set("PId", QString::number(info.PId));
    set("TempPath", info.TempPath);
    set("Artist", info.Artist);
    set("Album", info.Album);
    set("Bitrate", QString::number(info.Bitrate));
    return lines;
}

TDownloadHandoff::TDownloadHandoff(IDownloadScheduler& scheduler, TCurrentInfo& currentInfo,
                                   TShowMessage showMessage, QObject* parent)
    : QObject(parent), FScheduler(scheduler), FCurrentInfo(currentInfo), FShowMessage(std::move(showMessage)),
      FConversions(new QObject(this))
{
    FMaxConversions = qMax(1, QThread::idealThreadCount());
}

TDownloadHandoff::~TDownloadHandoff()
{
    // The scheduler may be gone already: no tags, no events from here.
    ReleaseAll();
}

TUrlInfo TDownloadHandoff::Download(const TUrlInfo& aInfo, const TSongRequest& request)
{
    TUrlInfo info = aInfo;
    info.Title = request.Title;
    info.Artist = request.Artist;
    info.Album = request.Album;
    info.SavePath = FixFileName(request.SavePath);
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
    // A refused song's file may be another task's partial download.
    if (AddDownloadTask(info) < 0 && created)
        QFile::remove(info.TempPath);
    return info;
}

QString TDownloadHandoff::TaskAddress(const QString& aId) const
{
    return IsWebAddress(aId) ? aId : FCurrentInfo.MDInfo.Value(QStringLiteral("DownloadURL")) + aId;
}

int TDownloadHandoff::AddDownloadTask(const TUrlInfo& aInfo)
{
    const QString url = TaskAddress(aInfo.Id);
    int index = -1;
    const bool added = IsWebAddress(aInfo.Id) ? FScheduler.AppendExtractorTask(url, aInfo.TempPath)
                                              : FScheduler.AppendVideoTask(url, aInfo.TempPath);
    if (added) {
        index = FScheduler.TaskCount() - 1;
        FScheduler.SetTaskComment(index, UrlInfoToComment(aInfo));
    } else if (FShowMessage) {
        FShowMessage(QStringLiteral("MsgBox.TaskExists"));
    }
    FScheduler.Resume();
    return index;
}

QString TDownloadHandoff::FixFileName(const QString& aFilePath) const
{
    const QString folder = FolderPart(aFilePath);
    const QString name = FilePart(aFilePath);
    QString candidate = aFilePath;
    for (int n = 1; NameTaken(candidate) || IsSavePathInTasks(candidate); ++n)
        candidate = folder + SafeFileName(QLatin1Char('(') + QString::number(n) + QLatin1Char(')') + name);
    return candidate;
}

bool TDownloadHandoff::IsSavePathInTasks(const QString& aPath) const
{
    return GetIdxBySavePath(aPath) >= 0;
}

int TDownloadHandoff::GetIdxBySavePath(const QString& aPath) const
{
    const int count = FScheduler.TaskCount();
    for (int i = 0; i < count; ++i) {
        if (FScheduler.TaskComment(i).Value(QStringLiteral("SavePath")) == aPath)
            return i;
    }
    return -1;
}

QString TDownloadHandoff::GetTempFolder()
{
    TKTSettings* settings = GetSettings();
    QString path = settings->GetSettingString(AppKey::TemporaryDir);
    if (path.isEmpty())
        path = JoinPath(settings->UserDataPath(), QStringLiteral("Downloading"));
    QDir().mkpath(path);
    settings->SetSettingstring(AppKey::TemporaryDir, path);
    return IncludeBackslash(path);
}

void TDownloadHandoff::ClearTempFolder(const QSet<QString>& keep)
{
    // Only names this program gives its media files, and only those of this
    // process or of one that no longer runs: the folder may be a user's own,
    // and another running instance may be downloading into it.
    TempNames::RemoveOwnFiles(GetTempFolder(), {TempNames::KMedia});
    TempNames::RemoveKeptFiles(GetTempFolder(), {TempNames::KMedia}, keep);
}

int TDownloadHandoff::RemoveLeftovers(const QDateTime& start, const QStringList& targetFolders,
                                      const QSet<QString>& keep)
{
    TKTSettings* settings = GetSettings();
    QString temp = settings->GetSettingString(AppKey::TemporaryDir);
    if (temp.isEmpty())
        temp = JoinPath(settings->UserDataPath(), QStringLiteral("Downloading"));
    int removed = TempNames::RemoveOwnFiles(temp, {TempNames::KMedia}, start, keep);
    removed += TempNames::RemoveOwnFiles(settings->UserDataPath(), {TempNames::KSave}, start);
    QStringList folders = targetFolders;
    folders.append(settings->GetSettingString(AppKey::MusicSaveTo));
    folders.removeAll(QString());
    folders.removeDuplicates();
    for (const QString& folder : std::as_const(folders))
        removed += TempNames::RemoveOwnFiles(folder, {TempNames::KPart, TempNames::KRebuild}, start);
    if (removed > 0)
        KTDebugLog::Log(QStringLiteral("Removed %1 leftovers of an earlier run").arg(removed),
                        QStringLiteral("TaskList"));
    return removed;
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
    const TNameValueList lines = FScheduler.TaskComment(Index);
    TConversionJob job;
    job.Input = FileName;
    job.Target = lines.Value(QStringLiteral("SavePath"));
    job.ConvertType = lines.Value(QStringLiteral("ConvertType"));
    job.Length = StrToIntDefault(lines.Value(QStringLiteral("Long")), 0);
    job.Bitrate = StrToIntDefault(lines.Value(QStringLiteral("Bitrate")), 128);
    FPending.insert(job.Target);
    StartCover(job.Target, lines.Value(QStringLiteral("Id")), lines.Value(QStringLiteral("Thumbnail")));
    FWaiting.push_back(job);
    // Its own download has ended although the task does not say so yet.
    FFinishingTask = Index;
    StartWaitingConversions();
    FFinishingTask = -1;
    FScheduler.Resume();
}

void TDownloadHandoff::StartWaitingConversions()
{
    // More encoders than cores only slow each other down and add their memory.
    while (FRunning < FMaxConversions && !FWaiting.empty()) {
        const TConversionJob job = FWaiting.front();
        FWaiting.pop_front();
        // A conversion that runs alone may take every core for a long song;
        // the converter decides whether the song is long enough.
        TConversionLoad load;
        load.Cores = FMaxConversions;
        load.Running = FRunning;
        load.Waiting = int(FWaiting.size());
        load.OtherTasksActive = FOtherWork && FOtherWork(FFinishingTask);
        const int cores = CoresForConversion(load);
        TFFEncoder* encoder = nullptr;
        try {
            encoder = StartConversion(
                job.Input, job.Target, job.ConvertType,
                [this](TFFEncoder* sender, const TTerminateInfo& info) { EncoderTerminated(sender, info); },
                job.Length, job.Bitrate, FConversions, FShowMessage, cores,
                FLoudnessChosen ? FLoudness : LoudnessSetting());
        } catch (...) {
            // A failed start must not take the scheduler's event down with it.
            encoder = nullptr;
        }
        if (encoder) {
            FRunning += cores;
            FCores.insert(encoder, cores);
        } else {
            FPending.remove(job.Target);
            DropCover(job.Target);
            SetConversionFailure(job.Target, QStringLiteral("the conversion could not start"));
            emit ConversionFailed(job.Target);
        }
    }
}

void TDownloadHandoff::EncoderTerminated(TFFEncoder* Sender, const TTerminateInfo& ATerminateInfo)
{
    // The core is free as soon as the encoder's work is done; its release and
    // the tags need none.
    FRunning = qMax(0, FRunning - (FCores.contains(Sender) ? FCores.take(Sender) : 1));
    QMetaObject::invokeMethod(this, &TDownloadHandoff::StartWaitingConversions, Qt::QueuedConnection);
    if (ATerminateInfo.TaskIndex >= 0 && ATerminateInfo.Finished) {
        if (Sender)
            FConverted.insert(Sender->OutputOptions(ATerminateInfo.TaskIndex).FileName);
        auto* thread = new TFreeFFVCLThread(
            Sender, [this](const QString& fileName) { TagConvertedFile(fileName); }, ATerminateInfo.TaskIndex,
            FConversions);
        thread->start();
        return;
    }
    const QString target =
        Sender ? Sender->OutputOptions(qMax(0, ATerminateInfo.TaskIndex)).FileName : QString();
    FPending.remove(target);
    DropCover(target);
    // Nothing is tagged; the encoder has done its work and can go.
    if (Sender)
        Sender->deleteLater();
    SetConversionFailure(target, ATerminateInfo.ExceptionMsg);
    emit ConversionFailed(target);
}

void TDownloadHandoff::SetConversionFailure(const QString& target, const QString& reason)
{
    // Told where a download's reason is: the task's, for its row, the
    // notification and the tool's failure line.
    const int index = GetIdxBySavePath(target);
    if (index >= 0 && !reason.isEmpty())
        FScheduler.SetTaskFailReason(index, reason);
}

void TDownloadHandoff::TagConvertedFile(const QString& aFileName)
{
    TCoverFetch* cover = FCovers.value(aFileName);
    if (cover && cover->Busy() && !FNoCoverWait) {
        // Tagged once the thumbnail is in or has failed, or when it is late.
        FTagWhenCovered.insert(aFileName);
        QTimer::singleShot(FCoverGraceMs, cover, [this, aFileName] {
            if (!FTagWhenCovered.contains(aFileName))
                return;
            emit CoverMissing(aFileName, QStringLiteral("the thumbnail did not arrive in time"));
            DropCover(aFileName);
            TagConvertedFile(aFileName);
        });
        return;
    }
    FTagWhenCovered.remove(aFileName);
    const QByteArray picture = cover && cover->Done() ? cover->Cover() : QByteArray();
    if (cover && cover->Done() && picture.isEmpty())
        emit CoverMissing(aFileName, cover->FailReason());
    DropCover(aFileName);
    FPending.remove(aFileName);
    FConverted.remove(aFileName);
    const int index = GetIdxBySavePath(aFileName);
    if (index < 0)
        return;
    const TNameValueList lines = FScheduler.TaskComment(index);
    if (!WriteSongTags(aFileName, lines.Value(QStringLiteral("Title")), lines.Value(QStringLiteral("Artist")),
                       lines.Value(QStringLiteral("Album")), picture)) {
        // A song without its tags is not done: the user is told, not misled.
        FScheduler.SetTaskFailReason(index, QStringLiteral("could not write the tags"));
        emit TaggingFailed(aFileName);
        return;
    }
    emit SongTagged(aFileName);
}

void TDownloadHandoff::StartCover(const QString& target, const QString& videoId, const QString& thumbnail)
{
    DropCover(target);
    if (FCoverArtDisabled || !TCoverFetch::CoverArtEnabled())
        return;
    auto* fetch = new TCoverFetch(this);
    FCovers.insert(target, fetch);
    connect(fetch, &TCoverFetch::Finished, this, [this, target] { CoverArrived(target); });
    // The extractor's picture for a song it resolved; the site's otherwise.
    if (IsWebAddress(thumbnail))
        fetch->StartFrom(thumbnail, TCoverFetch::CoverSquare());
    else
        fetch->Start(videoId, TCoverFetch::CoverSquare());
}

void TDownloadHandoff::CoverArrived(const QString& target)
{
    if (FTagWhenCovered.contains(target))
        TagConvertedFile(target);
}

void TDownloadHandoff::DropCover(const QString& target)
{
    FTagWhenCovered.remove(target);
    // Later: the fetch may be the one whose event is being delivered.
    if (TCoverFetch* fetch = FCovers.take(target))
        fetch->deleteLater();
}

void TDownloadHandoff::mdDownloaderBeforeFlvGet(QObject* Sender)
{
    if (auto* resolver = qobject_cast<TYoutubeFLVGet*>(Sender))
        resolver->LoadFromSettings();
}

void TDownloadHandoff::StopConversions()
{
    FWaiting.clear();
    ReleaseAll();
    // A complete file is not left without the tags it was converted for,
    // nor kept waiting for its thumbnail.
    FNoCoverWait = true;
    QSet<QString> converted = std::exchange(FConverted, {});
    converted.unite(FTagWhenCovered);
    for (const QString& fileName : std::as_const(converted))
        TagConvertedFile(fileName);
    FNoCoverWait = false;
    for (auto it = FCovers.cbegin(); it != FCovers.cend(); ++it)
        it.value()->deleteLater();
    FCovers.clear();
    FTagWhenCovered.clear();
    FPending.clear();
}

void TDownloadHandoff::ReleaseAll()
{
    // Encoders cancel and remove their partial output when destroyed; release
    // threads cut their wait short and raise nothing.
    delete FConversions;
    FConversions = new QObject(this);
    FRunning = 0;
    FCores.clear();
}

bool IsLoadableTask(const QString& mediaFile, const TNameValueList& comment, const QString& tempFolder,
                    QString* why)
{
    const auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    const auto climbs = [](const QString& path) {
        const QStringList parts = path.split(QLatin1Char('/'));
        return parts.contains(QLatin1String("..")) || parts.contains(QLatin1String("."));
    };
    const QString folder = IncludeBackslash(QDir::cleanPath(tempFolder));
    if (tempFolder.isEmpty() || !mediaFile.startsWith(folder) || climbs(mediaFile) ||
        mediaFile.mid(folder.size()).contains(QLatin1Char('/')) || mediaFile.size() == folder.size())
        return refuse(QStringLiteral("media file outside the temporary folder: ") + mediaFile);
    const QString savePath = comment.Value(QStringLiteral("SavePath"));
    if (!savePath.startsWith(QLatin1Char('/')) || climbs(savePath) || savePath.contains(QChar(0)) ||
        !savePath.endsWith(kMp3) || savePath.size() <= kMp3.size() + 1)
        return refuse(QStringLiteral("target is not an absolute .mp3 path: ") + savePath);
    return true;
}

void GuardLoadedTasks(TDownloadList& list)
{
    list.AcceptLoadedTask = [folder = TDownloadHandoff::GetTempFolder()](const QString& mediaFile,
                                                                         const TNameValueList& comment) {
        QString why;
        if (IsLoadableTask(mediaFile, comment, folder, &why))
            return true;
        KTDebugLog::Log(QStringLiteral("Task dropped from the list file: ") + why,
                        QStringLiteral("TaskList"));
        return false;
    };
}

void FailFinishedWithoutMp3(TDownloadList& list)
{
    for (int i = 0; i < list.ItemCount(); ++i) {
        TDownloadItem* item = list.GetItem(i);
        const QString savePath = item->Comment().Value(QStringLiteral("SavePath"));
        if (item->DownloadState() != KFinished || savePath.isEmpty() || QFileInfo::exists(savePath))
            continue;
        item->LoadState(KFailed);
        item->SetFailReason(QStringLiteral("the MP3 is not there: it was never saved or has been moved"));
    }
}
