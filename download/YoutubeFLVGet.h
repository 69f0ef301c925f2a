// TYoutubeFLVGet: turns a video identifier into the address of one of its
// media streams, by the video-information endpoint's token, the watch page's
// token, the watch page's stream maps, or the external extractor. Every
// handler runs on the thread that owns the component.
#pragma once

#include "ExtractorAnswer.h"
#include "ExtractorTrouble.h"
#include "HttpTypes.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class TNameValueList;
class TSingleDownloader;
class TIdhttpDownloadThread;
class TExtractorProcess;

enum TYoutubeFLVGetMethod
{
    KFromGetInfo = 0,
    KFromWatch = 1,
    KFromWatch2 = 2,
    // The external extractor reads the watch page (or the address itself,
    // when the identifier is a full http(s) address).
    KFromExtractor = 3,
};

using TOnURLGotEvent = std::function<void(const QString& aURL, int aBestFMT)>;
using TOnBadResponseEvent = std::function<void(const QString& aMsg)>;

class TYoutubeFLVGet : public QObject
{
    Q_OBJECT
public:
    explicit TYoutubeFLVGet(QObject* parent = nullptr);
    ~TYoutubeFLVGet() override;

    // Starts one resolution of YoutubeID; the outstanding one, if any, is
    // dropped. An identifier that is a full http(s) address is always
    // resolved through the extractor.
    void Get();
    // Drops the resolution in progress: none of its events is raised afterwards.
    void Abort();
    // A request of this resolution is still out.
    bool Busy() const;

    // The answer handler, public so that a page already in hand can be resolved.
    void DoneString(const QString& aResult);

    QString YoutubeID() const { return FYoutubeID; }
    void SetYoutubeID(const QString& v) { FYoutubeID = v; }
    TYoutubeFLVGetMethod Method() const { return FGetMethod; }
    void SetMethod(TYoutubeFLVGetMethod v) { FGetMethod = v; }
    QString SplitStr() const { return FSplitStr; }
    void SetSplitStr(const QString& v) { FSplitStr = v; }
    bool NeedURLDecode() const { return FNeedURLDecode; }
    void SetNeedURLDecode(bool v) { FNeedURLDecode = v; }
    QString YoutubeWatchURI() const { return FYoutubeWatchURI; }
    void SetYoutubeWatchURI(const QString& v) { FYoutubeWatchURI = v; }
    QString YoutubeGetInfoURI() const { return FYoutubeGetInfoURI; }
    void SetYoutubeGetInfoURI(const QString& v) { FYoutubeGetInfoURI = v; }
    QString YoutubeGetVideoURI() const { return FYoutubeGetVideoURI; }
    void SetYoutubeGetVideoURI(const QString& v) { FYoutubeGetVideoURI = v; }
    QString YoutubeWatchPattern() const { return FYoutubeWatchPattern; }
    void SetYoutubeWatchPattern(const QString& v) { FYoutubeWatchPattern = v; }
    QString YoutubeWatchPattern2() const { return FYoutubeWatchPattern2; }
    void SetYoutubeWatchPattern2(const QString& v) { FYoutubeWatchPattern2 = v; }
    QString FLVURLFormat() const { return FFLVURLFormat; }
    void SetFLVURLFormat(const QString& v) { FFLVURLFormat = v; }

    // What the extractor said of the video of the last address it found
    // (headers to send with the media request, title, thumbnail...); empty
    // after the other methods.
    const TExtractorVideo& Extracted() const { return FExtracted; }
    // Why the last resolution found no address, when it knows.
    QString LastError() const { return FLastError; }
    // What kept the extractor from the last address (a bot check, a sign-in...).
    EExtractorTrouble LastTrouble() const { return FLastTrouble; }

    // Loads the addresses, patterns and method from the settings store.
    void LoadFromSettings();

    TOnURLGotEvent OnURIGot;
    TOnBadResponseEvent OnBadResponse;
    TNotifyEvent OnBeforeGet;
    // A resolution ended without an address and no request of it is still out
    // (no token, no usable stream map, a failed request).
    TNotifyEvent OnGiveUp;

private:
    TSingleDownloader& SD();
    void RequestString(const QString& url);
    void SdError();
    void TokenRule(const QString& token, const TNameValueList& pairs);
    void FormatMapRule(const QString& map);
    void EncodedMapRule(const QString& map);
    void RetireSecondClient();
    void GiveUp();
    // The answer in hand (or kept from an earlier run), else a run of the extractor.
    void StartExtractor();
    void RunExtractor();
    void Extracted(const TExtractorVideo& video);

    QString FYoutubeID;
    TYoutubeFLVGetMethod FGetMethod = KFromWatch;
    QString FSplitStr = QStringLiteral("&");
    bool FNeedURLDecode = true;
    QString FYoutubeWatchURI;
    QString FYoutubeGetInfoURI;
    QString FYoutubeGetVideoURI;
    QString FYoutubeWatchPattern;
    QString FYoutubeWatchPattern2;
    QString FFLVURLFormat;

    std::unique_ptr<TSingleDownloader> FSD;
    std::unique_ptr<TIdhttpDownloadThread> FID;
    // Stopped second clients, freed from the event loop rather than from inside their own handler.
    std::vector<std::unique_ptr<TIdhttpDownloadThread>> FRetired;
    QString FYoutubeFLVURI;
    std::unique_ptr<TExtractorProcess> FExtractor;
    QString FExtractAddress;
    TExtractorVideo FExtracted;
    QString FLastError;
    EExtractorTrouble FLastTrouble = EExtractorTrouble::KNone;
    bool FWithCookies = false; // the current resolution already lent the browser's cookies
    // A kept answer or another run's answer is on its way; each Get or Abort
    // starts a new generation, so that an older one is dropped.
    bool FWaiting = false;
    int FGeneration = 0;
};

// Fills a "%s" template with the values in order; missing values are empty, "%%" is a percent sign.
QString FillFLVURLFormat(const QString& aFormat, const QStringList& aValues);
