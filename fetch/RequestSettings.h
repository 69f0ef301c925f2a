// TRequestSettings: everything one HTTP request asks for. The fetcher
// component, a download task and the workers they start each hold one; a
// worker takes a copy of its owner's when it starts. TRequestProperties gives
// a component the request's published properties over its one copy.
#pragma once

#include "HttpTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The most an answer kept in memory may hold, by what is asked: pages and
// lists (the default), a video's information or watch page, the update answer.
// Real ones are a small fraction of these.
inline constexpr qint64 KDefaultMaxTextBytes = 16 * 1024 * 1024;
inline constexpr qint64 KMaxVideoInfoBytes = 4 * 1024 * 1024;
inline constexpr qint64 KMaxUpdateAnswerBytes = 1024 * 1024;

struct TRequestSettings
{
    QString AcceptTypes = QStringLiteral("*/*");
    QString Agent;
    QString URL;
    QString FileName; // where a file answer is stored
    QString UserName;
    QString Password;
    QString ContentType;  // header lines of a POST body; empty: a form-encoded body
    QByteArray PostQuery; // not empty: the request is a POST with this body
    QString Referer;
    // Further request header lines ("Name: value"), such as those an extractor
    // names for a media address; a line that could split the request or
    // names a header the fetcher sets itself is left out when sent.
    QStringList ExtraHeaders;
    // Cookies ("name=value; name2=value2") an extractor named for a media
    // address: sent to CookieHost only, never to a host a redirect leads to,
    // and never logged or written anywhere.
    QString Cookies;
    QString CookieHost;
    // A file answer is fetched in consecutive range requests of this many
    // bytes (0: in one request), for servers that cut or throttle large ones.
    qint64 ChunkSize = 0;
    // A look into a large file without fetching it: a text request for only
    // the bytes from RangeFirst to RangeLast (-1: to the end), kept as they
    // came instead of decoded. RangeFirst -1 asks for the whole answer.
    qint64 RangeFirst = -1;
    qint64 RangeLast = -1;
    bool BinaryData = false; // an answer without a length is refused
    bool UseCache = false;
    THttpCharset HttpCharset = KAnsi;
    int ReadTimeout = 60; // seconds without any data before the request fails; 0 waits for ever
    // A server that keeps a request alive with a trickle fails it too: under
    // LowSpeedLimit bytes a second for LowSpeedTime seconds. 0 turns it off.
    int LowSpeedLimit = 1024;
    int LowSpeedTime = 60;
    // The most body bytes an answer kept in memory may have, and a file
    // answer (0: no limit); past it the request fails and says so.
    qint64 MaxTextBytes = KDefaultMaxTextBytes;
    qint64 MaxFileBytes = 0;

    friend bool operator==(const TRequestSettings&, const TRequestSettings&) = default;
};

class TRequestProperties
{
public:
    // The whole request at once; the properties below read and write parts of it.
    const TRequestSettings& Settings() const { return FSettings; }
    void SetSettings(const TRequestSettings& v) { FSettings = v; }

    QString AcceptTypes() const { return FSettings.AcceptTypes; }
    void SetAcceptTypes(const QString& v) { FSettings.AcceptTypes = v; }
    QString Agent() const { return FSettings.Agent; }
    void SetAgent(const QString& v) { FSettings.Agent = v; }
    QString URL() const { return FSettings.URL; }
    void SetURL(const QString& v) { FSettings.URL = v; }
    QString FileName() const { return FSettings.FileName; }
    void SetFileName(const QString& v) { FSettings.FileName = v; }
    QString UserName() const { return FSettings.UserName; }
    void SetUserName(const QString& v) { FSettings.UserName = v; }
    QString Password() const { return FSettings.Password; }
    void SetPassword(const QString& v) { FSettings.Password = v; }
    QString ContentType() const { return FSettings.ContentType; }
    void SetContentType(const QString& v) { FSettings.ContentType = v; }
    QByteArray PostQuery() const { return FSettings.PostQuery; }
    void SetPostQuery(const QByteArray& v) { FSettings.PostQuery = v; }
    QString Referer() const { return FSettings.Referer; }
    void SetReferer(const QString& v) { FSettings.Referer = v; }
    QStringList ExtraHeaders() const { return FSettings.ExtraHeaders; }
    void SetExtraHeaders(const QStringList& v) { FSettings.ExtraHeaders = v; }
    QString Cookies() const { return FSettings.Cookies; }
    QString CookieHost() const { return FSettings.CookieHost; }
    void SetCookies(const QString& cookies, const QString& host)
    {
        FSettings.Cookies = cookies;
        FSettings.CookieHost = host;
    }
    qint64 ChunkSize() const { return FSettings.ChunkSize; }
    void SetChunkSize(qint64 v) { FSettings.ChunkSize = v; }
    bool BinaryData() const { return FSettings.BinaryData; }
    void SetBinaryData(bool v) { FSettings.BinaryData = v; }
    bool UseCache() const { return FSettings.UseCache; }
    void SetUseCache(bool v) { FSettings.UseCache = v; }
    THttpCharset HttpCharset() const { return FSettings.HttpCharset; }
    void SetHttpCharset(THttpCharset v) { FSettings.HttpCharset = v; }
    int ReadTimeout() const { return FSettings.ReadTimeout; }
    void SetReadTimeout(int v) { FSettings.ReadTimeout = v; }
    int LowSpeedLimit() const { return FSettings.LowSpeedLimit; }
    void SetLowSpeedLimit(int v) { FSettings.LowSpeedLimit = v; }
    int LowSpeedTime() const { return FSettings.LowSpeedTime; }
    void SetLowSpeedTime(int v) { FSettings.LowSpeedTime = v; }
    qint64 MaxTextBytes() const { return FSettings.MaxTextBytes; }
    void SetMaxTextBytes(qint64 v) { FSettings.MaxTextBytes = v; }
    qint64 MaxFileBytes() const { return FSettings.MaxFileBytes; }
    void SetMaxFileBytes(qint64 v) { FSettings.MaxFileBytes = v; }

protected:
    TRequestProperties() = default;
    explicit TRequestProperties(TRequestSettings settings) : FSettings(std::move(settings)) {}
    ~TRequestProperties() = default;

    TRequestSettings FSettings;
};
