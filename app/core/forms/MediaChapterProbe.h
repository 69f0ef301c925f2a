// Looks into the media a download would fetch for the chapters the file
// carries itself, for a video whose extractor answer lists none: its first
// bytes, and an MP4's index from near its end when the media data come
// first, each one bounded range request; the file's reader then gets only
// those bytes. Nothing blocks: the requests run in the fetcher's worker, the
// reading in a thread of its own.
#pragma once

#include "Chapters.h"
#include "ExtractorAnswer.h"
#include "MediaChapters.h"

#include <QObject>

#include <memory>

class QThread;
class TSingleDownloader;

class TMediaChapterProbe : public QObject
{
    Q_OBJECT
public:
    // What is read of a file's start, and the most of an index near its end.
    static constexpr qint64 KHeadBytes = 1024 * 1024;
    static constexpr qint64 KMaxIndexBytes = 8 * 1024 * 1024;

    explicit TMediaChapterProbe(QObject* parent = nullptr);
    ~TMediaChapterProbe() override; // stops what runs; Finished is not told then

    // Finished follows exactly once, with the chapters (two or more) or none:
    // a failed request, a refused range or bytes no reader knows are none.
    // The media is asked for as the download asks: its address, the
    // extractor's headers and the cookies for its host.
    void Start(const TExtractorVideo& video);
    bool Busy() const { return FBusy; }
    // Seconds without data before a request gives up.
    void SetReadTimeout(int seconds) { FReadTimeout = seconds; }

signals:
    void Finished(const TChapterList& chapters);

private:
    void Fetch(qint64 first, qint64 last);
    void Fetched();
    void Read();
    void Finish(const TChapterList& chapters);

    TExtractorVideo FVideo;
    std::unique_ptr<TSingleDownloader> FFetch;
    std::unique_ptr<QThread> FThread;
    QList<TMediaPiece> FPieces;
    qint64 FTotal = 0;
    qint64 FAskedFirst = 0;
    int FReadTimeout = 20;
    bool FBusy = false;
};
