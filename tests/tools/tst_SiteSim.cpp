#include "HermeticEnv.h"
#include "KTIniDocument.h"
#include "KTStrings.h"
#include "KTUtils.h"
#include "SingleDownloader.h"
#include "SiteSim.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>

namespace {

// The inverted greediness makes a plain ".*" stop at the first possible end, so neighbouring
// entries are not swallowed as one match; the dot also crosses line ends because an entry can span
// several lines.
const QRegularExpression::PatternOptions kEntryOptions =
    QRegularExpression::DotMatchesEverythingOption | QRegularExpression::InvertedGreedinessOption;

QString DecodeEntities(QString text)
{
    // "&amp;" comes last: "&amp;quot;" must end as the text "&quot;", while decoding the ampersand
    // first would turn it into a quote. "&lt;" and "&gt;" stay as they are, and the title tests
    // count on that.
    return text.replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&#39;"), QLatin1String("'"))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
}

QStringList AllGroups(const QString& pattern, const QString& text, QRegularExpression::PatternOptions options)
{
    QStringList found;
    // Only the first capture group of each match is kept, in page order; text without a match
    // gives an empty list.
    QRegularExpressionMatchIterator it = QRegularExpression(pattern, options).globalMatch(text);
    while (it.hasNext())
        found << it.next().captured(1);
    return found;
}

QString FirstGroup(const QString& pattern, const QString& text)
{
    // Default options apply here, unlike for the entry patterns: the dot stops at a line end and
    // quantifiers are greedy. No match gives an empty string.
    return QRegularExpression(pattern).match(text).captured(1);
}

// Minutes and seconds of a duration wrapped in an element.
int RuntimeSeconds(QString text)
{
    // "<b>3:25</b>" is cut to "3:25</b>", then to "3:25", which gives 3 * 60 + 25 = 205. Without a
    // ">" indexOf returns -1, so the cut starts at 0 and keeps the text.
    text = text.mid(text.indexOf(QLatin1Char('>')) + 1);
    text = text.left(text.indexOf(QLatin1Char('<')));
    const QStringList parts = text.split(QLatin1Char(':'));
    return parts.value(0).toInt() * 60 + parts.value(1).toInt();
}

} // namespace

class TestSiteSim : public QObject
{
    Q_OBJECT

    std::unique_ptr<HermeticEnv> m_env;
    // Members are destroyed in reverse order, so the site is stopped before m_env goes.
    TSiteSim m_site;
    TKTIniDocument m_const;
    QList<TSiteSim::TSong> m_songs;

    QString Setting(const QString& key) const
    {
        // The result is a fresh string each time, so tests may edit it in place without changing
        // the loaded settings.
        return m_site.Rebase(m_const.ReadString(QStringLiteral("setting"), key));
    }

    // One request with the program's fetcher; empty on failure.
    struct TAnswer
    {
        int Status = 0;
        QString ContentRange;
        QByteArray Body;
    };
    // A GET of the site's pathAndQuery with an optional Range header, as it came.
    TAnswer Get(const QString& pathAndQuery, const QByteArray& range = {})
    {
        QNetworkAccessManager manager;
        QNetworkRequest request{QUrl(m_site.Url(pathAndQuery))};
        if (!range.isEmpty())
            request.setRawHeader("Range", range);
        QNetworkReply* reply = manager.get(request);
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        TAnswer answer;
        // An HTTP error still finishes with its status and headers, which lets the tests compare
        // 404 and 416. If no HTTP answer came at all, the attribute is invalid and Status is 0.
        answer.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.ContentRange = QString::fromLatin1(reply->rawHeader("Content-Range"));
        answer.Body = reply->readAll();
        delete reply;
        return answer;
    }

    QString Fetch(const QString& url, bool* ok = nullptr)
    {
        TSingleDownloader sd;
        sd.SetURL(url);
        sd.SetHttpCharset(KUTF8);
        sd.SetWaitThread(true);
        QString text;
        // The callback writes into a local variable, so it must have run before this function
        // returns; that is why the waiting mode is set before GetString.
        sd.OnDoneString = [&](QObject*, const QString& s) { text = s; };
        sd.GetString();
        if (ok != nullptr)
            *ok = sd.Result();
        return text;
    }

    bool FetchFile(const QString& url, const QString& target)
    {
        TSingleDownloader sd;
        sd.SetURL(url);
        sd.SetFileName(target);
        sd.SetBinaryData(true);
        sd.SetWaitThread(true);
        sd.GetFile();
        // The tests use this result both ways: true for a download that must work, false for one
        // the site must refuse.
        return sd.Result();
    }

    // Codec name and duration as an independent reader sees them.
    static QStringList Probe(const QString& file)
    {
        QProcess probe;
        // With "csv=p=0" the values come without section names, the codec on the first line and
        // the duration in seconds on the second. ffprobe must be on the PATH; without it the list
        // is empty and the callers' comparisons fail.
        probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                                "stream=codec_name:format=duration", "-of", "csv=p=0", file});
        probe.waitForFinished(30000);
        return QString::fromLatin1(probe.readAllStandardOutput())
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    const TSiteSim::TSong* SongWithPlusToken() const
    {
        // A "+" is the character that shows whether a token was encoded properly on its way
        // through an address. The pointer refers into m_songs, so it holds only while that list is
        // unchanged; null means that no such song exists.
        for (const auto& song : m_songs) {
            if (song.Token.contains(QLatin1Char('+')) && !song.Large)
                return &song;
        }
        return nullptr;
    }

    QStringList SearchEntries(const QString& query, int page, QStringList* pages = nullptr)
    {
        // The encoded query is appended directly, so the configured address has to end where the
        // search words belong. One fetch serves both the entries and the page numbers.
        const QString url = Setting(QStringLiteral("SearchKeyURL")) + PercentEncode(query) +
                            QStringLiteral("&page=") + QString::number(page);
        const QString html = Fetch(url);
        if (pages != nullptr)
            *pages = AllGroups(Setting(QStringLiteral("Pattern.pages")), html, kEntryOptions);
        return AllGroups(Setting(QStringLiteral("Pattern.entry")), html, kEntryOptions);
    }

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<HermeticEnv>();
        QVERIFY2(m_site.Start(), qPrintable(m_site.ErrorString()));
        // The constants as the program reads them: the demo site's profile
        // (its pages' addresses and patterns) over the shipped const.dat; the
        // first of duplicate keys wins.
        const QString both = m_env->Root() + QStringLiteral("/constants.dat");
        HermeticEnv::WriteFile(both,
                               (TSiteSim::DemoProfile() + QLatin1Char('\n') +
                                TSiteSim::ShippedConstants().replace(QLatin1String("[setting]"), QString()))
                                   .toUtf8());
        QVERIFY(m_const.LoadFromFile(both));
        QVERIFY(m_const.ReadString("setting", "SearchKeyURL")
                    .startsWith(QLatin1String("http://127.0.0.1:47800/")));
        m_songs = TSiteSim::Catalogue();
        QVERIFY(m_songs.size() >= 30);
    }

    void catalogue()
    {
        QSet<QString> ids;
        int longSongs = 0;
        for (const auto& song : m_songs) {
            // Exactly eleven letters, digits, "_" or "-": the anchors reject anything longer or
            // shorter.
            QVERIFY2(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{11}$")).match(song.Id).hasMatch(),
                     qPrintable(song.Id));
            ids.insert(song.Id);
            // Counts songs of two minutes or more that are not marked large; the "several minutes"
            // row of mediaIsDecodableAudio needs one of them.
            longSongs += song.Seconds >= 120 && !song.Large ? 1 : 0;
        }
        // A set drops duplicates, so the sizes agree only when every Id is unique.
        QCOMPARE(ids.size(), m_songs.size());
        QVERIFY(longSongs >= 2);
        QVERIFY(SongWithPlusToken() != nullptr);
    }

    void searchPages()
    {
        int expected = 0;
        // Repeats the site's search on the catalogue: title and artist joined by a space, case
        // ignored. Each true adds 1.
        for (const auto& song : m_songs)
            expected += QString(song.Title + QLatin1Char(' ') + song.Artist)
                            .contains(QLatin1String("love"), Qt::CaseInsensitive);
        // A page holds ten entries, so the second page has something to show only above that
        // number.
        QVERIFY(expected > 10);
        QStringList pages;
        const QStringList first = SearchEntries(QStringLiteral("love"), 1, &pages);
        const QStringList second = SearchEntries(QStringLiteral("love"), 2);
        QCOMPARE(first.size(), 10);
        // Both pages together must give every hit, so this also requires the number of matching
        // songs to stay between 11 and 20; more songs with "love" in the catalogue would need a
        // third page here.
        QCOMPARE(first.size() + second.size(), expected);
        QCOMPARE(pages, (QStringList{"1", "2"}));
        for (const QString& entry : first + second) {
            const QString id = FirstGroup(Setting(QStringLiteral("Pattern.id")), entry);
            const auto song =
                std::find_if(m_songs.begin(), m_songs.end(), [&](const auto& s) { return s.Id == id; });
            // Has to come before song is dereferenced for the duration below; the message shows
            // the entry whose Id was not found.
            QVERIFY2(song != m_songs.end(), qPrintable(entry));
            // DecodeEntities leaves "&lt;" alone, so a "<" can only be markup that the title
            // pattern let through.
            QCOMPARE(
                DecodeEntities(FirstGroup(Setting(QStringLiteral("Pattern.title")), entry)).contains('<'),
                false);
            const QString duration = FirstGroup(Setting(QStringLiteral("Pattern.duration")), entry);
            QVERIFY2(duration.startsWith(QLatin1Char('<')), qPrintable(duration)); // wrapped in an element
            QCOMPARE(RuntimeSeconds(duration), song->Seconds);
        }
        QString views;
        for (const QString& entry : first) {
            const QString count = FirstGroup(Setting(QStringLiteral("Pattern.popularity2")), entry);
            // Small counts have no comma, so one that has is picked, to test the grouping below.
            if (count.contains(QLatin1Char(',')))
                views = count;
        }
        // "1,234,567" passes, "1234,567" does not. If no entry had a comma, views is still empty
        // and fails here as well.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{1,3}(,\\d{3})+$")).match(views).hasMatch(),
                 qPrintable(views));
        // The call overwrites pages, so the next check sees the answer to this search and not the
        // two pages from before.
        QVERIFY(SearchEntries(QStringLiteral("zzzz nothing"), 1, &pages).isEmpty());
        QVERIFY(pages.isEmpty());
    }

    void searchTitles_data()
    {
        // Each query has to find exactly one song. The title column is the text after
        // DecodeEntities, not the raw HTML.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("title");
        QTest::newRow("ampersand") << "rock roll"
                                   << "Rock & Roll Tonight";
        QTest::newRow("apostrophes") << "believin"
                                     << "Don't Stop Believin' in Love";
        QTest::newRow("quotes") << "quoted"
                                << "\"Quoted\" Love Memories";
        QTest::newRow("non-ASCII letters")
            << QString::fromUtf8("caf\xC3\xA9") << QString::fromUtf8("Caf\xC3\xA9 del Mar Sunrise");
        // The query differs in case from the title, so a search that folds only ASCII letters
        // finds nothing.
        QTest::newRow("Cyrillic, other case")
            << QString::fromUtf8("\xD0\x9D\xD0\x9E\xD0\xA7\xD0\xAC")
            << QString::fromUtf8("\xD0\x9D\xD0\xBE\xD1\x87\xD1\x8C \xD0\xB8 "
                                 "\xD0\xBB\xD1\x8E\xD0\xB1\xD0\xBE\xD0\xB2\xD1\x8C");
        QTest::newRow("file-name characters") << "path breakers"
                                              << "AC/DC: Who? Me* Back\\Slash Love";
        QTest::newRow("longer than thirty")
            << "verbose"
            << "A Very Long Love Song Title That Goes On Well Beyond Thirty Characters";
        // The query joins title and artist with " - ", yet the title found must be the title
        // alone.
        QTest::newRow("a category song's title - artist")
            << QString::fromUtf8("Caf\xC3\xA9 del Mar Sunrise - Zo\xC3\xAB Almeida")
            << QString::fromUtf8("Caf\xC3\xA9 del Mar Sunrise");
        // The angle brackets are expected still encoded, while the apostrophes are plain, because
        // DecodeEntities handles only the latter.
        QTest::newRow("markup stays text")
            << "evil markup"
            << "&lt;b&gt;Bold&lt;/b&gt; &lt;script&gt;alert('x')&lt;/script&gt; Love";
    }
    void searchTitles()
    {
        QFETCH(QString, query);
        const QStringList entries = SearchEntries(query, 1);
        // Also guards entries.first() on the next line, which needs a list that is not empty.
        QCOMPARE(entries.size(), 1);
        QTEST(DecodeEntities(FirstGroup(Setting(QStringLiteral("Pattern.title")), entries.first())), "title");
    }

    void categoryPages()
    {
        const int count = Setting(QStringLiteral("categories_count")).toInt();
        QCOMPARE(count, 5);
        QCOMPARE(Setting(QStringLiteral("c_4_name")), QStringLiteral("More/Other"));
        QCOMPARE(Setting(QStringLiteral("c_pages")).toInt(), 2);
        QStringList titles;
        bool placeholder = false;
        bool blankArtist = false;
        for (int i = 0; i < count; ++i) {
            // Five categories with two pages each make ten fetches; "c_%1_url" runs from c_0_url
            // to c_4_url.
            for (int page = 1; page <= 2; ++page) {
                const QString html =
                    Fetch(Setting(QStringLiteral("c_%1_url").arg(i)) + "&p=" + QString::number(page));
                const QStringList rows =
                    AllGroups(Setting(QStringLiteral("c_pattern_entry")), html, kEntryOptions);
                QVERIFY(!rows.isEmpty());
                for (const QString& row : rows) {
                    const QString title = FirstGroup(Setting(QStringLiteral("c_pattern_title")), row);
                    const QString artist = FirstGroup(Setting(QStringLiteral("c_pattern_artist")), row);
                    // A single space counts as an artist here, since it is not empty; blankArtist
                    // records that such a row occurred.
                    QVERIFY(!title.isEmpty() && !artist.isEmpty());
                    // Placeholder rows are wanted, as a case the client has to cope with, but are
                    // kept out of titles so that the count below covers real songs only.
                    placeholder = placeholder || title == QLatin1String("__title__");
                    blankArtist = blankArtist || artist == QLatin1String(" ");
                    if (title != QLatin1String("__title__"))
                        titles << DecodeEntities(title);
                }
            }
        }
        QVERIFY(placeholder);
        QVERIFY(blankArtist);
        QCOMPARE(titles.size(), m_songs.size()); // every song in one chart, on the two pages
        QVERIFY(titles.contains(QStringLiteral("Rock & Roll Tonight")));
    }

    // The watch page's embed block, cut with the shipped pattern, holds "t".
    void watchPageToken()
    {
        // Any other song would pass the requests below whether or not the "+" was encoded.
        const TSiteSim::TSong* song = SongWithPlusToken();
        const QString html = Fetch(Setting(QStringLiteral("WatchURL")) + song->Id);
        QString pairs = QRegularExpression(Setting(QStringLiteral("WatchPattern"))).match(html).captured(1);
        QVERIFY(!pairs.isEmpty());
        // Turns the block into lines TNameValueList can read: with the separator replaced, a pair
        // such as "t": "a%2Bb" becomes t=a%2Bb. The separator goes first because the later steps
        // would change any colon, quote or space it contains.
        pairs.replace(Setting(QStringLiteral("FLVSplitStr")), QStringLiteral("\n"))
            .replace(QLatin1Char(':'), QLatin1Char('='))
            .remove(QLatin1Char('"'))
            .remove(QLatin1Char(' '));
        TNameValueList list;
        list.SetText(pairs);
        // The page carries the token percent-encoded, so it is decoded before the comparison and
        // encoded again for the address below.
        const QString token = PercentDecode(list.Value(QStringLiteral("t")));
        QCOMPARE(token, song->Token);
        const QString target = m_env->Root() + QStringLiteral("/token.") + song->Extension;
        // toPercentEncoding writes "+" as "%2B", which the site decodes back to "+"; the raw form
        // is tried further down and must fail.
        QVERIFY(FetchFile(Setting(QStringLiteral("FLVGetVideoURI")) + song->Id + QStringLiteral("&t=") +
                              QString::fromLatin1(QUrl::toPercentEncoding(token)),
                          target));
        QCOMPARE(Probe(target).value(0),
                 song->Extension == QLatin1String("webm") ? QStringLiteral("opus") : QStringLiteral("aac"));
        // A wrong token is refused with an error status.
        QVERIFY(!FetchFile(Setting(QStringLiteral("FLVGetVideoURI")) + song->Id + QStringLiteral("&t=wrong"),
                           target));
        // The query is decoded the standard way: a "+" sent raw is a space.
        QVERIFY(!FetchFile(
            Setting(QStringLiteral("FLVGetVideoURI")) + song->Id + QStringLiteral("&t=") + token, target));
        // Without a token in the page the pattern still matches, but "t" is empty.
        const QString bare =
            Fetch(Setting(QStringLiteral("WatchURL")).replace("?v=", "?token=none&v=") + song->Id);
        QVERIFY(!QRegularExpression(Setting(QStringLiteral("WatchPattern")))
                     .match(bare)
                     .captured(1)
                     .contains("&t="));
    }

    void watchPagePlayerConfig()
    {
        const TSiteSim::TSong& song = m_songs.first();
        const QString html = Fetch(Setting(QStringLiteral("WatchURL")) + song.Id);
        QString config = QRegularExpression(Setting(QStringLiteral("WatchPattern2"))).match(html).captured(1);
        QVERIFY(!config.isEmpty());
        TNameValueList list;
        // Each "&" becomes a line end, so every name=value pair of the configuration is a line of
        // its own.
        list.SetText(config.replace(QLatin1Char('&'), QLatin1Char('\n')));
        QVERIFY(!list.Value(QStringLiteral("fmt_url_map")).isEmpty());

        // Format map: the last entry above format 5, else the first.
        QString address;
        // The map is decoded before it is split. With "5|A,18|B" A is taken first, because address
        // is empty, and B then replaces it; with "18|B,5|A" B stays, since 5 is not above 5.
        for (const QString& entry : PercentDecode(list.Value(QStringLiteral("fmt_stream_map"))).split(',')) {
            const QStringList fields = entry.split(QLatin1Char('|'));
            if (fields.size() >= 2 && (address.isEmpty() || fields[0].toInt() > 5))
                address = fields[1];
        }
        QVERIFY2(address.contains(QLatin1String("itag=18")), qPrintable(address));
        QVERIFY(FetchFile(address, m_env->Root() + QStringLiteral("/map.bin")));

        // Encoded map: the FLV entry of format 5, rebuilt through the shipped template.
        QString flv;
        for (const QString& entry :
             PercentDecode(list.Value(QStringLiteral("url_encoded_fmt_stream_map"))).split(',')) {
            // The entry is decoded a second time only after the split, so that a comma still
            // encoded inside it cannot cut it in two.
            if (entry.contains(QLatin1String("x-flv")) && entry.contains(QLatin1String("itag=5")))
                flv = PercentDecode(entry);
        }
        QVERIFY(!flv.isEmpty());
        // The pairs before the "?" describe the entry, among them "url", the address without its
        // query; those after it are the address's own parameters. Both sides are parsed apart so
        // that their names cannot mix.
        const qsizetype question = flv.indexOf(QLatin1Char('?'));
        TNameValueList head;
        head.SetText(flv.left(question).replace(QLatin1Char('&'), QLatin1Char('\n')));
        TNameValueList params;
        params.SetText(flv.mid(question + 1).replace(QLatin1Char('&'), QLatin1Char('\n')));
        // Holds the address and then the 19 parameters named below, 20 values in the order of the
        // template's "%s" marks. Names, order and template must change together.
        QStringList values{head.Value(QStringLiteral("url"))};
        for (const char* name :
             {"algorithm", "burst", "cp", "expire", "factor", "fexp", "gcr", "id", "ip", "ipbits", "itag",
              "key", "ms", "mt", "mv", "sig", "sparams", "sver", "upn"}) {
            QString value = params.Value(QString::fromLatin1(name));
            // Decoding the entry has removed the encoding of these two values too, so they are
            // encoded again before they go into an address.
            if (qstrcmp(name, "fexp") == 0 || qstrcmp(name, "sparams") == 0)
                value = PercentEncode(value);
            values << value;
        }
        QString rebuilt = Setting(QStringLiteral("FLVURLFormat"));
        // Each round fills the first "%s" still left, which is why the order of values matters and
        // why no value may itself contain "%s".
        for (const QString& value : values)
            rebuilt.replace(rebuilt.indexOf(QLatin1String("%s")), 2, value);
        QVERIFY2(FetchFile(rebuilt, m_env->Root() + QStringLiteral("/flv.bin")), qPrintable(rebuilt));

        // The switch is inserted before "v", which stays last, so that the Id can still be
        // appended.
        const QString none =
            Fetch(Setting(QStringLiteral("WatchURL")).replace("?v=", "?maps=none&v=") + song.Id);
        QVERIFY(!none.contains(QLatin1String("fmt_stream_map")) &&
                !none.contains(QLatin1String("fmt_url_map")));
        // The configuration itself is still there, so the missing maps are not just the sign of an
        // empty or failed page.
        QVERIFY(none.contains(QLatin1String("PLAYER_CONFIG")));
    }

    void videoInformation()
    {
        const TSiteSim::TSong* song = SongWithPlusToken();
        const QString answer = Fetch(Setting(QStringLiteral("GetInfoURL")) + song->Id);
        QVERIFY2(answer.contains(QLatin1String("%2B")), qPrintable(answer)); // "+" travels encoded
        // A bare "?" or ":" would mean that an address inside the answer was not encoded.
        QVERIFY(!answer.contains(QLatin1Char('?')) && !answer.contains(QLatin1Char(':')));
        TNameValueList list;
        ParseQueryString(answer, list, true);
        // The answer holds "%2B" and the token a plain "+", so this passes only if
        // ParseQueryString decodes the values.
        QCOMPARE(list.Value(QStringLiteral("token")), song->Token);
        QCOMPARE(list.Value(QStringLiteral("status")), QStringLiteral("ok"));

        // This Id has the valid eleven-character form but belongs to no song. The refusal is read
        // from the text of the answer, as status=fail without a token.
        TNameValueList unknown;
        ParseQueryString(Fetch(Setting(QStringLiteral("GetInfoURL")) + QStringLiteral("AAAAAAAAAAA")),
                         unknown, true);
        QCOMPARE(unknown.Value(QStringLiteral("status")), QStringLiteral("fail"));
        QVERIFY(unknown.Value(QStringLiteral("token")).isEmpty());
    }

    void mediaIsDecodableAudio_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<bool>("longSong");
        QTest::newRow("AAC in MP4") << "m4a"
                                    << "aac" << false;
        QTest::newRow("Opus in WebM") << "webm"
                                      << "opus" << false;
        QTest::newRow("several minutes") << "m4a"
                                         << "aac" << true;
    }
    void mediaIsDecodableAudio()
    {
        QFETCH(QString, extension);
        QFETCH(QString, codec);
        QFETCH(bool, longSong);
        // Takes the first song that fits the row: longSong splits the catalogue at 120 seconds, so
        // the short rows cannot pick a long song by chance. Large songs are left out.
        const auto song = std::find_if(m_songs.begin(), m_songs.end(), [&](const auto& s) {
            return s.Extension == extension && !s.Large && (s.Seconds >= 120) == longSong;
        });
        QVERIFY(song != m_songs.end());
        const QString target = m_env->Root() + QStringLiteral("/media.") + extension;
        QVERIFY(FetchFile(m_site.Url(QStringLiteral("/media/") + song->Id), target));
        const QStringList probed = Probe(target);
        QCOMPARE(probed.value(0), codec);
        // Encoding may shift the length a little: for a song of 180 seconds a measured 180.3
        // passes and 180.5 does not.
        QVERIFY2(qAbs(probed.value(1).toDouble() - song->Seconds) < 0.5, qPrintable(probed.join(' ')));
    }

    // Media answers and ranges: the rest from an offset, nothing beyond the
    // end; with the switches, a server that ignores ranges and a stream
    // address served once per resolution.
    void mediaRanges()
    {
        const TSiteSim::TSong& song = m_songs.first();
        const QString media = QStringLiteral("/media/") + song.Id;
        // Clears switches and counters left by earlier requests; the "ranges" count below relies
        // on starting at zero.
        m_site.Get(QStringLiteral("/admin/media?reset=1"));
        const TAnswer whole = Get(media);
        QCOMPARE(whole.Status, 200);
        const qint64 size = whole.Body.size();
        QVERIFY(size > 1000);

        TAnswer rest = Get(media, "bytes=1000-");
        QCOMPARE(rest.Status, 206);
        // For a body of 5000 bytes this is "bytes 1000-4999/5000": the last position is inclusive,
        // hence size - 1.
        QCOMPARE(rest.ContentRange, QStringLiteral("bytes 1000-%1/%2").arg(size - 1).arg(size));
        QVERIFY(rest.Body == whole.Body.mid(1000));
        const TAnswer part = Get(media, "bytes=10-19");
        QCOMPARE(part.Status, 206);
        // Both ends of a range are inclusive, so 10-19 is ten bytes.
        QVERIFY(part.Body == whole.Body.mid(10, 10));
        // The offset size is the first one past the end, the smallest that has to be refused.
        const TAnswer beyond = Get(media, QStringLiteral("bytes=%1-").arg(size).toLatin1());
        QCOMPARE(beyond.Status, 416);
        QCOMPARE(beyond.ContentRange, QStringLiteral("bytes */%1").arg(size));
        // Only the two 206 answers count; the whole file and the refused range do not.
        QCOMPARE(m_site.Stat(QStringLiteral("ranges")), 2);

        m_site.Get(QStringLiteral("/admin/media?norange=1"));
        rest = Get(media, "bytes=1000-");
        // A server without ranges answers 200 with the full body, so a client that resumes must
        // not append it to what it already has.
        QCOMPARE(rest.Status, 200);
        QVERIFY(rest.Body == whole.Body);

        m_site.Get(QStringLiteral("/admin/media?reset=1&expire=use&status=404"));
        Fetch(Setting(QStringLiteral("GetInfoURL")) + song.Id); // a resolution
        // The first request uses up the resolution, so the next one gets the chosen 404. Fetching
        // the watch page is a new resolution and opens the address again, with ranges working as
        // before. One request was refused, so "expired" is 1.
        QCOMPARE(Get(media).Status, 200);
        QCOMPARE(Get(media, "bytes=5-").Status, 404);
        Fetch(Setting(QStringLiteral("WatchURL")) + song.Id);
        QCOMPARE(Get(media, "bytes=5-").Status, 206);
        QCOMPARE(m_site.Stat(QStringLiteral("expired")), 1);
        // The site is shared by all slots, so the switches are cleared for those that follow.
        m_site.Get(QStringLiteral("/admin/media?reset=1"));
    }

    // The media service in the real site's shape (/rs/videoplayback): what a
    // request must carry, and answers that stop after the part size.
    void realSiteMedia_data()
    {
        QTest::addColumn<bool>("header");
        QTest::addColumn<QString>("cookieOf"); // the song whose cookie is sent; "" none
        QTest::addColumn<int>("expireIn");     // seconds from now
        QTest::addColumn<int>("availableIn");  // seconds from now; 0 no "avail"
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("bytes"); // -1: the part size
        QTest::newRow("whole, cut after the part")
            << true << "self" << 3600 << 0 << QByteArray() << 200 << -1;
        QTest::newRow("one part") << true << "self" << 3600 << 0 << QByteArray("bytes=0-4095") << 206 << -1;
        QTest::newRow("more than a part, cut")
            << true << "self" << 3600 << 0 << QByteArray("bytes=100-9099") << 206 << -1;
        QTest::newRow("a short part")
            << true << "self" << 3600 << -5 << QByteArray("bytes=10-19") << 206 << 10;
        QTest::newRow("no header") << false << "self" << 3600 << 0 << QByteArray() << 403 << 0;
        QTest::newRow("no cookie") << true << "" << 3600 << 0 << QByteArray() << 403 << 0;
        QTest::newRow("another song's cookie") << true << "other" << 3600 << 0 << QByteArray() << 403 << 0;
        QTest::newRow("expired") << true << "self" << -10 << 0 << QByteArray() << 403 << 0;
        QTest::newRow("not yet available") << true << "self" << 3600 << 60 << QByteArray() << 403 << 0;
    }

    void realSiteMedia()
    {
        QFETCH(bool, header);
        QFETCH(QString, cookieOf);
        QFETCH(int, expireIn);
        QFETCH(int, availableIn);
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(int, bytes);
        constexpr int chunk = 4096;
        m_site.Get(QStringLiteral("/admin/media?reset=1"));
        const TSiteSim::TSong& song = m_songs.first();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QString path = QStringLiteral("/rs/videoplayback?id=%1&itag=140&expire=%2&chunk=%3")
                           .arg(song.Id)
                           .arg(now + expireIn)
                           .arg(chunk);
        if (availableIn != 0)
            path += QStringLiteral("&avail=%1").arg(now + availableIn);
        QNetworkAccessManager manager;
        QNetworkRequest request{QUrl(m_site.Url(path))};
        if (!range.isEmpty())
            request.setRawHeader("Range", range);
        if (header)
            request.setRawHeader("X-Media-Client", "WEB");
        const QString cookieSong = cookieOf == QLatin1String("self") ? song.Id : m_songs.last().Id;
        if (!cookieOf.isEmpty())
            request.setRawHeader("Cookie", "PREF=1; RSPASS=" +
                                               QCryptographicHash::hash(
                                                   QByteArray(QByteArray("rspass:") + cookieSong.toUtf8()),
                                                   QCryptographicHash::Sha256)
                                                   .toHex()
                                                   .left(24));
        QNetworkReply* reply = manager.get(request);
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const int got = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        delete reply;
        QCOMPARE(got, status);
        if (status < 400)
            QCOMPARE(body.size(), bytes < 0 ? chunk : bytes);
    }

    // The bot-check switch: the site's pages answer with the check, unless
    // the request carries a signed-in browser's cookie.
    void botCheckPages()
    {
        const TSiteSim::TSong& song = m_songs.first();
        const QString watch = QStringLiteral("/watch?v=") + song.Id;
        m_site.Get(QStringLiteral("/admin/media?botcheck=1"));
        auto restore = qScopeGuard([this] { m_site.Get(QStringLiteral("/admin/media?reset=1")); });
        const QStringList pages{watch, QStringLiteral("/v/") + song.Id,
                                QStringLiteral("/results?search_query=love"), QStringLiteral("/feed?q=love")};
        for (const QString& page : pages)
            QVERIFY2(QString::fromUtf8(Get(page).Body).contains(QStringLiteral("not a bot")),
                     qPrintable(page));
        QNetworkAccessManager manager;
        QNetworkRequest request{QUrl(m_site.Url(watch))};
        request.setRawHeader("Cookie", "LOGIN_INFO=signed-in");
        QNetworkReply* reply = manager.get(request);
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        QVERIFY(!QString::fromUtf8(reply->readAll()).contains(QStringLiteral("not a bot")));
        delete reply;
        m_site.Get(QStringLiteral("/admin/media?botcheck=0"));
        QVERIFY(!QString::fromUtf8(Get(watch).Body).contains(QStringLiteral("not a bot")));
    }

    void taskUpdateAndPages()
    {
        const QString id = m_songs.first().Id;
        const QString task = Setting(QStringLiteral("DownloadURL")) + id;
        // Everything after the first "=" must be the Id, so the configured address may hold only
        // one parameter, at its end.
        QCOMPARE(task.mid(task.indexOf(QLatin1Char('=')) + 1), id);
        bool ok = false;
        QVERIFY(!Fetch(task, &ok).isEmpty());
        QVERIFY(ok);

        TNameValueList update;
        update.SetText(
            Fetch(Setting(QStringLiteral("URL.Update")) + QStringLiteral("?ACTION=Update&VER=00000001")));
        // Read straight from m_const: the word is compared as stored and needs no change of port.
        QCOMPARE(update.Value(QStringLiteral("MAGICWORD")), m_const.ReadString("setting", "App.MagicWord"));
        QCOMPARE(update.Value(QStringLiteral("Result")), QStringLiteral("1"));
        QVERIFY(!update.Value(QStringLiteral("info")).isEmpty());
        QVERIFY(update.Value(QStringLiteral("page")).startsWith(QLatin1String("http://")));
        QVERIFY(update.Text().contains(QLatin1String("Banner.")));
        QVERIFY(update.Text().contains(QLatin1String("__MODIFY__.")));
        update.SetText(
            Fetch(Setting(QStringLiteral("URL.Update")) + QStringLiteral("?ACTION=Update&VER=01000001")));
        // The same request with the higher VER gets 0, where 00000001 got 1.
        QCOMPARE(update.Value(QStringLiteral("Result")), QStringLiteral("0"));

        const QString hot = Fetch(Setting(QStringLiteral("URL.HomeURL")));
        // The page is compared as HTML source, so the ampersand inside the link is still "&amp;".
        QVERIFY(hot.contains(QLatin1String("href=\"xmd:ACTION=Search&amp;KEYWORD=")));
        QVERIFY(hot.contains(QLatin1String("href=\"xmd:ACTION=Download&amp;ID=")));
        // Links must carry the port of this run, not the demo port of const.dat.
        QVERIFY(hot.contains(QLatin1String("href=\"http://") + m_site.Host()));
        QVERIFY(!Fetch(Setting(QStringLiteral("URL.InfoURL"))).isEmpty());
        QVERIFY(
            Fetch(m_site.Url(QStringLiteral("/banner/Main.html"))).contains(QLatin1String("banner-Main")));
        // Only a non-empty answer is asked for; the message names the setting whose page failed.
        for (const char* page : {"URL.help", "URL.support", "URL.home", "URL.eula", "URL.privary"})
            QVERIFY2(!Fetch(Setting(QString::fromLatin1(page))).isEmpty(), page);
    }
};

// A QCoreApplication is enough for the event loops, processes and network requests, so the test
// runs without a display.
QTEST_GUILESS_MAIN(TestSiteSim)
#include "tst_SiteSim.moc"
