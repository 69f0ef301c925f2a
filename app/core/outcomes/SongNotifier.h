// TSongNotifier: the desktop notifications of saved and failed songs, without
// the tray. At most one notice per interval: the first song of a quiet spell
// is told at once with its title, those that end within the interval after
// it are told together when it has passed ("3 songs finished").
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

class TDownloadSession;

class TSongNotifier : public QObject
{
    Q_OBJECT
public:
    // A monotonic clock in milliseconds (tests give their own).
    using TClock = std::function<qint64()>;

    explicit TSongNotifier(int intervalMs = 1000, TClock clock = {}, QObject* parent = nullptr);

    // A song ended: saved to savePath, or failed for reason (may be empty).
    void SongSaved(const QString& title, const QString& savePath);
    void SongFailed(const QString& title, const QString& reason);

    // Notices of the session's songs while the option "Notifications" is on
    // (read at each song): tagged ones as saved; a failed download,
    // conversion or tagging as failed, with the task's reason.
    void Follow(TDownloadSession& session);

    // Tells what waits when the interval since the last notice has passed;
    // the notifier's timer calls it.
    void Poll();
    int Waiting() const { return FFinished.size() + FFailed.size(); }

signals:
    // Title and message are plain text without markup characters (see
    // NotificationText), whatever the songs' titles and reasons held.
    void Notify(const QString& title, const QString& message, bool failed);

private:
    struct TNotice
    {
        QString Title;
        QString Detail;
    };
    void Arrived();
    void Show(const QString& title, const QString& message, bool failed);
    QString Text(const QString& key, const QStringList& args) const;

    int FInterval;
    TClock FClock;
    QTimer FTimer;
    qint64 FLastShown = 0;
    bool FShownOnce = false;
    QList<TNotice> FFinished;
    QList<TNotice> FFailed;
};
