#include "YoutubeFLVGet.h"

#include "DownloadSettingKeys.h"
#include "ExtractorAnswerCache.h"
#include "ExtractorProcess.h"
#include "FilePostGen.h"
#include "IdhttpDownloadThread.h"
#include "KTSettings.h"
#include "KTStrings.h"
#include "KTUtils.h"
#include "PcreRegex.h"
#include "SingleDownloader.h"

#include <QMetaObject>
#include <QUrl>

namespace {

// The template labels its parameters in the order the values arrive, so that
// every value lands under its own name.
const QString kBuiltInFLVURLFormat = QStringLiteral(
    "%s?algorithm=%s&burst=%s&cp=%s&expire=%s&factor=%s&fexp=%s&gcr=%s&id=%s&ip=%s&ipbits=%s&itag=%s"
    "&key=%s&ms=%s&mt=%s&mv=%s&signature=%s&sparams=%s&sver=%s&upn=%s");

QString DecodeOrThrow(const QString& text)
{
    return PercentDecode(text);
}

// Group 1 of the first match, or nothing.
bool FirstGroup(const QString& pattern, const QString& subject, QString& group)
{
    // A pattern that does not compile counts as no match.
    const TPcreRegex regex(pattern, TPcreRegex::KUtf);
    return regex.IsValid() && regex.FirstGroup1(subject.toUtf8(), group);
}

TNameValueList LinesOf(const QString& text, const QString& separator)
{
    // TNameValueList takes one pair per line, so with "&" as separator "a=1&b=2" becomes two
    // lines. An empty separator leaves the text as it is.
    QString copy = text;
    if (!separator.isEmpty())
        copy.replace(separator, QStringLiteral("\n"));
    TNameValueList list;
    list.SetText(copy);
    return list;
}

} // namespace

// Copies the format in one pass and takes the next value at each "%s". Values are not scanned
// again, so a "%s" inside one stays as it is. With the single value "u", "%s?x=%s%%" gives
// "u?x=%", the second "%s" being empty. A "%" before any other character, or at the end, is copied
// unchanged.
QString FillFLVURLFormat(const QString& aFormat, const QStringList& aValues)
{
    QString out;
    out.reserve(aFormat.size() + 512);
    int next = 0;
    for (qsizetype i = 0; i < aFormat.size(); ++i) {
        const QChar c = aFormat.at(i);
        if (c == QLatin1Char('%') && i + 1 < aFormat.size()) {
            const QChar d = aFormat.at(i + 1);
            if (d == QLatin1Char('s')) {
                out += aValues.value(next++);
                ++i;
                continue;
            }
            if (d == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

TYoutubeFLVGet::TYoutubeFLVGet(QObject* parent)
    : QObject(parent), FYoutubeWatchURI(QStringLiteral("http://127.0.0.1:47800/watch?v=")),
      FYoutubeGetInfoURI(QStringLiteral("http://127.0.0.1:47800/get_video_info?&video_id=")),
      FYoutubeGetVideoURI(QStringLiteral("http://127.0.0.1:47800/get_video?asv=3&video_id=")),
      FYoutubeWatchPattern(QStringLiteral("swfHTML(.*)embed>\";")),
      FYoutubeWatchPattern2(QStringLiteral("\\'PLAYER_CONFIG\\': {(.*)}")),
      FFLVURLFormat(kBuiltInFLVURLFormat)
{
}

// The clients' callbacks capture this, so the clients are stopped and freed while the members
// those callbacks use still exist. A queued clearing of FRetired does no harm, as Qt discards
// calls queued for a destroyed object.
TYoutubeFLVGet::~TYoutubeFLVGet()
{
    if (FSD)
        FSD->Abort();
    FSD.reset();
    if (FID)
        FID->Terminate();
    FID.reset();
    FRetired.clear();
    FExtractor.reset();
}

// Made on first use: every download task owns a resolver, and most never resolve anything.
TSingleDownloader& TYoutubeFLVGet::SD()
{
    if (!FSD) {
        FSD = std::make_unique<TSingleDownloader>();
        FSD->SetHttpCharset(KUTF8);
        FSD->SetMaxTextBytes(KMaxVideoInfoBytes);
        FSD->OnDoneString = [this](QObject*, const QString& text) { DoneString(text); };
        FSD->OnError = [this](QObject*) { SdError(); };
    }
    return *FSD;
}

void TYoutubeFLVGet::LoadFromSettings()
{
    TKTSettings* s = GetSettings();
    FYoutubeWatchPattern = s->GetSettingString(DownloadKey::WatchPattern);
    FYoutubeWatchPattern2 = s->GetSettingString(DownloadKey::WatchPattern2);
    FSplitStr = s->GetSettingString(DownloadKey::FLVSplitStr);
    FNeedURLDecode = s->GetSettingBool(DownloadKey::FLVNeedDecode);
    FYoutubeGetVideoURI = s->GetSettingString(DownloadKey::FLVGetVideoURI);
    FYoutubeWatchURI = s->GetSettingString(DownloadKey::WatchURL);
    FYoutubeGetInfoURI = s->GetSettingString(DownloadKey::GetInfoURL);
    FGetMethod = TYoutubeFLVGetMethod(s->GetSettingInteger(DownloadKey::GetMethod));
    FFLVURLFormat = s->GetSettingString(DownloadKey::FLVURLFormat);
}

void TYoutubeFLVGet::Get()
{
    if (OnBeforeGet)
        OnBeforeGet(this);
    if (FYoutubeID.isEmpty())
        return;
    SD().Abort();
    RetireSecondClient();
    FLastError.clear();
    FExtracted = TExtractorVideo();
    if (FExtractor)
        FExtractor->Abort();
    ++FGeneration;
    FWaiting = false;
    if (IsWebAddress(FYoutubeID))
        FGetMethod = KFromExtractor;
    switch (FGetMethod) {
    case KFromGetInfo:
        RequestString(FYoutubeGetInfoURI + FYoutubeID);
        break;
    case KFromWatch:
        RequestString(FYoutubeWatchURI + FYoutubeID);
        break;
    case KFromWatch2:
        FID = std::make_unique<TIdhttpDownloadThread>(
            FYoutubeWatchURI + FYoutubeID, [this](QObject*, const QString& text) { DoneString(text); },
            [this](QObject*) {
                RetireSecondClient();
                GiveUp();
            });
        break;
    case KFromExtractor:
        StartExtractor();
        break;
    }
}

void TYoutubeFLVGet::StartExtractor()
{
    const QString address = IsWebAddress(FYoutubeID) ? FYoutubeID : FYoutubeWatchURI + FYoutubeID;
    if (!IsWebAddress(address)) {
        FLastError = QStringLiteral("not an http or https address: ") + address.left(200);
        // Asynchronous, as an answer would be.
        QMetaObject::invokeMethod(
            this, [this] { GiveUp(); }, Qt::QueuedConnection);
        return;
    }
    FExtractAddress = address;
    FWithCookies = false;
    FLastTrouble = EExtractorTrouble::KNone;
    TExtractorAnswerCache& cache = TExtractorAnswerCache::Shared();
    if (const std::optional<TExtractorVideo> known = cache.Find(address)) {
        // Asynchronous, as an answer would be; a newer Get or an Abort drops it.
        const int generation = ++FGeneration;
        FWaiting = true;
        QMetaObject::invokeMethod(
            this,
            [this, generation, video = *known] {
                if (generation != FGeneration)
                    return;
                FWaiting = false;
                Extracted(video);
            },
            Qt::QueuedConnection);
        return;
    }
    if (cache.IsPending(address)) {
        // A run over several addresses has this one; its answer is waited for.
        const int generation = ++FGeneration;
        FWaiting = true;
        cache.WhenSettled(address, this, [this, generation] {
            if (generation != FGeneration)
                return;
            FWaiting = false;
            if (const std::optional<TExtractorVideo> known =
                    TExtractorAnswerCache::Shared().Find(FExtractAddress))
                Extracted(*known);
            else
                RunExtractor(); // that run had no answer for it: its own run tells why
        });
        return;
    }
    RunExtractor();
}

void TYoutubeFLVGet::Extracted(const TExtractorVideo& video)
{
    FExtracted = video;
    FYoutubeFLVURI = video.MediaURL;
    if (OnURIGot)
        OnURIGot(FYoutubeFLVURI, -1);
}

void TYoutubeFLVGet::RunExtractor()
{
    if (!FExtractor) {
        FExtractor = std::make_unique<TExtractorProcess>();
        FExtractor->OnFinished = [this](const TExtractorResult& result) {
            QString why = result.Reason;
            TExtractorVideo video;
            if (result.Ok && ParseExtractorVideo(result.Output, FExtractAddress, video, why)) {
                TExtractorAnswerCache::Shared().Store(FExtractAddress, video);
                Extracted(video);
                return;
            }
            // A guarded address gets one more try with the chosen browser's
            // cookies; every other address goes without them.
            if (!result.Ok && CookiesMayHelp(result.Trouble) && !FWithCookies &&
                !TExtractorProcess::CookieArguments().isEmpty()) {
                FWithCookies = true;
                FExtractor->Start(TExtractorProcess::VideoArguments(FExtractAddress, true));
                return;
            }
            FLastError = why;
            FLastTrouble = result.Trouble;
            if (OnBadResponse)
                OnBadResponse(why);
            GiveUp();
        };
    }
    FExtractor->Start(TExtractorProcess::VideoArguments(FExtractAddress));
}

void TYoutubeFLVGet::Abort()
{
    if (FSD)
        FSD->Abort();
    RetireSecondClient();
    if (FExtractor)
        FExtractor->Abort();
    ++FGeneration;
    FWaiting = false;
}

bool TYoutubeFLVGet::Busy() const
{
    return (FSD && FSD->Busy()) || FID != nullptr || (FExtractor && FExtractor->Busy()) || FWaiting;
}

// May be called from within the client's own callback, where deleting the client would destroy the
// object still running. Moving it to FRetired empties FID at once, so Busy no longer counts it and
// Get can create a new one straight away; the queued call frees it later.
void TYoutubeFLVGet::RetireSecondClient()
{
    if (!FID)
        return;
    FID->Terminate();
    FRetired.push_back(std::move(FID));
    QMetaObject::invokeMethod(
        this, [this] { FRetired.clear(); }, Qt::QueuedConnection);
}

void TYoutubeFLVGet::RequestString(const QString& url)
{
    SD().SetURL(url);
    SD().GetString();
}

void TYoutubeFLVGet::GiveUp()
{
    if (OnGiveUp)
        OnGiveUp(this);
}

// Only a failed watch page has a second source. The method is changed before the new request, so
// that DoneString reads the answer as video information and another failure gives up instead of
// looping.
void TYoutubeFLVGet::SdError()
{
    if (FGetMethod != KFromWatch)
        return GiveUp();
    FGetMethod = KFromGetInfo;
    RequestString(FYoutubeGetInfoURI + FYoutubeID);
}

void TYoutubeFLVGet::DoneString(const QString& aResult)
{
    if (FID)
        RetireSecondClient(); // its answer is in hand; nothing more will come from it
    // Cleared first, because after the switch an empty address is the sign that no rule found one.
    FYoutubeFLVURI.clear();
    try {
        switch (FGetMethod) {
        case KFromGetInfo: {
            TNameValueList pairs;
            ParseQueryString(aResult, pairs, true);
            TokenRule(pairs.Value(QStringLiteral("token")), pairs);
            break;
        }
        case KFromWatch: {
            QString block;
            FirstGroup(FYoutubeWatchPattern, aResult, block);
            if (!FSplitStr.isEmpty())
                block.replace(FSplitStr, QStringLiteral("\n"));
            // Turns the page's quoted pairs into the name=value form that SetText takes: "t":
            // "abc" becomes t=abc.
            block.replace(QLatin1Char(':'), QLatin1Char('='));
            block.remove(QLatin1Char('"'));
            block.remove(QLatin1Char(' '));
            TNameValueList pairs;
            pairs.SetText(block);
            QString token = pairs.Value(QStringLiteral("t"));
            if (FNeedURLDecode)
                token = DecodeOrThrow(token);
            TokenRule(token, pairs);
            break;
        }
        case KFromWatch2: {
            // When the pattern finds nothing, the whole answer is read as the list of pairs.
            QString config = aResult;
            QString group;
            if (FirstGroup(FYoutubeWatchPattern2, aResult, group))
                config = group;
            const TNameValueList pairs = LinesOf(config, QStringLiteral("&"));
            const QString stream = pairs.Value(QStringLiteral("fmt_stream_map"));
            const QString url = pairs.Value(QStringLiteral("fmt_url_map"));
            const QString encoded = pairs.Value(QStringLiteral("url_encoded_fmt_stream_map"));
            // The first map that is not empty decides; if it yields no address, the others are not
            // tried. Decoding comes before the split because the separators may be encoded
            // themselves: "5%7Ca%2C18%7Cb" becomes "5|a,18|b".
            if (!stream.isEmpty())
                FormatMapRule(DecodeOrThrow(stream));
            else if (!url.isEmpty())
                FormatMapRule(DecodeOrThrow(url));
            else if (!encoded.isEmpty())
                EncodedMapRule(DecodeOrThrow(encoded));
            break;
        }
        case KFromExtractor:
            break; // the extractor reads the page itself
        }
    } catch (const EDecodeError&) {
        // A damaged answer counts as one without an address.
    }
    if (!FYoutubeFLVURI.isEmpty()) {
        if (OnURIGot)
            OnURIGot(FYoutubeFLVURI, -1);
    } else if (FGetMethod == KFromWatch) {
        FGetMethod = KFromGetInfo;
        // DoneString can be called directly with a page in hand, so an earlier request may still
        // be out.
        SD().Abort();
        RequestString(FYoutubeGetInfoURI + FYoutubeID);
    } else {
        GiveUp();
    }
}

// Sets the address only when there is a token; "a+b/c" is sent as "a%2Bb%2Fc". Without one
// FYoutubeFLVURI stays empty and the pairs are passed to OnBadResponse, one per line. Under
// KFromWatch that event therefore comes before the fallback request and does not mean that the
// resolution has ended.
void TYoutubeFLVGet::TokenRule(const QString& token, const TNameValueList& pairs)
{
    if (!token.isEmpty()) {
        // Encoded, so that a "+" or "/" of the token reaches the site as itself
        // and not as a space or a path separator.
        FYoutubeFLVURI = FYoutubeGetVideoURI + FYoutubeID + QStringLiteral("&t=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(token));
        return;
    }
    if (!OnBadResponse)
        return;
    QString text;
    for (const QString& line : pairs.Lines())
        text += line + QStringLiteral("\r\n");
    OnBadResponse(text);
}

// The first entry with two fields is the default, and each later one numbered above 5 replaces it,
// so the last of those wins. "5|a,18|b,34|c" gives "c", while "5|a,3|b" keeps "a". Entries without
// a "|" are skipped and do not count as the first.
void TYoutubeFLVGet::FormatMapRule(const QString& map)
{
    bool first = true;
    for (const QString& entry : map.split(QLatin1Char(','))) {
        const QStringList fields = entry.split(QLatin1Char('|'));
        if (fields.size() < 2)
            continue;
        if (first || fields[0].toInt() > 5)
            FYoutubeFLVURI = fields[1];
        first = false;
    }
}

void TYoutubeFLVGet::EncodedMapRule(const QString& map)
{
    for (const QString& entry : map.split(QLatin1Char(','))) {
        // Decoded a second time, and only after the split: a "%252C" inside an entry became "%2C"
        // in DoneString and turns into a comma here, where it can no longer cut the entry in two.
        // If several entries match, the last one stays.
        if (entry.contains(QLatin1String("x-flv")) && entry.contains(QLatin1String("itag=5")))
            FYoutubeFLVURI = DecodeOrThrow(entry);
    }
    if (FYoutubeFLVURI.isEmpty())
        return;
    // The stream's base address is the "url" pair before the question mark, and its parameters
    // follow it. "itag=5&url=X?id=7&sig=Q" gives X as the base and id and sig as parameters.
    // Without a question mark there are no parameters.
    const qsizetype question = FYoutubeFLVURI.indexOf(QLatin1Char('?'));
    const QString head = question < 0 ? FYoutubeFLVURI : FYoutubeFLVURI.left(question);
    const QString tail = question < 0 ? QString() : FYoutubeFLVURI.mid(question + 1);
    const TNameValueList front = LinesOf(head, QStringLiteral("&"));
    const TNameValueList params = LinesOf(tail, QStringLiteral("&"));
    QStringList values{front.Value(QStringLiteral("url"))};
    // The order must match the template, which is filled by position: the base address and these
    // 19 names serve the 20 "%s" of the built-in format. The value of "sig" lands under the label
    // "signature" there.
    static const char* const names[] = {"algorithm", "burst", "cp",      "expire", "factor", "fexp", "gcr",
                                        "id",        "ip",    "ipbits",  "itag",   "key",    "ms",   "mt",
                                        "mv",        "sig",   "sparams", "sver",   "upn"};
    for (const char* name : names) {
        const QString key = QString::fromLatin1(name);
        QString value = params.Value(key);
        // These two are encoded again after the decoding above; the other values go in as decoded.
        if (key == QLatin1String("fexp") || key == QLatin1String("sparams"))
            value = QString::fromLatin1(UrlFormEncode(value));
        // Appended even when empty, since leaving one out would move every later value under the
        // wrong label.
        values.append(value);
    }
    FYoutubeFLVURI = FillFLVURLFormat(FFLVURLFormat, values);
}
