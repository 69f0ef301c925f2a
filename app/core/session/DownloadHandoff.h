// TDownloadHandoff: hands a song to the download engine and carries a
// finished download on through conversion and tagging. It has no window:
// the main window delegates to it, and the command-line tool uses it as is.
#pragma once

#include "DownloadScheduler.h"
#include "FFOptions.h"
#include "uMDDef.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <deque>
#include <functional>

class TCoverFetch;
class TDownloadList;
class TFFEncoder;
struct TSongRequest;

// How the hand-off asks for a message whose text has "{1}", "{2}"... to fill in.
using TShowMessageArgs = std::function<void(const QString& key, const QStringList& args)>;

class TDownloadHandoff : public QObject
{
    Q_OBJECT
public:
    TDownloadHandoff(IDownloadScheduler& scheduler, TCurrentInfo& currentInfo, TShowMessage showMessage,
                     QObject* parent = nullptr);
    ~TDownloadHandoff() override;

    // The song as the request describes it: tag texts, a target that is
    // unique on disk and among the tasks, its temporary file, the bit rate.
    TUrlInfo Download(const TUrlInfo& aInfo, const TSongRequest& request);
    // Where messages naming a file or folder go; without it they are left unsaid.
    void SetShowMessageArgs(TShowMessageArgs show) { FShowMessageArgs = std::move(show); }

    // Appends the task and writes its comment lines; refused tasks are told
    // to the user. The scheduler is resumed either way. The new task's
    // index, or -1 when it was refused.
    int AddDownloadTask(const TUrlInfo& aInfo);
    // The first address of a song's task: the site's task address with the
    // identifier, or the identifier itself when it is a page address for
    // the external extractor.
    QString TaskAddress(const QString& aId) const;

    QString FixFileName(const QString& aFilePath) const;
    bool IsSavePathInTasks(const QString& aPath) const;
    // The first task whose "SavePath" is aPath exactly, or -1.
    int GetIdxBySavePath(const QString& aPath) const;

    // "TemporaryDir", or "Downloading" in the user data folder; created and
    // written back on every call. Ends with "/".
    static QString GetTempFolder();
    // Removes what the program puts into the temporary folder (media files
    // and their temporaries), leaving anything else a configured folder holds
    // and the kept media files named in keep (partial downloads to continue).
    static void ClearTempFolder(const QSet<QString>& keep = {});
    // What a run killed before its exit left behind: its media files in the
    // temporary folder, its settings and task list replacements in the user
    // data folder, its converter outputs and tag rebuilds in targetFolders
    // (and the "MusicSaveTo" folder). Only files of the program's own naming,
    // last written before start, whose process no longer runs. Changes no
    // setting. The number removed.
    // Media files named in keep (a loaded task continues them) stay.
    static int RemoveLeftovers(const QDateTime& start, const QStringList& targetFolders = {},
                               const QSet<QString>& keep = {});

    // The scheduler's finished event: converts a downloaded file into its target.
    void mdDownloaderFinishedEvent(int Index, const QString& FileName, const QString& ResultString,
                                   quint32 ResultLength);
    void EncoderTerminated(TFFEncoder* Sender, const TTerminateInfo& ATerminateInfo);
    // Writes the tags of the task that owns the converted file.
    void TagConvertedFile(const QString& aFileName);

    // The scheduler's event before a task's stream address is resolved: the
    // resolver takes the current addresses, patterns and method.
    static void mdDownloaderBeforeFlvGet(QObject* Sender);

    // At most this many conversions run at once (the machine's cores by
    // default); the others wait in the order their downloads ended. A
    // conversion that starts alone, with no other task under way (see
    // SetOtherWork), may encode a long song on all of them.
    int MaxConversions() const { return FMaxConversions; }
    void SetMaxConversions(int value) { FMaxConversions = qMax(1, value); }
    // Cores the running conversions take.
    int RunningConversions() const { return FRunning; }
    int WaitingConversions() const { return int(FWaiting.size()); }
    // Whether any task other than exceptTask is resolving, downloading or
    // ready to start: its end would want a core, so a conversion starting
    // then takes one core only. Unset, no other work is assumed.
    using TOtherWork = std::function<bool(int exceptTask)>;
    void SetOtherWork(TOtherWork otherWork) { FOtherWork = std::move(otherWork); }

    // Conversions started or waiting, and not yet tagged or failed.
    int PendingConversions() const { return int(FPending.size()); }
    bool IsConverting(const QString& savePath) const { return FPending.contains(savePath); }
    // Cancels running conversions (their partial output is removed); files
    // already converted and waiting for their release are tagged at once.
    void StopConversions();

    // Covers: while a song converts, its video's thumbnail is fetched (when
    // "Settings.CoverArt" is on) and tagged as its front cover; a song whose
    // thumbnail is missing or broken is tagged without one. Disabled here,
    // no thumbnail is fetched whatever the setting says.
    void SetCoverArtDisabled(bool value) { FCoverArtDisabled = value; }
    // What conversions do about loudness from now on, whatever the setting
    // "Settings.Loudness" says (the tool's --loudness).
    void SetLoudness(TLoudnessMode mode)
    {
        FLoudness = mode;
        FLoudnessChosen = true;
    }
    // Converted, its tags waiting for the thumbnail (StopConversions writes
    // them at once, without a cover).
    bool IsWaitingForCover(const QString& savePath) const { return FTagWhenCovered.contains(savePath); }
    // How long a converted song waits for a thumbnail still on its way before
    // it is tagged without one; a slow picture server must not hold a song back.
    void SetCoverGraceMs(int value) { FCoverGraceMs = value; }

signals:
    // A conversion could not start or did not finish.
    // The task's FailReason says why, as the converter put it.
    void ConversionFailed(const QString& savePath);
    // The converted file of a task got its tags.
    void SongTagged(const QString& savePath);
    // The song's tags go without a cover: why (no thumbnail, not a picture).
    void CoverMissing(const QString& savePath, const QString& why);
    // The converted file exists but its tags could not be written; the task's
    // FailReason says so.
    void TaggingFailed(const QString& savePath);

private:
    void SetConversionFailure(const QString& target, const QString& reason);
    IDownloadScheduler& FScheduler;
    TCurrentInfo& FCurrentInfo;
    TShowMessage FShowMessage;
    TShowMessageArgs FShowMessageArgs;
    void ReleaseAll();

    struct TConversionJob
    {
        QString Input;
        QString Target;
        QString ConvertType;
        int Length = 0;
        int Bitrate = 128;
    };
    void StartWaitingConversions();
    void StartCover(const QString& target, const QString& videoId, const QString& thumbnail);
    void CoverArrived(const QString& target);
    void DropCover(const QString& target);

    std::deque<TConversionJob> FWaiting;
    int FRunning = 0;
    QHash<QObject*, int> FCores; // running encoders and the cores each was given
    int FMaxConversions = 1;
    TOtherWork FOtherWork;
    int FFinishingTask = -1; // the task whose finished event is being handled
    QSet<QString> FPending;
    QSet<QString> FConverted;             // converted, waiting for the release thread
    QObject* FConversions = nullptr;      // parent of encoders and release threads
    QHash<QString, TCoverFetch*> FCovers; // by target, until the target is tagged
    QSet<QString> FTagWhenCovered;        // converted, waiting for their thumbnail
    bool FCoverArtDisabled = false;
    TLoudnessMode FLoudness = TLoudnessMode::Tag;
    bool FLoudnessChosen = false;
    bool FNoCoverWait = false;
    int FCoverGraceMs = 10000;
};

// The task comment lines of a song: one line per field, integers in decimal.
TNameValueList UrlInfoToComment(const TUrlInfo& info);

// Whether a task read from the task list file may be loaded: its media file
// must lie directly in the temporary folder and its "SavePath" must be an
// absolute ".mp3" path, so that a planted list cannot make a task write
// anywhere else. why receives the reason of a refusal.
bool IsLoadableTask(const QString& mediaFile, const TNameValueList& comment, const QString& tempFolder,
                    QString* why = nullptr);
// Makes the list apply IsLoadableTask to every task it loads, logging each
// dropped one in the debug log.
void GuardLoadedTasks(TDownloadList& list);
// A loaded task is "finished" once its download ended; its MP3 may never have
// been made (the program was killed while converting, the list being written
// as it changes) or may be gone since. Such tasks are shown failed, with the
// reason, so that the list offers "Download again" instead of a song that is not there.
void FailFinishedWithoutMp3(TDownloadList& list);
