#include "MediaChapterProbe.h"

#include "SingleDownloader.h"

#include <QMetaObject>
#include <QThread>
#include <QUrl>

TMediaChapterProbe::TMediaChapterProbe(QObject* parent)
    : QObject(parent), FFetch(std::make_unique<TSingleDownloader>())
{
    // One fetcher for both looks: its handlers may start the next request.
    FFetch->OnDoneString = [this](QObject*, const QString&) { Fetched(); };
    FFetch->OnError = [this](QObject*) { Finish({}); };
}

TMediaChapterProbe::~TMediaChapterProbe()
{
    FFetch.reset(); // aborts the request; its end is never told
    if (FThread)
        FThread->wait();
}

void TMediaChapterProbe::Start(const TExtractorVideo& video)
{
    if (FBusy)
        return;
    FBusy = true;
    FVideo = video;
    FPieces.clear();
    FTotal = 0;
    if (!IsWebAddress(video.MediaURL)) {
        QMetaObject::invokeMethod(
            this, [this] { Finish({}); }, Qt::QueuedConnection);
        return;
    }
    Fetch(0, KHeadBytes - 1);
}

void TMediaChapterProbe::Fetch(qint64 first, qint64 last)
{
    FAskedFirst = first;
    TRequestSettings settings;
    settings.URL = FVideo.MediaURL;
    settings.ExtraHeaders = FVideo.Headers;
    settings.Cookies = FVideo.Cookies;
    settings.CookieHost = QUrl(FVideo.MediaURL).host();
    settings.RangeFirst = first;
    settings.RangeLast = last;
    // A server that ignores the range and sends a whole large file is refused
    // at its length: the look stays as small as asked.
    settings.MaxTextBytes = last - first + 1;
    settings.ReadTimeout = FReadTimeout;
    settings.LowSpeedTime = FReadTimeout;
    FFetch->SetSettings(settings);
    FFetch->GetString();
}

void TMediaChapterProbe::Fetched()
{
    const qint64 at = FFetch->BytesAt();
    const QByteArray bytes = FFetch->Bytes();
    if (FPieces.isEmpty()) {
        // A whole file sent for a range is its own length.
        FTotal = FFetch->StreamLength() > 0 ? FFetch->StreamLength() : at + bytes.size();
        FPieces.append({at, bytes});
        const TByteSpan index = at == 0 ? Mp4IndexBeyond(bytes, FTotal, KMaxIndexBytes) : TByteSpan();
        if (index.First >= 0) {
            Fetch(index.First, index.Last);
            return;
        }
    } else {
        // The second look must be of the same file, where it was asked.
        if (FFetch->StreamLength() != FTotal || at != FAskedFirst) {
            Finish({});
            return;
        }
        FPieces.append({at, bytes});
    }
    Read();
}

void TMediaChapterProbe::Read()
{
    const QList<TMediaPiece> pieces = FPieces;
    const qint64 total = FTotal;
    FThread.reset(QThread::create([this, pieces, total] {
        const TChapterList chapters = ReadMediaChapters(pieces, total);
        // Queued to this object: dropped unheard if it is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, chapters] {
                FThread->wait();
                FThread.reset();
                Finish(chapters);
            },
            Qt::QueuedConnection);
    }));
    FThread->setObjectName(QStringLiteral("MediaChapterProbe"));
    FThread->start(QThread::LowPriority);
}

void TMediaChapterProbe::Finish(const TChapterList& chapters)
{
    if (!FBusy)
        return;
    FBusy = false;
    FPieces.clear();
    emit Finished(chapters);
}
