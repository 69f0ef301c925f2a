// TCliDownload: the download and get commands. Each song goes through the
// same hand-off as a click in the program (the dialog's values taken from the
// options), then the engine's scheduler, the converter and the tag writer;
// the tool waits in its event loop until every song has ended.
#pragma once

#include "MDTypes.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

struct TCliArgs;
class TCliEngine;
class TCliProgress;
class TDownloadSession;
class QEventLoop;

// A song as a page's download link describes it.
struct TCliSong
{
    QString Id;
    QString LinkTitle; // percent-encoded once, as a link carries it after parsing
    int Long = 0;      // seconds; 0 converts everything
    // The song as its list row names it (SongNaming); empty where not known.
    QString Artist;
    QString Album;
    QString Year;
    int Track = 0; // its place in its list
};

// The list a download's songs are, for their track numbers.
struct TCliList
{
    QString Title;
    int Length = 0; // 0: not known
};

// A whole page downloaded at once: its playlist is named after the search.
struct TCliPage
{
    QString Keyword;
    int Page = 1;
};

class TCliDownload : public QObject
{
    Q_OBJECT
public:
    explicit TCliDownload(TCliEngine& engine);
    ~TCliDownload() override;

    // 0 when every song ended tagged, 1 otherwise. With page, the songs are
    // that page's and get a playlist (unless the options turned it off).
    int Run(const QList<TCliSong>& songs, const TCliArgs& options, const std::optional<TCliPage>& page = {},
            const std::optional<TCliList>& list = {});
    // After Run: where each song that ended tagged was saved, by its id.
    QHash<QString, QString> SavedPaths() const;
    // The run was stopped by Ctrl+C or a termination signal.
    bool Interrupted() const { return FInterrupted; }

private:
    struct TSongRun
    {
        QString Id;
        QString Key; // the task's first address
        QString SavePath;
        QString TempPath;
        TTaskId Task; // none: the list refused it
        int Row = -1;
        bool Done = false;
        bool Ok = false;
        QString FailedAt;
        QString Reason; // the task's own words, when it has them
        bool SplitChapters = false;
    };

    bool PrepareFolder(const QString& folder);
    // "ID: source: AAC 128 kbit/s — ..." on standard error for each song.
    void TellSourceRates(const QList<TCliSong>& songs, int bitrateIndex);
    void Wire();
    // The song of the task in row index.
    TSongRun* SongOfTask(int index);
    // The song of task; its save path becomes savePath (a song cut at
    // chapters found in its download was named anew: its first track).
    TSongRun* SongOfTask(TTaskId task, const QString& savePath);
    void Fail(TSongRun& song, const QString& where);
    void StateChanged(int index, int state);
    void Tagged(const QString& savePath, TTaskId task);
    void Interrupt();
    void CheckDone();
    void RemoveTempFiles();

    TCliEngine& FEngine;
    std::unique_ptr<TDownloadSession> FSession;
    TCliProgress* FProgress = nullptr;
    QList<TSongRun> FSongs;
    QEventLoop* FLoop = nullptr;
    bool FInterrupted = false;
};

int DownloadCommand(const TCliArgs& args, TCliEngine& engine);
// The title as a page's link hands it over: tags removed, percent-encoded once.
QString LinkTitleOf(const QString& title);
// A title typed by the user, in the link form that hands it over unchanged.
QString LinkTitleOfTyped(const QString& title);
