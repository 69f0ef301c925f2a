// The stream address resolver: its answer rules on answers in hand, and each
// method against a real tunewell-sitesim on loopback.
#include "HermeticEnv.h"
#include "SingleDownloader.h"
#include "SiteSim.h"
#include "YoutubeFLVGet.h"

#include <QTest>
#include <QUrl>

namespace {

// Milliseconds an answer from the local site may take. The wait stops as soon as the resolution
// ends, so a high value costs time only when a test fails.
constexpr int kEventTimeout = 20000;

// Turns the resolver's callbacks into one ordered list of strings, so a test can compare the whole
// course of a resolution, including events that should not have come.
struct TResolverRecorder
{
    QStringList Events; // "before", "uri:<address>", "bad:<text>", "giveup" in order
    QString Last;

    // The callbacks capture this, so the recorder must be alive whenever g raises an event.
    // Attaching a second recorder replaces the handlers, and the first one stops recording.
    void Attach(TYoutubeFLVGet& g)
    {
        g.OnBeforeGet = [this](QObject*) { Events << QStringLiteral("before"); };
        g.OnURIGot = [this](const QString& url, int fmt) {
            Events << QStringLiteral("uri:") + url;
            Last = url;
            // No test here expects a known format number with the address. A mismatch marks the
            // test as failed but returns only from this callback, after the event has been
            // recorded.
            QCOMPARE(fmt, -1);
        };
        g.OnBadResponse = [this](const QString& msg) { Events << QStringLiteral("bad:") + msg; };
        g.OnGiveUp = [this](QObject*) { Events << QStringLiteral("giveup"); };
    }
    // A "bad:" event does not end a resolution, because either a fallback address or "giveup" can
    // still follow it. With no events yet the answer is false.
    bool Ended() const
    {
        return !Events.isEmpty() &&
               (Events.last().startsWith(QLatin1String("uri:")) || Events.last() == QLatin1String("giveup"));
    }
};

// Percent-encodes everything but letters, digits and "-._~", so "|" becomes %7C and "," becomes
// %2C. A "%" already in the text becomes %25, which is how nested values get their second layer.
QString Encode(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

// Tests the resolver in two ways. The rule tests hand an answer straight to DoneString, so no
// request is made and no "before" event appears. The others call Configure to point the resolver
// at the local site, set an identifier, call Get and wait until the recorder reports an end. Both
// kinds then compare the recorded events and the final address with what the map, the token or the
// song catalogue calls for.
class TestYoutubeFLVGet : public QObject
{
    Q_OBJECT

    std::unique_ptr<HermeticEnv> m_env;
    // Started once in initTestCase and shared by the tests. A test asks for special behaviour
    // through the query of its own watch address, so no setting is left behind for the next one.
    TSiteSim m_site;
    QList<TSiteSim::TSong> m_songs;

    // watchQuery lands in front of "v=", so it must be empty or end in "&": "maps=url&" gives
    // "/watch?maps=url&v=". It changes only the watch address, not the other two.
    void Configure(TYoutubeFLVGet& g, TYoutubeFLVGetMethod method, const QString& watchQuery = QString())
    {
        g.SetMethod(method);
        g.SetYoutubeWatchURI(m_site.Url(QStringLiteral("/watch?") + watchQuery + QStringLiteral("v=")));
        g.SetYoutubeGetInfoURI(m_site.Url(QStringLiteral("/get_video_info?&video_id=")));
        g.SetYoutubeGetVideoURI(m_site.Url(QStringLiteral("/get_video?asv=3&video_id=")));
    }

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<HermeticEnv>();
        QVERIFY2(m_site.Start(), qPrintable(m_site.ErrorString()));
        m_songs = TSiteSim::Catalogue();
        QVERIFY(!m_songs.isEmpty());
    }

    // The format-map rule: the last entry above format 5, else the first entry.
    void formatMap_data()
    {
        QTest::addColumn<QString>("map");
        QTest::addColumn<QString>("expected");
        // 34 and 18 are both above 5, and the later one wins although its number is lower.
        QTest::newRow("34,18,5 gives 18") << "34|A,18|B,5|C"
                                          << "B";
        QTest::newRow("5,5 gives the first") << "5|A,5|B"
                                             << "A";
        QTest::newRow("one entry") << "5|A"
                                   << "A";
        // Position decides, not size: 6 comes after 7, so C is chosen.
        QTest::newRow("5,7,6 gives the last above 5") << "5|A,7|B,6|C"
                                                      << "C";
        QTest::newRow("entries without a bar skipped") << "junk,8|B"
                                                       << "B";
        // Read as 0, x is not above 5, so the earlier 9 stays the last match.
        QTest::newRow("format that is no number counts as 0") << "9|A,x|B"
                                                              << "A";
    }
    void formatMap()
    {
        QFETCH(QString, map);
        QFETCH(QString, expected);
        // Both keys must follow the same rule, so every row runs once for each.
        for (const QString& key : {QStringLiteral("fmt_stream_map"), QStringLiteral("fmt_url_map")}) {
            TYoutubeFLVGet g;
            TResolverRecorder r;
            r.Attach(g);
            g.SetMethod(KFromWatch2);
            // The map is encoded because it sits inside a list of "&" and "=" pairs. The
            // neighbours a=1 and b=2 check that the value is cut out at its own borders.
            g.DoneString(QStringLiteral("<script>x({'PLAYER_CONFIG': {\"args\": \"a=1&") + key +
                         QLatin1Char('=') + Encode(map) + QStringLiteral("&b=2\"}});</script>"));
            QCOMPARE(r.Events, QStringList{QStringLiteral("uri:") + expected});
        }
    }

    // The encoded map keeps only the FLV entry of format 5 and rebuilds its address from the template.
    void encodedMap()
    {
        // The inner address is encoded here and again with the whole map below, so its "&" travels
        // as %2526 and has to be decoded twice.
        const QString flv = QStringLiteral("url=") +
                            Encode(QStringLiteral("http://h/vp?sig=S1&fexp=1,2&itag=5&id=X&sparams=id,ip")) +
                            QStringLiteral("&type=") + Encode(QStringLiteral("video/x-flv")) +
                            QStringLiteral("&itag=5");
        const QString mp4 = QStringLiteral("url=") + Encode(QStringLiteral("http://h/vp?sig=S2&itag=18")) +
                            QStringLiteral("&type=video%2Fmp4&itag=18");
        // The MP4 entry stands first, so taking the first entry would give the wrong address.
        const QString page = QStringLiteral("'PLAYER_CONFIG': {\"args\": \"a=1&url_encoded_fmt_stream_map=") +
                             Encode(mp4 + QLatin1Char(',') + flv) + QStringLiteral("\"}");
        TYoutubeFLVGet g;
        TResolverRecorder r;
        r.Attach(g);
        g.SetMethod(KFromWatch2);
        // The slots are filled by position, whatever name stands before them. The base takes the
        // first %s, the next five values are absent from this address and leave empty text, and %%
        // yields a single "%".
        g.SetFLVURLFormat(QStringLiteral("%s?id=%s&sig=%s&fexp=%s&sparams=%s&itag=%s|%%"));
        // Values in their fixed order: base, then algorithm .. upn; the template here takes the first six.
        g.DoneString(page);
        QCOMPARE(r.Events.size(), 1);
        QCOMPARE(r.Last, QStringLiteral("http://h/vp?id=&sig=&fexp=&sparams=&itag=|%"));
        TYoutubeFLVGet built;
        TResolverRecorder r2;
        r2.Attach(built);
        built.SetMethod(KFromWatch2);
        built.DoneString(page);
        QCOMPARE(r2.Events.size(), 1);
        // The standard template keeps a parameter that has no value, so "algorithm=" appears
        // empty. The values are encoded again, "1,2" becoming "1%2C2", and sig from the entry is
        // sent as signature.
        QVERIFY2(r2.Last.startsWith(QLatin1String("http://h/vp?algorithm=&")), qPrintable(r2.Last));
        QVERIFY2(r2.Last.contains(QLatin1String("&fexp=1%2C2&")), qPrintable(r2.Last));
        QVERIFY2(r2.Last.contains(QLatin1String("&id=X&")), qPrintable(r2.Last));
        QVERIFY2(r2.Last.contains(QLatin1String("&itag=5&")), qPrintable(r2.Last));
        QVERIFY2(r2.Last.contains(QLatin1String("&signature=S1&sparams=id%2Cip&")), qPrintable(r2.Last));
        // Without an FLV entry of format 5 the resolution gives up.
        TYoutubeFLVGet none;
        TResolverRecorder r3;
        r3.Attach(none);
        none.SetMethod(KFromWatch2);
        none.DoneString(QStringLiteral("url_encoded_fmt_stream_map=") + Encode(mp4));
        // No "bad:" event comes first: a map without a usable entry leads straight to "giveup".
        QCOMPARE(r3.Events, QStringList{QStringLiteral("giveup")});
    }

    void tokenWithPlus()
    {
        TYoutubeFLVGet g;
        TResolverRecorder r;
        r.Attach(g);
        g.SetMethod(KFromGetInfo);
        g.SetYoutubeID(QStringLiteral("abc"));
        g.SetYoutubeGetVideoURI(QStringLiteral("http://h/get_video?asv=3&video_id="));
        // The escapes %2B, %2F and %3D must come out as they went in. A bare "+" in a query is
        // commonly read as a space, which would change the token.
        g.DoneString(QStringLiteral("status=ok&token=vjVQa1PpcFM%2Bc3%2F9Qk%3D&x=1"));
        // The decoded token goes into the address percent-encoded again.
        QCOMPARE(r.Events, QStringList{QStringLiteral(
                               "uri:http://h/get_video?asv=3&video_id=abc&t=vjVQa1PpcFM%2Bc3%2F9Qk%3D")});
        // An answer without a token shows its pairs, one per line.
        TResolverRecorder r2;
        // Same resolver, new recorder: r keeps its single event, and r2 sees only what the second
        // answer causes.
        r2.Attach(g);
        g.DoneString(QStringLiteral("status=fail&reason=gone"));
        QCOMPARE(r2.Events, (QStringList{QStringLiteral("bad:status=fail\r\nreason=gone\r\n"),
                                         QStringLiteral("giveup")}));
    }

    void emptyIdRaisesOnlyBeforeGet()
    {
        TYoutubeFLVGet g;
        TResolverRecorder r;
        r.Attach(g);
        Configure(g, KFromGetInfo);
        g.Get();
        QVERIFY(!g.Busy());
        // Runs the event loop for a moment, so that a request started by mistake would have time
        // to report something.
        QTest::qWait(200);
        QCOMPARE(r.Events, QStringList{QStringLiteral("before")});
    }

    // Each method against the site ends in an address that serves the song's media.
    void againstSite_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("watchQuery");
        QTest::addColumn<QString>("expectedPath");
        QTest::addColumn<bool>("badFirst");
        QTest::newRow("video information") << int(KFromGetInfo) << ""
                                           << "/get_video?asv=3&video_id=" << false;
        QTest::newRow("watch page token") << int(KFromWatch) << ""
                                          << "/get_video?asv=3&video_id=" << false;
        // Here the page arrives but holds no token, which is reported as "bad:" before the
        // fallback. In the next row the page request itself fails, and the fallback follows
        // without that report.
        QTest::newRow("watch page without token falls back") << int(KFromWatch) << "token=none&"
                                                             << "/get_video?asv=3&video_id=" << true;
        QTest::newRow("watch page that fails falls back") << int(KFromWatch) << "fault=error&"
                                                          << "/get_video?asv=3&video_id=" << false;
        QTest::newRow("stream map") << int(KFromWatch2) << "maps=stream&"
                                    << "/videoplayback?id=" << false;
        QTest::newRow("url map") << int(KFromWatch2) << "maps=url&"
                                 << "/videoplayback?id=" << false;
        QTest::newRow("encoded map") << int(KFromWatch2) << "maps=encoded&"
                                     << "/videoplayback?" << false;
    }
    void againstSite()
    {
        QFETCH(int, method);
        QFETCH(QString, watchQuery);
        QFETCH(QString, expectedPath);
        QFETCH(bool, badFirst);
        const TSiteSim::TSong song = m_songs.first();
        TYoutubeFLVGet g;
        TResolverRecorder r;
        r.Attach(g);
        Configure(g, TYoutubeFLVGetMethod(method), watchQuery);
        g.SetYoutubeID(song.Id);
        g.Get();
        QTRY_VERIFY_WITH_TIMEOUT(r.Ended(), kEventTimeout);
        QVERIFY2(r.Last.startsWith(m_site.Url(expectedPath)), qPrintable(r.Events.join(QLatin1Char('\n'))));
        QVERIFY(r.Last.contains(song.Id));
        QCOMPARE(r.Events.first(), QStringLiteral("before"));
        // The usual course is "before" and "uri:". With badFirst a "bad:" stands between them,
        // making three.
        QCOMPARE(r.Events.size(), badFirst ? 3 : 2);
        if (badFirst)
            QVERIFY(r.Events.at(1).startsWith(QLatin1String("bad:")));
        // For the token methods the whole address is known in advance: path, identifier, "&t=" and
        // the encoded token. The /videoplayback rows are checked only by their start and the
        // identifier.
        if (expectedPath.startsWith(QLatin1String("/get_video")))
            QCOMPARE(r.Last, m_site.Url(expectedPath) + song.Id + QStringLiteral("&t=") +
                                 QString::fromLatin1(QUrl::toPercentEncoding(song.Token)));
    }

    // The site's own tokens with "+" and "/" come back percent-encoded in the
    // address, and the site, decoding its query the standard way, serves the
    // stream for them.
    void siteTokenWithPlusAndSlash_data()
    {
        QTest::addColumn<QString>("character");
        QTest::newRow("plus") << QStringLiteral("+");
        QTest::newRow("slash") << QStringLiteral("/");
    }
    void siteTokenWithPlusAndSlash()
    {
        QFETCH(QString, character);
        // The token has to come from the site's own catalogue, because the fetch at the end works
        // only if the site accepts it.
        const auto it = std::find_if(m_songs.begin(), m_songs.end(),
                                     [&](const TSiteSim::TSong& s) { return s.Token.contains(character); });
        QVERIFY2(it != m_songs.end(), "the catalogue holds such a token");
        TYoutubeFLVGet g;
        TResolverRecorder r;
        r.Attach(g);
        Configure(g, KFromGetInfo);
        g.SetYoutubeID(it->Id);
        g.Get();
        QTRY_VERIFY_WITH_TIMEOUT(r.Ended(), kEventTimeout);
        // Skips the three characters of "&t=". If they were absent, indexOf would give -1 and the
        // text from position 2 would fail the comparison with the token.
        const QString sent = r.Last.mid(r.Last.indexOf(QLatin1String("&t=")) + 3);
        QVERIFY2(!sent.contains(character), qPrintable(r.Last));
        QCOMPARE(QUrl::fromPercentEncoding(sent.toLatin1()), it->Token);
        TSingleDownloader fetch;
        fetch.SetURL(r.Last);
        fetch.SetFileName(m_env->Root() + QStringLiteral("/token-media"));
        fetch.SetBinaryData(true);
        // Result is read directly after GetFile, so the download must have finished when that call
        // returns.
        fetch.SetWaitThread(true);
        fetch.GetFile();
        QVERIFY2(fetch.Result(), qPrintable(fetch.FailReason()));
    }

    // A second Get drops the first request; only the second answer counts.
    void secondGetDropsFirst_data()
    {
        QTest::addColumn<int>("method");
        QTest::newRow("video information") << int(KFromGetInfo);
        QTest::newRow("second client") << int(KFromWatch2);
    }
    void secondGetDropsFirst()
    {
        QFETCH(int, method);
        TYoutubeFLVGet g;
        TResolverRecorder r;
        r.Attach(g);
        Configure(g, TYoutubeFLVGetMethod(method), QStringLiteral("maps=stream&"));
        g.SetYoutubeID(m_songs.at(0).Id);
        g.Get();
        // Needs a catalogue of at least two songs. The identifiers must differ, or the final
        // address could not show which request was answered.
        g.SetYoutubeID(m_songs.at(1).Id);
        g.Get();
        QTRY_VERIFY_WITH_TIMEOUT(r.Ended(), kEventTimeout);
        // Leaves time for a late answer to the first request, which would add a fourth event.
        QTest::qWait(300);
        // Each Get raises "before" at once, and one "uri:" follows: three events in all.
        QCOMPARE(r.Events.size(), 3);
        QVERIFY(r.Last.contains(m_songs.at(1).Id));
    }

    void abortDropsResolution()
    {
        TYoutubeFLVGet g;
        TResolverRecorder r;
        r.Attach(g);
        // The stalled page keeps the request open, so that Abort has something to drop.
        Configure(g, KFromWatch, QStringLiteral("fault=stall&delay=1500&"));
        g.SetYoutubeID(m_songs.at(0).Id);
        g.Get();
        QVERIFY(g.Busy());
        g.Abort();
        QVERIFY(!g.Busy());
        // Waits longer than the delay of 1500 asked for above, so a late answer would show up.
        // Abort itself must not raise "giveup" either.
        QTest::qWait(2000);
        QCOMPARE(r.Events, QStringList{QStringLiteral("before")});
    }

    // The extractor's method (GetMethod 3): the watch page read by the real
    // yt-dlp, and a full address resolved through it whatever the method.
    void extractorMethod_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("fullAddress");
        QTest::newRow("GetMethod 3 with an identifier") << int(KFromExtractor) << false;
        QTest::newRow("a page address with the token method") << int(KFromGetInfo) << true;
    }

    void extractorMethod()
    {
        QFETCH(int, method);
        QFETCH(bool, fullAddress);
        const TSiteSim::TSong& song = m_songs.first();
        TYoutubeFLVGet g;
        Configure(g, TYoutubeFLVGetMethod(method));
        TResolverRecorder rec;
        rec.Attach(g);
        // The full address goes in where an identifier normally stands. Its row selects the token
        // method, so a /media/ result shows that the extractor was used instead.
        g.SetYoutubeID(fullAddress ? m_site.Url(QStringLiteral("/v/") + song.Id) : song.Id);
        g.Get();
        // The extractor runs as a separate program, so it gets far more time than a plain request
        // to the site.
        QTRY_VERIFY_WITH_TIMEOUT(rec.Ended(), 90000);
        QCOMPARE(rec.Last, m_site.Url(QStringLiteral("/media/") + song.Id));
        QCOMPARE(g.Extracted().Title, song.Title);
        QCOMPARE(g.Extracted().Thumbnail,
                 m_site.Url(QStringLiteral("/vi/") + song.Id + QStringLiteral("/default.jpg")));
        QVERIFY(!g.Extracted().Headers.isEmpty());
        QVERIFY(g.LastError().isEmpty());
    }

    // A page the extractor cannot read: no address, and its reason kept.
    void extractorGivesUp()
    {
        TYoutubeFLVGet g;
        Configure(g, KFromExtractor);
        TResolverRecorder rec;
        rec.Attach(g);
        g.SetYoutubeID(m_site.Url(QStringLiteral("/no/such/page")));
        g.Get();
        QTRY_VERIFY_WITH_TIMEOUT(rec.Ended(), 90000);
        QCOMPARE(rec.Events.last(), QStringLiteral("giveup"));
        // The site's HTTP status has to survive into LastError, so that the user can be told why
        // the page failed.
        QVERIFY2(g.LastError().contains(QLatin1String("404")), qPrintable(g.LastError()));
        // The reason is reported exactly once, and "giveup" comes after it.
        QVERIFY(rec.Events.filter(QStringLiteral("bad:")).size() == 1);
    }
};

// A QCoreApplication is enough: the requests and waits need an event loop but no window system.
QTEST_GUILESS_MAIN(TestYoutubeFLVGet)
#include "tst_YoutubeFLVGet.moc"
