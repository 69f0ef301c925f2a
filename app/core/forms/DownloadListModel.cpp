#include "DownloadListModel.h"

#include "AppText.h"
#include "DownloadItem.h"
#include "DownloadSession.h"
#include "KTEngineCore.h"
#include "KTUtils.h"
#include "SongRecord.h"

#include <QDateTime>
#include <QFileInfo>

#include <cmath>

namespace {

// How much a new speed measurement counts against the running figure.
constexpr double kSpeedWeight = 0.3;
// Shorter intervals measure the coalescing of progress, not the network.
constexpr qint64 kMinSampleMs = 200;

QString Line(const TDownloadItem& item, const QString& name)
{
    return item.Comment().Value(name);
}

// Hours appear from 3600 seconds on: 75 gives "1:15" and 3725 gives "1:02:05".
QString DurationText(qint64 seconds)
{
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// Minutes run on past an hour, so 3725 gives "62:05"; a negative length reads as "00:00".
QString LengthText(int seconds)
{
    seconds = std::max(seconds, 0);
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// A missing or unreadable length counts as 0, which the list shows as "00:00".
int TaskSeconds(const TDownloadItem& item)
{
    bool ok = false;
    const int seconds = Line(item, SongKey::Long).trimmed().toInt(&ok);
    return ok ? seconds : 0;
}

QString StateText(EDownloadState state)
{
    switch (state) {
    case KReady:
        return AppText(QStringLiteral("Status.Ready"), QStringLiteral("Ready"));
    case KBeforeConnecting:
        return AppText(QStringLiteral("Status.Connecting"), QStringLiteral("Connecting"));
    case KDownloading:
        return AppText(QStringLiteral("Status.Downloading"), QStringLiteral("Downloading"));
    case KFinished:
        return AppText(QStringLiteral("Status.Finished"), QStringLiteral("Finished"));
    case KFailed:
        return AppText(QStringLiteral("Status.Failed"), QStringLiteral("Failed"));
    case KPaused:
        return AppText(QStringLiteral("Status.Paused"), QStringLiteral("Paused"));
    case KNone:
    case KRedirecting:
    case KAbort:
        break;
    }
    return QString();
}

// CheckListActions tells a finished task by the 2, so a change of that number must be made there
// too; the states with no image of their own share 0.
int StateImage(EDownloadState state)
{
    switch (state) {
    case KReady:
        return 1;
    case KFinished:
        return 2;
    case KFailed:
        return 3;
    case KPaused:
        return 4;
    default:
        return 0;
    }
}

QString TaskCountStatusText(const TDownloadSession& session)
{
    int running = 0;
    for (int i = 0; i < session.TaskCount(); ++i) {
        const EDownloadState state = session.Task(i)->DownloadState();
        // Whatever is not ready, ended or paused counts as running, so connecting and redirecting
        // do too.
        if (state != KReady && state != KFinished && state != KFailed && state != KPaused)
            ++running;
    }
    if (running == 0)
        return AppText(QStringLiteral("Info.NoTask"), QStringLiteral("No task."));
    if (running == 1)
        return AppText(QStringLiteral("Info.OneTask"), QStringLiteral("1 task is running."));
    // The text places the count with "%d"; one without it gets the count in front.
    const QString text = AppText(QStringLiteral("Info.MultiTask"), QStringLiteral("%d tasks are running."));
    const QString count = QString::number(running);
    // With 3 running, "%d tasks are running." gives "3 tasks are running." and a text of just
    // "tasks" gives "3 tasks".
    return text.contains(QLatin1String("%d")) ? QString(text).replace(QLatin1String("%d"), count)
                                              : count + QLatin1Char(' ') + text;
}

// An unknown total gives no text. More bytes than the total still read as 100%, and the division
// rounds down, so 999 of 1000 is 99%.
QString ProgressPercentText(qint64 total, qint64 readed)
{
    if (total <= 0)
        return QString();
    // 64-bit product: files beyond 42 MB still give the right percentage.
    return QString::number(std::clamp<qint64>(readed, 0, total) * 100 / total) + QLatin1Char('%');
}

// Units are steps of 1024 and MB is the largest: 1536 gives "1.5 KB", 2 GB gives "2048.0 MB".
QString ByteSizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(double(bytes) / 1024, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

TListActionState CheckListActions(const TDownloadSession& session, int selectedRow)
{
    TListActionState s;
    const int rows = session.TaskCount();
    // A row outside the list, such as -1 for no selection, leaves the row's flags untouched, and
    // just the two list-wide ones below are set.
    if (selectedRow >= 0 && selectedRow < rows) {
        const EDownloadState state = session.Task(selectedRow)->DownloadState();
        s.OpenFile = StateImage(state) == 2;
        s.RemoveTask = true;
        s.MoveUp = rows >= 2 && selectedRow > 0;
        s.MoveDown = rows >= 2 && selectedRow < rows - 1;
        s.OpenContainingFolder = true;
        // By the state rather than by the row's text, so that a translated
        // failure text enables it too.
        s.Restart = state == KFailed;
        s.Pause = state != KFinished && state != KFailed && state != KPaused;
        s.Resume = state == KPaused;
    }
    s.ClearAll = rows > 0;
    // Enabled by a surplus of rows over unfinished tasks: 5 rows with 3 unfinished enable it, 5
    // with 5 do not.
    s.ClearFinishedTask = rows > 0 && rows > session.UnfinishedTasksCount();
    return s;
}

TListActionState CheckListActions(const TDownloadSession& session, const QList<int>& selectedRows)
{
    if (selectedRows.size() <= 1)
        return CheckListActions(session, selectedRows.isEmpty() ? -1 : selectedRows.first());
    // Starting from no row leaves out what makes sense for a single song, such as opening or
    // moving it. The rest is enabled as soon as one selected row allows it, so a failed and a
    // paused row together offer both Restart and Resume.
    TListActionState s = CheckListActions(session, -1);
    for (const int row : selectedRows) {
        const TListActionState one = CheckListActions(session, row);
        s.RemoveTask = s.RemoveTask || one.RemoveTask;
        s.Restart = s.Restart || one.Restart;
        s.Pause = s.Pause || one.Pause;
        s.Resume = s.Resume || one.Resume;
    }
    return s;
}

TDownloadListModel::TDownloadListModel(TDownloadSession& session, QObject* parent)
    : QAbstractTableModel(parent),
      FSession(session), FTitles{QStringLiteral("Title"), QStringLiteral("Save Location"),
                                 QStringLiteral("Length"), QStringLiteral("Status")}
{
    FClock.start();
    connect(&session, &TDownloadSession::ListChanged, this, &TDownloadListModel::RefreshList);
    connect(&session, &TDownloadSession::TaskStateChanged, this, &TDownloadListModel::StateChanged);
    FWaitTicker = new QTimer(this);
    FWaitTicker->setInterval(1000);
    connect(FWaitTicker, &QTimer::timeout, this, [this] {
        bool waiting = false;
        for (int row = 0; row < rowCount(); ++row) {
            if (FSession.Task(row) != nullptr && FSession.Task(row)->StartsAt() > 0) {
                waiting = true;
                emit dataChanged(index(row, KColStatus), index(row, KColStatus));
            }
        }
        if (!waiting)
            FWaitTicker->stop();
    });
    connect(&session, &TDownloadSession::TasksProgressed, this, &TDownloadListModel::Progressed);
    // The finished row's tool tip names the MP3's size, known once it is written.
    auto fileChanged = [this](const QString&, TTaskId task) {
        if (const int row = RowOf(task); row >= 0)
            emit dataChanged(index(row, 0), index(row, KColCount - 1), {Qt::ToolTipRole});
    };
    connect(&session, &TDownloadSession::SongTagged, this, fileChanged);
    connect(&session, &TDownloadSession::ConversionFailed, this, fileChanged);
    connect(&session, &TDownloadSession::TaggingFailed, this, fileChanged);
}

TTaskId TDownloadListModel::TaskAt(int row) const
{
    return FSession.TaskId(row);
}

int TDownloadListModel::RowOf(TTaskId task) const
{
    return FSession.TaskRow(task);
}

int TDownloadListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FSession.TaskCount();
}

int TDownloadListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : KColCount;
}

QVariant TDownloadListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TDownloadItem* item = FSession.Task(index.row());
    if (item == nullptr)
        return {};
    if (role == KImageRole)
        return StateImage(item->DownloadState());
    // -1 is also what ProgressPercent gives for a row that is not downloading, so one value means
    // no progress to draw.
    if (role == KProgressRole)
        return index.column() == KColStatus ? ProgressPercent(index.row()) : -1;
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case KColTitle:
            return Line(*item, SongKey::Title);
        case KColSaveLocation:
            return Line(*item, SongKey::SavePath);
        case KColLength:
            return LengthText(TaskSeconds(*item));
        case KColStatus:
            return StatusText(index.row());
        default:
            break;
        }
    }
    if (role == Qt::ToolTipRole) {
        if (index.column() == KColStatus)
            return StatusToolTip(index.row());
        if (index.column() == KColSaveLocation)
            return Line(*item, SongKey::SavePath);
        if (index.column() == KColTitle)
            return Line(*item, SongKey::Title);
    }
    return {};
}

QVariant TDownloadListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < FTitles.size())
        return FTitles[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

void TDownloadListModel::SetColumnTitles(const QStringList& titles)
{
    // A shorter list leaves the remaining titles as they were, and surplus ones are ignored.
    for (int i = 0; i < std::min<qsizetype>(titles.size(), FTitles.size()); ++i)
        FTitles[i] = titles[i];
    emit headerDataChanged(Qt::Horizontal, 0, KColCount - 1);
}

void TDownloadListModel::RefreshList()
{
    beginResetModel();
    // Tasks still in the list keep their sample, the others lose it. A stale one could pass its
    // speed to a new task created at the same address, since the pointer is the key.
    QHash<const TDownloadItem*, TSample> kept;
    for (int i = 0; i < FSession.TaskCount(); ++i) {
        const TDownloadItem* item = FSession.Task(i);
        if (FSamples.contains(item))
            kept.insert(item, FSamples.value(item));
    }
    FSamples.swap(kept);
    endResetModel();
}

QString TDownloadListModel::StatusText(int row) const
{
    const TDownloadItem* item = FSession.Task(row);
    if (item == nullptr)
        return QString();
    const TTaskProgress bytes = FSession.Progress(row);
    if (item->DownloadState() == KDownloading && bytes.Total > 0) {
        // Speed and time left show in the cell, not only in its tip.
        QString text = ProgressPercentText(bytes.Total, bytes.Readed);
        const double rate = Speed(row);
        if (rate > 0) {
            const qint64 left = std::max<qint64>(bytes.Total - bytes.Readed, 0);
            text += QStringLiteral(" \u00b7 ") +
                    FormatPlaceholders(AppText(QStringLiteral("List.Speed"), QStringLiteral("{1}/s")),
                                       {ByteSizeText(qint64(rate))}) +
                    QStringLiteral(" \u00b7 ") +
                    FormatPlaceholders(AppText(QStringLiteral("List.TimeLeft"), QStringLiteral("{1} left")),
                                       {DurationText(qint64(std::ceil(double(left) / rate)))});
        }
        return text;
    }
    // The site makes the media wait: the row counts down to their time.
    if (item->StartsAt() > 0) {
        const qint64 left = std::max<qint64>(item->StartsAt() - QDateTime::currentSecsSinceEpoch(), 0);
        return FormatPlaceholders(
            AppText(QStringLiteral("Status.StartsIn"), QStringLiteral("starts in {1} s")),
            {QString::number(left)});
    }
    // A failed row says why in the list itself.
    if (item->DownloadState() == KFailed && !item->FailReason().isEmpty())
        return StateText(KFailed) + QStringLiteral(": ") + item->FailReason();
    return StateText(item->DownloadState());
}

int TDownloadListModel::ProgressPercent(int row) const
{
    const TDownloadItem* item = FSession.Task(row);
    const TTaskProgress bytes = FSession.Progress(row);
    if (item == nullptr || item->DownloadState() != KDownloading || bytes.Total <= 0)
        return -1;
    // Rounded as in ProgressPercentText, so that this figure and the cell's text agree.
    return int(std::clamp<qint64>(bytes.Readed, 0, bytes.Total) * 100 / bytes.Total);
}

double TDownloadListModel::Speed(int row) const
{
    const TDownloadItem* item = FSession.Task(row);
    return item ? FSamples.value(item).Rate : 0;
}

QString TDownloadListModel::StatusToolTip(int row) const
{
    const TDownloadItem* item = FSession.Task(row);
    const TTaskProgress bytes = FSession.Progress(row);
    if (item->DownloadState() == KDownloading && bytes.Total > 0) {
        const double rate = Speed(row);
        QString tip = QStringLiteral("%1 of %2").arg(ByteSizeText(bytes.Readed), ByteSizeText(bytes.Total));
        if (rate > 0) {
            const qint64 left = std::max<qint64>(bytes.Total - bytes.Readed, 0);
            tip += QStringLiteral(", %1/s, %2 left")
                       .arg(ByteSizeText(qint64(rate)), DurationText(qint64(std::ceil(double(left) / rate))));
        }
        return tip;
    }
    if (item->DownloadState() == KFailed && !item->FailReason().isEmpty())
        return StatusText(row);
    // A finished row is explained in order: a fail reason first, then a running conversion, then
    // the file on disk, as the file may exist while it is still being written.
    if (item->DownloadState() == KFinished) {
        const QString savePath = Line(*item, SongKey::SavePath);
        // A song whose tags could not be written is not done, whatever its download did.
        if (!item->FailReason().isEmpty())
            return item->FailReason();
        if (FSession.IsConverting(savePath))
            return QStringLiteral("Converting to MP3");
        const QFileInfo file(savePath);
        if (file.isFile())
            return QStringLiteral("MP3, %1").arg(ByteSizeText(file.size()));
        return QStringLiteral("The MP3 file is missing");
    }
    return StatusText(row);
}

void TDownloadListModel::StateChanged(int index, int state)
{
    if (index < 0 || index >= rowCount())
        return;
    if (state != KDownloading)
        FSamples.remove(FSession.Task(index));
    if (FSession.Task(index)->StartsAt() > 0 && !FWaitTicker->isActive())
        FWaitTicker->start();
    emit dataChanged(this->index(index, 0), this->index(index, KColCount - 1));
}

void TDownloadListModel::Progressed(const QList<int>& indexes)
{
    const qint64 now = FClock.elapsed();
    for (const int i : indexes) {
        if (i < 0 || i >= rowCount())
            continue;
        const TDownloadItem* item = FSession.Task(i);
        const qint64 readed = FSession.Progress(i).Readed;
        auto it = FSamples.find(item);
        // The first report just sets the starting point; a speed needs two.
        if (it == FSamples.end()) {
            FSamples.insert(item, TSample{readed, now, 0});
        } else if (now - it->AtMs >= kMinSampleMs) {
            // 500,000 bytes in 250 ms measure 2,000,000 a second; a running rate of 1,000,000 then
            // moves by 0.3 of the difference to 1,300,000. The first measurement is taken whole.
            const double measured = double(readed - it->Bytes) * 1000.0 / double(now - it->AtMs);
            // A byte count that went back, as after a fresh start, leaves the rate alone but still
            // becomes the new base.
            if (measured >= 0)
                it->Rate = it->Rate > 0 ? it->Rate + kSpeedWeight * (measured - it->Rate) : measured;
            it->Bytes = readed;
            it->AtMs = now;
        }
        // Sent even when the interval was too short for a sample, since the percentage may have
        // moved; naming one cell and three roles keeps this frequent repaint small.
        emit dataChanged(index(i, KColStatus), index(i, KColStatus),
                         {Qt::DisplayRole, Qt::ToolTipRole, KProgressRole});
    }
}
