// Shared records of the download side: the song or command a page hands over
// (TUrlInfo), the application's current state (TCurrentInfo), and the HTML
// entity decoder of the search pages.
#pragma once

#include "KTStrings.h"

#include <QString>

#include <cstdint>
#include <functional>

// How the download side asks the application to show a message box: the
// argument is the language key of the "MsgBox." group.
using TShowMessage = std::function<void(const QString& key)>;

enum EURLACTION : uint8_t
{
    UA_NONE = 0,
    UA_PLAY = 1,
    UA_DOWNLOAD = 2,
    UA_FLIPPAGE = 4,
    UA_SEARCH = 5,
};

struct TUrlInfo
{
    EURLACTION Action = UA_NONE;
    QString Id;
    QString SC_Key;
    QString Title;
    int32_t Long = 0;
    QString SavePath;
    int32_t Page = 0;
    QString ConvertType;
    QString Popularity;
    int32_t PId = 0;
    QString TempPath;
    QString Artist;
    QString Album;
    int32_t Bitrate = 0;
    QString Year;           // the release year for the tag, empty when not known
    int32_t Track = 0;      // the song's place in the list it was saved from; 0: none
    int32_t TrackCount = 0; // that list's length

    friend bool operator==(const TUrlInfo&, const TUrlInfo&) = default;
};

class TCurrentInfo
{
public:
    explicit TCurrentInfo(TShowMessage showMessage = {}) : FShowMessage(std::move(showMessage)) {}

    // Refills MDInfo from the settings; false (after telling the user to wait)
    // while the search address has not arrived yet.
    bool GetMDInfo();

    QString DownloadListFileName;
    TNameValueList MDInfo;
    int Page = 0;
    int PID = -1;
    QString Keyword;
    QString FlvURL;
    TUrlInfo URLInfo;
    int FlashPlayerWidth = 0;
    int FlashPlayerHeight = 0;

private:
    TShowMessage FShowMessage;
};

// "&quot;", "&#39;" and "&amp;" back into characters, in that order, so that
// an escaped entity is decoded once only; every other reference stays (the
// full decoder is HtmlDecode).
QString DecodeHtmlEntities(const QString& text);
