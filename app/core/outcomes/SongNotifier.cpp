#include "SongNotifier.h"

#include "AppSettingKeys.h"
#include "AppStrings.h"
#include "DownloadItem.h"
#include "DownloadSession.h"
#include "KTPlainText.h"
#include "KTSettings.h"
#include "KTUtils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>

namespace {

QString TitleOf(const TDownloadItem* task, const QString& savePath)
{
    const QString title = task ? TSongRecord::FromComment(task->Comment()).Song.Title : QString();
    return title.isEmpty() ? QFileInfo(savePath).completeBaseName() : title;
}

qint64 SteadyMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

// Titles and reasons come from the site; a notice stays readable.
constexpr int kMaxLineChars = 200;

} // namespace

TSongNotifier::TSongNotifier(int intervalMs, TClock clock, QObject* parent)
    : QObject(parent), FInterval(std::max(0, intervalMs)), FClock(clock ? std::move(clock) : TClock(SteadyMs))
{
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, &TSongNotifier::Poll);
}

void TSongNotifier::Follow(TDownloadSession& session)
{
    const auto enabled = [] { return GetSettings()->GetSetting(AppKey::Notifications); };
    const auto taskOf = [&session](TTaskId task) { return session.Task(session.TaskRow(task)); };
    connect(&session, &TDownloadSession::SongTagged, this, [=, this](const QString& savePath, TTaskId id) {
        if (enabled())
            SongSaved(TitleOf(taskOf(id), savePath), savePath);
    });
    const auto failedAfterDownload = [=, this](const QString& savePath, TTaskId id) {
        if (!enabled())
            return;
        const TDownloadItem* task = taskOf(id);
        SongFailed(TitleOf(task, savePath), task ? task->FailReason() : QString());
    };
    connect(&session, &TDownloadSession::ConversionFailed, this, failedAfterDownload);
    connect(&session, &TDownloadSession::TaggingFailed, this, failedAfterDownload);
    connect(&session, &TDownloadSession::TaskStateChanged, this, [=, this, &session](int index, int state) {
        const TDownloadItem* task = session.Task(index);
        if (state != KFailed || !task || !enabled())
            return;
        const QString savePath = session.TaskSong(index).Song.SavePath;
        SongFailed(TitleOf(task, savePath), task->FailReason());
    });
}

void TSongNotifier::SongSaved(const QString& title, const QString& savePath)
{
    FFinished.append({title, QDir::toNativeSeparators(savePath)});
    Arrived();
}

void TSongNotifier::SongFailed(const QString& title, const QString& reason)
{
    FFailed.append({title, reason});
    Arrived();
}

void TSongNotifier::Arrived()
{
    const qint64 since = FClock() - FLastShown;
    if (!FShownOnce || since >= FInterval) {
        Poll();
        return;
    }
    if (!FTimer.isActive())
        FTimer.start(int(FInterval - since));
}

void TSongNotifier::Poll()
{
    if (Waiting() == 0)
        return;
    const qint64 since = FClock() - FLastShown;
    if (FShownOnce && since < FInterval) {
        // Early (a timer of another clock): wait for the rest of the interval.
        if (!FTimer.isActive())
            FTimer.start(int(FInterval - since));
        return;
    }
    const int finished = int(FFinished.size());
    const int failed = int(FFailed.size());
    if (finished + failed == 1) {
        if (finished == 1) {
            const TNotice n = FFinished.takeFirst();
            Show(n.Title, n.Detail, false);
        } else {
            const TNotice n = FFailed.takeFirst();
            Show(Text(QStringLiteral("Notify.Failed"), {n.Title}),
                 n.Detail.isEmpty() ? Text(QStringLiteral("Notify.NoReason"), {}) : n.Detail, true);
        }
        return;
    }
    // Several at once: one summary, whose lines name the songs.
    QString title;
    if (failed == 0)
        title = Text(QStringLiteral("Notify.SongsFinished"), {QString::number(finished)});
    else if (finished == 0)
        title = Text(QStringLiteral("Notify.SongsFailed"), {QString::number(failed)});
    else
        title =
            Text(QStringLiteral("Notify.SongsMixed"), {QString::number(finished), QString::number(failed)});
    QStringList names;
    for (const TNotice& n : std::as_const(FFinished))
        names.append(n.Title);
    for (const TNotice& n : std::as_const(FFailed))
        names.append(Text(QStringLiteral("Notify.Failed"), {n.Title}));
    FFinished.clear();
    FFailed.clear();
    Show(title, names.join(QLatin1Char('\n')), failed > 0);
}

void TSongNotifier::Show(const QString& title, const QString& message, bool failed)
{
    FShownOnce = true;
    FLastShown = FClock();
    FTimer.stop();
    emit Notify(NotificationText(title, kMaxLineChars), NotificationText(message, kMaxLineChars), failed);
}

QString TSongNotifier::Text(const QString& key, const QStringList& args) const
{
    return FormatPlaceholders(TBuiltInAppStrings().GetAppString(key), args);
}
