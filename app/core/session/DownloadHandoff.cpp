#include "DownloadHandoff.h"

#include "AppSettingKeys.h"
#include "CoverFetch.h"
#include "FFEncoder.h"
#include "FreeFFVCLThread.h"
#include "KTUtils.h"
#include "SegmentPlan.h"
#include "SongRecord.h"
#include "SongRequest.h"
#include "SongTags.h"
#include "StartConversion.h"
#include "TempFolder.h"
#include "YoutubeFLVGet.h"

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
        if (FShowMessage)
            FShowMessage(QStringLiteral("MsgBox.DirNotExists"));
        return info;
    }
    // A refused song's file may be another task's partial download.
    if (AddDownloadTask(info) < 0) {
        if (created)
            QFile::remove(info.TempPath);
    } else if (!request.Cover.isEmpty()) {
        FGivenCovers.insert(info.SavePath, request.Cover);
    }
    return info;
}

int TDownloadHandoff::AddDownloadTask(const TUrlInfo& aInfo)
{
    const QString url = FCurrentInfo.MDInfo.Value(QStringLiteral("DownloadURL")) + aInfo.Id;
    int index = -1;
    if (FScheduler.AppendVideoTask(url, aInfo.TempPath)) {
        index = FScheduler.TaskCount() - 1;
        FScheduler.SetTaskComment(index, TSongRecord::FromUrlInfo(aInfo).ToComment());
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
    return FScheduler.TaskBySavePath(aPath);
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
    const TUrlInfo song = TSongRecord::FromComment(FScheduler.TaskComment(Index)).Song;
    TConversionJob job;
    job.Input = FileName;
    job.Target = song.SavePath;
    job.ConvertType = song.ConvertType;
    job.Length = song.Long;
    job.Bitrate = song.Bitrate;
    FPending.insert(job.Target);
    StartCover(job.Target, song.Id);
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
                job.Length, job.Bitrate, FConversions, FShowMessage, cores);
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
    emit ConversionFailed(target);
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
    QByteArray picture = cover && cover->Done() ? cover->Cover() : QByteArray();
    if (cover && cover->Done() && picture.isEmpty())
        emit CoverMissing(aFileName, cover->FailReason());
    if (!cover)
        picture = FGivenCovers.value(aFileName);
    DropCover(aFileName);
    FPending.remove(aFileName);
    FConverted.remove(aFileName);
    const int index = GetIdxBySavePath(aFileName);
    if (index < 0)
        return;
    const TUrlInfo song = TSongRecord::FromComment(FScheduler.TaskComment(index)).Song;
    if (!WriteSongTags(aFileName, song.Title, song.Artist, song.Album, picture)) {
        // A song without its tags is not done: the user is told, not misled.
        FScheduler.SetTaskFailReason(index, QStringLiteral("could not write the tags"));
        emit TaggingFailed(aFileName);
        return;
    }
    emit SongTagged(aFileName);
}

void TDownloadHandoff::StartCover(const QString& target, const QString& videoId)
{
    const QByteArray given = FGivenCovers.value(target);
    DropCover(target);
    if (FCoverArtDisabled || !TCoverFetch::CoverArtEnabled())
        return;
    // The dialog's picture: the thumbnail is not fetched a second time.
    if (!given.isEmpty()) {
        FGivenCovers.insert(target, given);
        return;
    }
    auto* fetch = new TCoverFetch(this);
    FCovers.insert(target, fetch);
    connect(fetch, &TCoverFetch::Finished, this, [this, target] { CoverArrived(target); });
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
    FGivenCovers.remove(target);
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
