// TCoverFetch: fetches a video's thumbnail in the background and makes it
// the song's cover picture. One fetch per object; Finished follows exactly
// once, also when there is no thumbnail (then Cover is empty and FailReason
// says why). Never blocks the thread it lives on.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class TSingleDownloader;

class TCoverFetch : public QObject
{
    Q_OBJECT
public:
    explicit TCoverFetch(QObject* parent = nullptr);
    ~TCoverFetch() override;

    // The thumbnail address of a video: the setting "ThumbnailURL" with the
    // identifier in place of "%s" (or appended when it has none); empty when either is empty or the
    // identifier could change the address beyond its last part.
    static QString ThumbnailAddress(const QString& videoId);
    // "Settings.CoverArt" and "Settings.CoverSquare", both true when absent.
    static bool CoverArtEnabled();
    static bool CoverSquare();

    // Starts the fetch; square crops the picture to a square from its centre.
    void Start(const QString& videoId, bool square);
    // The same from a thumbnail address given whole (an extractor's).
    void StartFrom(const QString& address, bool square);
    bool Busy() const { return FBusy; }
    bool Done() const { return FDone; }
    // The JPEG for the tag; empty without a usable thumbnail.
    QByteArray Cover() const { return FCover; }
    QString FailReason() const { return FFailReason; }

signals:
    void Finished();

private:
    void Finish(const QByteArray& cover, const QString& why);

    std::unique_ptr<TSingleDownloader> FFetcher;
    // The thumbnail's bytes: a temporary of the program's own naming in the
    // downloads' temporary folder, so that one a killed run leaves is
    // removed by the next start's clean-up.
    QString FFileName;
    void RemoveFile();
    QString FVideoId;
    bool FSquare = true;
    bool FBusy = false;
    bool FDone = false;
    QByteArray FCover;
    QString FFailReason;
};
