#include "SitePages.h"

#include "Catalogue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace SitePages {

namespace {

constexpr int kResultsPerPage = 10;

// A song as JSON-LD, the structured description generic extractors read.
std::string VideoJsonLd(const std::string& host, const TSong& song);
constexpr int kChartRowsPerPage = 6;

// Shared by Head and by EmbedPage, which writes its own head element.
const char* const kStyle =
    "<style>\n"
    "body{font-family:Arial,sans-serif;margin:0;background:#f9f9f9;color:#222}\n"
    "#masthead{background:#fff;border-bottom:1px solid #ddd;padding:8px 16px}\n"
    "#content{max-width:960px;margin:16px auto}\n"
    ".result-item{list-style:none;display:flex;margin:0 0 14px}\n"
    ".video-time{position:relative;left:-40px;background:#000;color:#fff;font-size:11px}\n"
    ".page-link{padding:4px 8px;border:1px solid #ccc;margin:2px}\n"
    ".current{font-weight:bold}\n"
    "</style>\n";

// Leaves the body and the "content" div open, so a page that starts with it has to end with Foot.
// The title is escaped here and must be passed raw, or it would be escaped twice. The script
// defines yt.setConfig, which the watch page calls further down.
std::string Head(const std::string& title)
{
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
           HtmlEscape(title) + " - SiteSim Video</title>\n" + kStyle +
           "<script>var yt = yt || {}; yt.config_ = {}; yt.setConfig = function(c){for (var k in c) "
           "yt.config_[k] = c[k];};</script>\n</head>\n<body>\n"
           "<div id=\"masthead\"><a href=\"/\" id=\"logo\">SiteSim Video</a>\n"
           "<form action=\"/results\" method=\"get\"><input type=\"text\" name=\"search_query\">"
           "<button type=\"submit\">Search</button></form></div>\n<div id=\"content\">\n";
}

// The first closing tag belongs to the "content" div opened by Head or EmbedPage; a page closes
// its own inner elements before this.
std::string Foot()
{
    return "</div>\n<div id=\"footer\"><a href=\"/page/about\">About</a> | <a href=\"/page/terms\">Terms</a>"
           "</div>\n</body>\n</html>\n";
}

// Relies on the defaults of TReply for status 200 and the HTML content type.
TReply Html(std::string body)
{
    TReply reply;
    reply.Body = std::move(body);
    return reply;
}

TReply Text(std::string body)
{
    TReply reply;
    reply.ContentType = "text/plain; charset=utf-8";
    reply.Body = std::move(body);
    return reply;
}

std::string WatchAddress(const std::string& host, const std::string& id)
{
    return "http://" + host + "/watch?v=" + id;
}

// The signature depends on the id alone, so the addresses of one song differ just in itag.
std::string StreamAddress(const std::string& host, const std::string& id, int itag)
{
    return "http://" + host + "/videoplayback?id=" + id + "&itag=" + std::to_string(itag) +
           "&sig=" + SongSignature(id);
}

// The stream parameters of the encoded map, in the order of their names.
std::string EncodedStreamQuery(const std::string& id, int itag)
{
    // The lists in fexp and sparams are encoded here on their own, so their commas are already %2C
    // before the whole query is encoded again as part of a map.
    return "algorithm=throttle-factor&burst=40&cp=U0hRSlNQUF9FSkNOMl9MSlpJ&expire=1893456000&factor=1.25"
           "&fexp=" +
           FormEncode("905602,907217,910207") + "&gcr=us&id=" + id +
           "&ip=127.0.0.1&ipbits=8&itag=" + std::to_string(itag) +
           "&key=yt1&ms=au&mt=1302000000&mv=m&sig=" + SongSignature(id) +
           "&sparams=" + FormEncode("id,expire,ip,ipbits,itag,algorithm,burst,factor") +
           "&sver=3&upn=c2l0ZXNpbQ";
}

std::string FormatMap(const std::string& host, const std::string& id)
{
    // Format 5 last, so the rule "last entry above 5, else the first" picks 18.
    return FormEncode("34|" + StreamAddress(host, id, 34) + ",18|" + StreamAddress(host, id, 18) + ",5|" +
                      StreamAddress(host, id, 5));
}

// Values are encoded in layers that a reader must undo from the outside in: the query, then the
// url field, then the joined map. A comma in sparams is %2C in the query, %252C in the url field
// and %25252C in the result.
std::string EncodedFormatMap(const std::string& host, const std::string& id)
{
    const std::string base = "http://" + host + "/videoplayback";
    const std::string mp4 = "url=" + FormEncode(base + "?" + EncodedStreamQuery(id, 18)) +
                            "&quality=medium&fallback_host=tc.v1.cache1.example&type=" +
                            FormEncode("video/mp4; codecs=\"avc1.42001E, mp4a.40.2\"") + "&itag=18";
    const std::string flv =
        "url=" + FormEncode(base + "?" + EncodedStreamQuery(id, 5)) +
        "&quality=small&fallback_host=tc.v2.cache2.example&type=" + FormEncode("video/x-flv") + "&itag=5";
    // After one decoding the commas left bare are those between entries, because the comma inside
    // the codecs text was encoded with its field. Splitting on commas must therefore come before
    // decoding the fields.
    return FormEncode(mp4 + "," + flv);
}

} // namespace

// Covers both kinds of quote, so the result fits in element text and in quoted attributes. Each
// input character is looked at once, so the "&" of an entity just written is not escaped again.
// Bytes of UTF-8 sequences pass through unchanged.
std::string HtmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Encodes byte by byte, with a space as "+": "A&B c" becomes "A%26B+c", and a two-byte UTF-8
// letter becomes two %XX groups. The apostrophe is left as it is, so a result meant for single
// quotes needs HtmlEscape as well.
std::string FormEncode(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        // isalnum needs a non-negative value and the hex lookup needs an index of 0 to 15; a
        // signed char above 127 would break both.
        const auto c = static_cast<unsigned char>(ch);
        // strchr also finds the terminating zero of its string, so without the test for 0 a zero
        // byte would count as allowed.
        if (std::isalnum(c) != 0 || (c != 0 && std::strchr("*@._-$!'()", c) != nullptr)) {
            out += char(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

TReply Search(const std::string& host, const std::string& query, int page)
{
    const std::vector<const TSong*> found = SearchSongs(query);
    // Rounds up, with at least one page: 23 songs give (23 + 9) / 10 = 3.
    const int pages = std::max(1, int((found.size() + kResultsPerPage - 1) / kResultsPerPage));
    // The lower bound keeps page - 1 from going negative before the cast to size_t. The upper
    // bound is not the page count: a page beyond the last shows an empty list, still with the
    // total and the pager.
    page = std::clamp(page, 1, 1000000);
    std::string html = Head(query) + "<div id=\"results\">\n<p class=\"num-results\">About " +
                       FormatThousands(static_cast<long long>(found.size())) +
                       " results</p>\n<ol class=\"item-section\">\n";
    // Page 3 starts at index 20; with 23 songs the loop then stops at the end of the list after
    // three items.
    const size_t first = size_t(page - 1) * kResultsPerPage;
    for (size_t i = first; i < found.size() && i < first + kResultsPerPage; ++i) {
        const TSong& s = *found[i];
        // Escaped once and used twice, in the title attribute and as the link text.
        const std::string title = HtmlEscape(s.Title);
        html += "<li class=\"result-item\" data-video-id=\"" + s.Id + "\">\n";
        html += "  <div class=\"thumb\"><a href=\"" + WatchAddress(host, s.Id) + "\"><img src=\"/vi/" + s.Id +
                "/default.jpg\" width=\"120\" height=\"90\" alt=\"\"></a>"
                "<span class=\"video-time\">" +
                FormatDuration(s.Seconds) + "</span></div>\n";
        html += "  <div class=\"details\">\n    <h3 class=\"video-title\"><a class=\"title-link\" href=\"" +
                WatchAddress(host, s.Id) + "\" title=\"" + title + "\">" + title + "</a></h3>\n";
        html += "    <div class=\"meta\"><span class=\"byline\">by <a href=\"/user/" + FormEncode(s.Artist) +
                "\">" + HtmlEscape(s.Artist) + "</a></span>";
        // A negative number of views stands for no count, and the element is left out altogether,
        // so readers of the page must cope without it.
        if (s.Views >= 0)
            html += " <span class=\"view-count\">" + FormatThousands(s.Views) + " views</span>";
        html += "</div>\n  </div>\n</li>\n";
    }
    html += "</ol>\n";
    if (found.empty())
        html += "<p class=\"no-results\">No results for <b>" + HtmlEscape(query) + "</b>.</p>\n";
    if (pages > 1) {
        html += "<div class=\"pager\">\n";
        for (int p = 1; p <= pages; ++p) {
            // FormEncode lets an apostrophe through, so the query is also escaped for the
            // attribute. If the requested page is past the last, no link is marked as current.
            html += std::string("<a class=\"page-link") + (p == page ? " current" : "") +
                    "\" href=\"/results?search_query=" + HtmlEscape(FormEncode(query)) +
                    "&amp;page=" + std::to_string(p) + "\">" + std::to_string(p) + "</a>\n";
        }
        html += "</div>\n";
    }
    html += "</div>\n" + Foot();
    return Html(html);
}

TReply Chart(const std::string& genre, int page)
{
    const std::vector<const TSong*> songs = GenreSongs(genre);
    std::string html = Head("Top songs: " + genre) + "<h2>Top songs</h2>\n<table class=\"chart\">\n<tbody>\n";
    // Clamped like the search page, and positions run on across pages: page 2 starts at index 6
    // and shows position 7.
    const size_t first = size_t(std::clamp(page, 1, 100000) - 1) * kChartRowsPerPage;
    for (size_t i = first; i < songs.size() && i < first + kChartRowsPerPage; ++i) {
        const TSong& s = *songs[i];
        // An artist the chart does not know is written as a single space.
        const std::string artist = s.Title == "Quiet Harbor" ? " " : HtmlEscape(s.Artist);
        html += "<tr class=\"chart-row\">\n  <td class=\"pos\">" + std::to_string(i + 1) +
                "</td>\n  <td class=\"song-title\">" + HtmlEscape(s.Title) +
                "</td>\n  <td class=\"song-artist\">" + artist + "</td>\n</tr>\n";
    }
    // The row template the chart's script clones; it is part of every page.
    html +=
        "<tr class=\"chart-row\" style=\"display:none\" id=\"row-template\">\n  <td class=\"pos\">0</td>\n"
        "  <td class=\"song-title\">__title__</td>\n  <td class=\"song-artist\">__artist__</td>\n</tr>\n";
    // Nothing on the page tells how many pages there are; past the end the table holds just the
    // hidden template row, so an empty chart page still contains one "chart-row".
    html += "</tbody>\n</table>\n" + Foot();
    return Html(html);
}

// The id is echoed without a catalogue lookup, so an unknown id is answered with OK as well.
TReply TaskStart(const std::string& id)
{
    return Text("OK\nvideo_id=" + id + "\n");
}

// The maps argument picks the stream lists in the player config: "stream", "url" or "encoded"
// gives that one, "all" gives the three together, and another value gives none. Without withToken
// the "t" field is missing from flashvars. Both texts end up inside quoted script strings, so what
// goes into them must not bring quotes or backslashes.
TReply Watch(const std::string& host, const std::string& id, const std::string& maps, bool withToken)
{
    // The lookup comes before the id is written anywhere, so an unknown id ends as a 404 page
    // without reaching the script.
    const TSong* song = FindSong(id);
    if (song == nullptr)
        return ErrorReply(404, "Not Found");
    const std::string seconds = std::to_string(song->Seconds);
    std::string flashvars = "video_id=" + id + "&l=" + seconds;
    if (withToken)
        flashvars += "&t=" + FormEncode(SongToken(id));
    // The key is the first 16 characters of the signature used in the stream addresses, or all of
    // it if it is shorter.
    flashvars += "&sk=" + SongSignature(id).substr(0, 16) + "&fmt_map=" + FormEncode("34/640x360/9/0/115");
    std::string config = "video_id=" + id + "&length_seconds=" + seconds;
    // The stream and url fields carry the same map under different names. Each map was encoded as
    // a whole, so its own "&" and "=" cannot be taken for separators of the config.
    if (maps == "all" || maps == "stream")
        config += "&fmt_stream_map=" + FormatMap(host, id);
    if (maps == "all" || maps == "url")
        config += "&fmt_url_map=" + FormatMap(host, id);
    if (maps == "all" || maps == "encoded")
        config += "&url_encoded_fmt_stream_map=" + EncodedFormatMap(host, id);
    config += "&ts=1302000000";

    std::string html = Head(song->Title);
    // Old Internet Explorer runs the conditional comment, which adds a "!" and makes isIE true;
    // other browsers see plain false and write the embed element. The flashvars are in the embed
    // branch, so a program reading the page text finds them there without running the script.
    html += "<div id=\"watch-player\"></div>\n<script>\n"
            "var isIE = /*@cc_on!@*/false;\n"
            "var swfHTML = (isIE) ? \"<object width=\\\"640\\\" height=\\\"385\\\" "
            "classid=\\\"clsid:d27cdb6e-ae6d-11cf-96b8-444553540000\\\"><param name=\\\"movie\\\" "
            "value=\\\"/player.swf\\\"></param></object>\" : \"<embed width=\\\"640\\\" height=\\\"385\\\" "
            "type=\\\"application/x-shockwave-flash\\\" src=\\\"/player.swf\\\" flashvars=\\\"" +
            flashvars +
            "\\\" allowscriptaccess=\\\"always\\\" allowfullscreen=\\\"true\\\"></embed>\";\n"
            "document.getElementById('watch-player').innerHTML = swfHTML;\n</script>\n";
    html += "<script type=\"application/ld+json\">" + VideoJsonLd(host, *song) + "</script>\n";
    // Uses the yt object set up in Head, so this script has to come after it in the page.
    html += "<script>\nyt.setConfig({'PLAYER_CONFIG': {\"url\": \"/player.swf\", \"args\": \"" + config +
            "\"}});\n</script>\n";
    html += "<h1 id=\"watch-headline-title\">" + HtmlEscape(song->Title) +
            "</h1>\n<p class=\"watch-owner\">" + HtmlEscape(song->Artist) + "</p>\n";
    if (song->Views >= 0)
        html += "<p class=\"watch-view-count\">" + FormatThousands(song->Views) + " views</p>\n";
    html += Foot();
    return Html(html);
}

// Answers as one line of key=value pairs joined by "&", for programs rather than browsers. An
// unknown id is not an HTTP error here: the status stays 200 and the text says status=fail, so a
// client has to read the body to notice.
TReply VideoInfo(const std::string& host, const std::string& id, bool withToken)
{
    const TSong* song = FindSong(id);
    if (song == nullptr)
        return Text("status=fail&errorcode=150&reason=" + FormEncode("This video is unavailable."));
    // Title and author are encoded because a bare "&" in either would start a new field.
    std::string answer = "status=ok&video_id=" + id + "&title=" + FormEncode(song->Title) +
                         "&author=" + FormEncode(song->Artist) +
                         "&length_seconds=" + std::to_string(song->Seconds);
    if (withToken)
        answer += "&token=" + FormEncode(SongToken(id));
    answer += "&thumbnail_url=" + FormEncode("http://" + host + "/vi/" + id + "/default.jpg") +
              "&fmt_list=" + FormEncode("34/640x360,18/640x360,5/320x240") + "&timestamp=1302000000";
    // The sound of the stream every address of this song serves (see MediaCache).
    if (song->Kind == TAudioKind::WebmOpus)
        answer += "&audio_codec=opus&audio_bitrate=96000";
    else
        answer += std::string("&audio_codec=aac&audio_bitrate=") + (song->Large ? "320000" : "128000");
    return Text(answer);
}

// One key=value pair per line, ended by CRLF, with the caller's magic word echoed first. The info
// and page lines are present just for result 1, while the banner and help addresses are sent with
// each result.
TReply Update(const std::string& host, const std::string& magicWord, int result)
{
    std::string answer = "magicword=" + magicWord + "\r\nResult=" + std::to_string(result) + "\r\n";
    if (result == 1)
        answer += "info=Tunewell 1.0.1.0 is ready.<BR>It finds songs faster and fixes the download list.\r\n"
                  "page=http://" +
                  host + "/page/download\r\n";
    answer += "Banner.Main.RemoteURL=http://" + host + "/banner/main.html\r\n";
    answer += "__MODIFY__.URL.help=http://" + host + "/page/help\r\n";
    return Text(answer);
}

TReply HotSongs(const std::string& host, bool push)
{
    // The pointers are used after the loop ends, so Songs() has to return storage that stays in
    // place.
    std::vector<const TSong*> songs;
    for (const TSong& s : Songs()) {
        if (!s.Large)
            songs.push_back(&s);
    }
    // Most viewed first; the stable sort keeps catalogue order among equal counts, so the page is
    // the same each time. Songs with a negative count sink to the end.
    std::stable_sort(songs.begin(), songs.end(),
                     [](const TSong* a, const TSong* b) { return a->Views > b->Views; });
    // The min lets resize shrink the list but never grow it, which would add null pointers that
    // the loop below follows.
    songs.resize(std::min<size_t>(songs.size(), 12));
    std::string html = Head("Hot songs") + "<h2>Hot songs this week</h2>\n<ol class=\"hot-songs\">\n";
    int pid = 0;
    for (const TSong* s : songs) {
        // Titles in command links are encoded twice, as the program's own pages carry them.
        const std::string keyword = FormEncode(s->Title + " " + s->Artist);
        std::string titleTwice = FormEncode(s->Title);
        // Encodes just the "%" signs again. "Rock & Roll" is "Rock+%26+Roll" after the first pass
        // and "Rock+%2526+Roll" here, whereas a second FormEncode would also turn each "+" into
        // %2B.
        std::string twice;
        for (const char c : titleTwice)
            twice += c == '%' ? std::string("%25") : std::string(1, c);
        // The keyword is encoded once and the title twice, so the two links need different
        // decoding. PID counts the listed songs from 0 in the order shown.
        html += "<li><a href=\"xmd:ACTION=Search&amp;KEYWORD=" + keyword + "\">" + HtmlEscape(s->Title) +
                "</a> by " + HtmlEscape(s->Artist) +
                " <a class=\"dl\" href=\"xmd:ACTION=Download&amp;ID=" + s->Id + "&amp;TITLE=" + twice +
                "&amp;LONG=" + std::to_string(s->Seconds) + "&amp;PID=" + std::to_string(pid++) +
                "&amp;PAGE=1\">Download</a> <a href=\"" + WatchAddress(host, s->Id) +
                "\">Watch on the site</a></li>\n";
    }
    html += "</ol>\n<p><a href=\"http://" + host + "/info\">What is new</a></p>\n";
    // The script acts on the first search link every 200 ms without a user, in turn by setting
    // location.href and by clicking, starting with location.href. window.pushes counts the
    // attempts, and stopPushing ends them and returns that count.
    if (push)
        html += "<script>\nwindow.pushes = 0;\n"
                "var pusher = setInterval(function () {\n"
                "  var a = document.querySelector('a[href*=\"ACTION=Search\"]');\n"
                "  if (!a) return;\n"
                "  if (window.pushes++ % 2 == 0) location.href = a.getAttribute('href'); else a.click();\n"
                "}, 200);\n"
                "window.stopPushing = function () { clearInterval(pusher); return window.pushes; };\n"
                "</script>\n";
    html += Foot();
    return Html(html);
}

TReply Info(const std::string& host)
{
    return Html(
        Head("What is new") +
        "<h2>What is new</h2>\n<p>Fresh songs every week. Search by title or artist, preview, and save "
        "the sound.</p>\n<p><a href=\"http://" +
        host + "/hot\">Hot songs</a></p>\n" + Foot());
}

// A complete small document of its own, without the header and footer of the other pages. The name
// goes into an id attribute and is therefore escaped.
TReply Banner(const std::string& host, const std::string& name)
{
    return Html("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Banner</title></head>\n"
                "<body style=\"margin:0;background:#234;color:#fff;font:12px Arial\">\n<div id=\"banner-" +
                HtmlEscape(name) + "\">New this week: <a style=\"color:#9cf\" href=\"http://" + host +
                "/hot\">hot songs</a></div>\n</body></html>\n");
}

// Head gets the raw name because it escapes the title itself; the heading below has to do its own
// escaping.
TReply Simple(const std::string& host, const std::string& name)
{
    return Html(Head(name) + "<h2>" + HtmlEscape(name) +
                "</h2>\n<p>This page belongs to the demo site.</p>\n" + "<p><a href=\"http://" + host +
                "/info\">Back</a></p>\n" + Foot());
}

namespace {

std::string EmbedAddress(const std::string& host, const std::string& id)
{
    return "http://" + host + "/v/" + id;
}

// Escapes for a JSON string inside a <script> element: "</" never appears.
std::string JsonText(const std::string& text)
{
    std::string out;
    for (const char ch : text) {
        // As a signed char, each byte of a UTF-8 sequence would be negative, fall under the test
        // for control characters and be escaped wrongly.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '<' || c == '>' || c == '&' || c < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", c);
            out += code;
        } else {
            out += char(c);
        }
    }
    return out;
}

// The named entities HtmlEscape writes are among those XML predefines, and the apostrophe is
// numeric, so the result is valid in both. Another named HTML entity added there would break the
// feed.
std::string XmlEscape(const std::string& text)
{
    return HtmlEscape(text);
}

// Returns a bare JSON object for callers to place in a script element, which is why texts and
// addresses go through JsonText. The duration is minutes and seconds without hours: 245 seconds
// become PT4M5S, and 3700 become PT61M40S.
std::string VideoJsonLd(const std::string& host, const TSong& song)
{
    const std::string thumb = "http://" + host + "/vi/" + song.Id + "/default.jpg";
    const std::string mediaUrl = "http://" + host + "/media/" + song.Id;
    return "{\"@context\": \"https://schema.org\", \"@type\": \"VideoObject\", \"name\": \"" +
           JsonText(song.Title) + "\", \"description\": \"" + JsonText(song.Title + " by " + song.Artist) +
           "\", \"thumbnailUrl\": \"" + JsonText(thumb) + "\", \"duration\": \"PT" +
           std::to_string(song.Seconds / 60) + "M" + std::to_string(song.Seconds % 60) +
           "S\", \"uploadDate\": \"2011-04-12\", \"author\": {\"@type\": \"Person\", \"name\": \"" +
           JsonText(song.Artist) + "\"}, \"contentUrl\": \"" + JsonText(mediaUrl) +
           // With the type given, extractors take the address as it is
           // instead of fetching it to see what it is.
           "\", \"encodingFormat\": \"" + (song.Kind == TAudioKind::WebmOpus ? "audio/webm" : "audio/mp4") +
           "\"}";
}

} // namespace

// Writes its own head instead of calling Head, so it has no masthead and no yt object, but it
// opens the "content" div itself because Foot closes it. The media address appears in the
// structured data and in the data-src attribute, from which the script fills the player.
TReply EmbedPage(const std::string& host, const std::string& id)
{
    const TSong* song = FindSong(id);
    if (song == nullptr)
        return ErrorReply(404, "Not Found");
    const std::string thumb = "http://" + host + "/vi/" + id + "/default.jpg";
    const std::string mediaUrl = "http://" + host + "/media/" + id;
    const std::string json = VideoJsonLd(host, *song);
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
        HtmlEscape(song->Title) + " - SiteSim Video</title>\n<meta property=\"og:title\" content=\"" +
        HtmlEscape(song->Title) + "\">\n<meta property=\"og:image\" content=\"" + HtmlEscape(thumb) +
        "\">\n<meta property=\"og:type\" content=\"video.other\">\n"
        "<script type=\"application/ld+json\">" +
        json + "</script>\n" + kStyle + "</head>\n<body>\n<div id=\"content\">\n";
    // The player element is made by the script, so that the page's one
    // description of the song is the structured one above.
    html += "<div id=\"player\" data-src=\"" + HtmlEscape(mediaUrl) +
            "\"></div>\n<script>\nvar p = document.getElementById('player');\n"
            "var a = document.createElement('audio'); a.controls = true; a.src = p.dataset.src; "
            "p.appendChild(a);\n</script>\n";
    html += "<h1>" + HtmlEscape(song->Title) + "</h1>\n<p class=\"owner\">" + HtmlEscape(song->Artist) +
            "</p>\n" + Foot();
    return Html(html);
}

namespace {

TReply FeedOf(const std::string& host, const std::string& title, const std::vector<const TSong*>& songs)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
                      "xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">\n<channel>\n<title>" +
                      XmlEscape(title) + "</title>\n<link>http://" + host + "/</link>\n<description>" +
                      XmlEscape(title) + " on SiteSim Video</description>\n";
    for (const TSong* s : songs) {
        xml += "<item>\n  <title>" + XmlEscape(s->Title) + "</title>\n  <link>" + EmbedAddress(host, s->Id) +
               "</link>\n  <description>" + XmlEscape(s->Artist) + "</description>\n  <itunes:duration>" +
               FormatDuration(s->Seconds) + "</itunes:duration>\n  <itunes:image href=\"http://" + host +
               "/vi/" + s->Id + "/default.jpg\"/>\n</item>\n";
    }
    xml += "</channel>\n</rss>\n";
    TReply reply;
    reply.ContentType = "application/rss+xml; charset=utf-8";
    reply.Body = std::move(xml);
    return reply;
}

} // namespace

TReply Feed(const std::string& host, const std::string& query, const std::string& genre)
{
    std::vector<const TSong*> songs;
    std::string title;
    if (!query.empty()) {
        songs = SearchSongs(query);
        title = "Results for " + query;
    } else if (!genre.empty()) {
        songs = GenreSongs(genre);
        title = "Top songs: " + genre;
    } else {
        for (const TSong& s : Songs()) {
            if (!s.Large)
                songs.push_back(&s);
        }
        title = "All songs";
    }
    return FeedOf(host, title, songs);
}

TReply ListFeed(const std::string& host, const std::string& name, const std::vector<std::string>& ids)
{
    std::vector<const TSong*> songs;
    for (const std::string& id : ids) {
        if (const TSong* song = FindSong(id))
            songs.push_back(song);
    }
    return FeedOf(host, name, songs);
}

// One line per song with eight fields separated by tabs: id, title, artist, seconds, container,
// token, genre and size class. Fields are not escaped, so a tab or line break in a title would
// shift the columns. Unlike the hot list, it includes the large songs. The genre number is used
// directly as an index and must be within Genres().
TReply CatalogueText()
{
    std::string text;
    for (const TSong& s : Songs()) {
        text += s.Id + "\t" + s.Title + "\t" + s.Artist + "\t" + std::to_string(s.Seconds) + "\t" +
                (s.Kind == TAudioKind::WebmOpus ? "webm" : "m4a") + "\t" + SongToken(s.Id) + "\t" +
                Genres()[size_t(s.Genre)] + "\t" + (s.Large ? "large" : "normal") + "\n";
    }
    return Text(text);
}

} // namespace SitePages
