// TDownloadList: the ordered tasks of the scheduler. It finds tasks by address
// or file name, says which task may start next, turns the tasks' events into
// indexed list events, and saves itself to and loads itself from the task
// list file. Owns its tasks.
#pragma once

#include "DownloadListFile.h"
#include "HttpTypes.h"
#include "KTStrings.h"
#include "MDTypes.h"
#include "TaskOwner.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <vector>

class TDownloadItem;
class TMultiDownloader;

class TDownloadList : public QObject
{
    Q_OBJECT
public:
    explicit TDownloadList(TMultiDownloader* aParent = nullptr);
    ~TDownloadList() override; // destroys every task; no state events

    // Takes the task unless an unfinished task already starts from its address
    // or any task writes a file of its name (compared exactly); false leaves
    // the task with the caller.
    bool Append(TDownloadItem* aItem);
    void Remove(TDownloadItem* aItem);
    void RemoveByIndex(int aIndex);
    int IndexOf(const TDownloadItem* aItem) const;
    TDownloadItem* GetItem(int aIndex) const;
    int ItemCount() const { return int(FItemList.size()); }
    // The key text a task was appended under: its address then, trimmed.
    QString GetKey(int aIndex) const;

    int GetIndexByURL(const QString& aURL, bool aIncludeFinished) const;
    int GetIndexByORGURL(const QString& aURL, bool aIncludeFinished) const;
    bool IsSaveFileNameExists(const QString& aFileName) const;
    int GetIdleIndex() const;

    void ClearAll();
    void ClearCompleted();
    void ClearInCompleted();
    void Exchange(int aIndexA, int aIndexB);
    void MoveUp(int aIndex);
    void MoveDown(int aIndex);

    // False when the file cannot be written (the old file is then left whole).
    // Under the file's lock the file is read again: the tasks it holds that
    // this list never held (another window's, over the same data folder) are
    // written back after this list's own; those it held and removed go.
    bool SaveToFile(const QString& aFileName) const;
    // Appends the tasks of the file (those the list refuses are dropped); a
    // missing or damaged file loads as far as it makes sense. A task whose
    // owner is another program still running is left to it (see TaskOwner.h);
    // those taken over from a program that ended are written as this
    // program's at once.
    // False when the file exists but could not be read.
    bool LoadFromFile(const QString& aFileName);

    // Asked for each task of a list file that passed the file name checks;
    // a task it refuses is dropped and the rest load. Unset: all are taken.
    std::function<bool(const QString& aFileName, const TNameValueList& aComment)> AcceptLoadedTask;

    int MaxTasks() const { return FMaxTasks; }
    void SetMaxTasks(int v) { FMaxTasks = v; }

    TOnListProgressEvent OnProgress;
    TOnStateChangedEvent OnStateChanged;
    TOnFinishedEvent OnFinishedEvent;
    TNotifyEvent OnErrorEvent;
    TOnRedirectEvent OnRedirectEvent;

private:
    struct TLine
    {
        QString Key;
        TDownloadItem* Item = nullptr;
    };
    // SaveToFile with the file's lock held.
    bool SaveLocked(const QString& target) const;
    // The task sections of file that are not this list's to write or drop.
    std::vector<const TDownloadListFile::TSection*> OthersTasks(const TDownloadListFile& file) const;
    // Such a section's lines for SaveList; kept holds their text meanwhile.
    static void OthersLines(const TDownloadListFile::TSection& section, std::vector<QString>& kept,
                            TDownloadListFile::TLines& lines);
    void Connect(TDownloadItem* aItem);
    void AddLine(TDownloadItem* aItem);
    void PrefetchAhead(size_t index) const;
    void ItemProgress(TDownloadItem* aItem, qint64 aTotalSize, qint64 aReaded);
    void ItemDoneFile(TDownloadItem* aItem, const QString& aFileName, qint64 aFileSize);
    void ItemDoneString(TDownloadItem* aItem, const QString& aResult);
    void ItemStateChanged(TDownloadItem* aItem, EDownloadState aState);

    int FMaxTasks = 5;
    std::vector<TLine> FItemList;
    // The file names of every task this list has held or read as its own:
    // the tasks of the file that are not among them belong to another window.
    QSet<QString> FKnownFiles;
    // While the list exists, the tasks it wrote are this program's.
    TTaskOwnerLease FLease;
    TMultiDownloader* FParent = nullptr;
};
