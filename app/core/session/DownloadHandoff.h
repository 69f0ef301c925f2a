// TDownloadHandoff: names a song and hands it to the download engine, then
// carries a finished download on to the conversion queue and the tagging.
// It has no window: the session owns it for both front ends.
#pragma once

#include "ConversionQueue.h"
#include "DownloadScheduler.h"
#include "SongTagging.h"
#include "uMDDef.h"

#include <QObject>
#include <QSet>
#include <QStringList>

struct TSongRecord;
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
    // unique on disk and among the tasks, its temporary file, the bit rate;
    // appended to the scheduler with its comment lines (a refused task is
    // told to the user), which is resumed either way.
    TUrlInfo Download(const TUrlInfo& aInfo, const TSongRequest& request);
    // Where messages naming a file or folder go; without it they are left unsaid.
    void SetShowMessageArgs(TShowMessageArgs show) { FShowMessageArgs = std::move(show); }

    // The first address of a song's task: the site's task address with the
    // identifier, or the identifier itself when it is a page address for
    // the external extractor.
    QString TaskAddress(const QString& aId) const;

    // aFilePath, or "(n)" before its name, free on disk and among the tasks.
    QString FixFileName(const QString& aFilePath) const;

    // The scheduler's finished event: converts a downloaded file into its target.
    void mdDownloaderFinishedEvent(int Index, const QString& FileName, const QString& ResultString,
                                   quint32 ResultLength);
    // Writes the tags of task index into its converted file.
    void TagConvertedFile(int index, const QString& aFileName);

    // The scheduler's event before a task's stream address is resolved: the
    // resolver takes the current addresses, patterns and method.
    static void mdDownloaderBeforeFlvGet(QObject* Sender);

    // At most this many conversions run at once (the machine's cores by
    // default); the others wait in the order their downloads ended. A
    // conversion that starts alone, with no other task under way (see
    // SetOtherWork), may encode a long song on all of them.
    int MaxConversions() const { return FQueue.MaxConversions(); }
    void SetMaxConversions(int value) { FQueue.SetMaxConversions(value); }
    // Cores the running conversions take.
    int RunningConversions() const { return FQueue.RunningConversions(); }
    int WaitingConversions() const { return FQueue.WaitingConversions(); }
    // Whether any task other than exceptTask is resolving, downloading or
    // ready to start: its end would want a core, so a conversion starting
    // then takes one core only. Unset, no other work is assumed.
    void SetOtherWork(TConversionQueue::TOtherWork otherWork) { FQueue.SetOtherWork(std::move(otherWork)); }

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
    void SetCoverArtDisabled(bool value) { FTagging.SetCoverArtDisabled(value); }
    // What conversions do about loudness, whatever the setting says.
    void SetLoudness(TLoudnessMode mode) { FQueue.SetLoudness(mode); }
    // Converted, its tags waiting for the thumbnail (StopConversions writes
    // them at once, without a cover).
    bool IsWaitingForCover(const QString& savePath) const { return FTagging.IsWaitingForCover(savePath); }
    // How long a converted song waits for a thumbnail still on its way before
    // it is tagged without one; a slow picture server must not hold a song back.
    void SetCoverGraceMs(int value) { FTagging.SetCoverGraceMs(value); }

signals:
    // A conversion could not start or did not finish.
    // The task's FailReason says why, as the converter put it.
    // Each names the song's file and its task (none when the task was
    // removed meanwhile).
    void ConversionFailed(const QString& savePath, TTaskId task);
    // The converted file of a task got its tags.
    void SongTagged(const QString& savePath, TTaskId task);
    // The song's tags go without a cover: why (no thumbnail, not a picture).
    void CoverMissing(const QString& savePath, TTaskId task, const QString& why);
    // The converted file exists but its tags could not be written; the task's
    // FailReason says so.
    void TaggingFailed(const QString& savePath, TTaskId task);

private:
    // A cut album's tracks are encoded at this rate (MakeOutputOptions's).
    static constexpr int KTrackRate = 44100;

    // The album folder for a song saved to savePath, free on disk and among the tasks.
    QString AlbumFolderOf(const QString& savePath) const;
    // A song to be cut at its chapters: the request's, the answer's or the
    // media file's own. Without any it is converted whole.
    void ConvertTracks(int index, const QString& mediaFile, const TSongRecord& record);
    void ConversionEnded(const QString& target, const QString& reason);
    void SetConversionFailure(TTaskId task, const QString& reason);

    IDownloadScheduler& FScheduler;
    TCurrentInfo& FCurrentInfo;
    TShowMessage FShowMessage;
    TShowMessageArgs FShowMessageArgs;
    QSet<QString> FPending; // conversions started or waiting, not yet tagged or failed
    TSongTagging FTagging;
    TConversionQueue FQueue; // last: it goes first, its encoders with it
};
