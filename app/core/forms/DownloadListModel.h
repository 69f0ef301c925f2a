// TDownloadListModel: the download session's task list as a table of Title,
// Save Location, Length and Status. It follows the session's signals: a list
// change resets the rows, a state change or a progress tick touches only the
// cells it changes, so a long list stays smooth while tasks download. QtCore
// only; the view maps the row image number to a picture.
#pragma once

#include "MDTypes.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QTimer>

#include <functional>

class TDownloadItem;
class TDownloadSession;

// "%.2d:%.2d" of minutes and seconds: 245 gives 04:05, 6000 gives 100:00.
QString LengthText(int seconds);
// The "Long" line of a task as seconds; 0 when it is not a number.
int TaskSeconds(const TDownloadItem& item);
// The status text of a state before any progress ("Ready", "Connecting", ...).
QString StateText(EDownloadState state);
// 0 for a task at work, 1 for a waiting one, 2 for a finished one, 3 for a
// failed one, 4 for a paused one.
int StateImage(EDownloadState state);
// "No task.", "1 task is running." or "Info.MultiTask" with the count: the
// tasks connecting, downloading or passing between states.
QString TaskCountStatusText(const TDownloadSession& session);
// floor(readed * 100 / total) and "%"; empty when the total is unknown.
QString ProgressPercentText(qint64 total, qint64 readed);
// Sizes for people: "512 bytes", "3.4 KB", "12.1 MB".
QString ByteSizeText(qint64 bytes);

// Which of the download list's eight commands can run.
struct TListActionState
{
    bool OpenFile = false;
    bool OpenContainingFolder = false;
    bool Restart = false;
    bool RemoveTask = false;
    bool MoveUp = false;
    bool MoveDown = false;
    bool ClearFinishedTask = false;
    bool ClearAll = false;
    bool Pause = false;  // the selected task can be paused
    bool Resume = false; // the selected task is paused

    friend bool operator==(const TListActionState&, const TListActionState&) = default;
};
// selectedRow is -1 without a selection.
TListActionState CheckListActions(const TDownloadSession& session, int selectedRow);
// For several selected rows: what acts on each row (pause, resume, remove,
// download again) is usable when it is for one of them; what needs one row
// (open, move) only when one is selected.
TListActionState CheckListActions(const TDownloadSession& session, const QList<int>& selectedRows);

class TDownloadListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum EColumn
    {
        KColTitle = 0,
        KColSaveLocation,
        KColLength,
        KColStatus,
        KColCount
    };
    // The row's image number (StateImage) under this role.
    static constexpr int KImageRole = Qt::UserRole + 1;
    // The Status cell's progress in percent while a size is known, -1 otherwise.
    static constexpr int KProgressRole = Qt::UserRole + 2;

    explicit TDownloadListModel(TDownloadSession& session, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The header captions, as the view's translation gives them.
    void SetColumnTitles(const QStringList& titles);

    // Rebuilds every row from the task list.
    void RefreshList();
    // The status text shown in row's Status cell: the percentage with speed
    // and time left while downloading, the reason of a failure.
    QString StatusText(int row) const;
    int ProgressPercent(int row) const;
    // Bytes per second of a downloading row over its recent progress; 0 when unknown.
    double Speed(int row) const;
    // The task a row shows (none outside the list), and the row showing a
    // task (-1 when it is gone): the session's signals name tasks, views rows.
    TTaskId TaskAt(int row) const;
    int RowOf(TTaskId task) const;

private:
    struct TSample
    {
        qint64 Bytes = 0;
        qint64 AtMs = 0;
        double Rate = 0; // bytes per second, smoothed
    };

    void StateChanged(int index, int state);
    void Progressed(const QList<int>& indexes);
    QString StatusToolTip(int row) const;

    TDownloadSession& FSession;
    QStringList FTitles;
    QHash<const TDownloadItem*, TSample> FSamples;
    QElapsedTimer FClock;
    // Counts down the rows that wait for their media to become available.
    QTimer* FWaitTicker = nullptr;
};
