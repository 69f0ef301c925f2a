// The extractor's JSON answers reduced to what the program uses: the
// addresses it accepts and refuses, and the fields it takes.
#include "ExtractorAnswer.h"

#include <QTest>

namespace {

// JSON written with single quotes, which no fixture needs inside a text.
QByteArray Json(const char* text)
{
    // Every single quote is turned into a double one, so an apostrophe inside a value would end
    // the JSON string early and break the fixture.
    return QByteArray(text).replace('\'', '"');
}

} // namespace

class TestExtractorAnswer : public QObject
{
    Q_OBJECT

private slots:
    void webAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("http") << "http://127.0.0.1:8000/v/abc" << true;
        QTest::newRow("https with a query") << "https://video.example/watch?v=a&list=b" << true;
        // Schemes are case-insensitive, so a comparison with lower-case "http" alone would wrongly
        // refuse this row.
        QTest::newRow("scheme in capitals") << "HTTP://video.example/" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("ftp") << "ftp://video.example/a" << false;
        QTest::newRow("an option") << "--exec=touch /tmp/x" << false;
        QTest::newRow("a dash first") << "-http://video.example/" << false;
        // The scheme is accepted but the host between the second and third slash is empty, so the
        // scheme alone is not enough to pass.
        QTest::newRow("no host") << "http:///path" << false;
        QTest::newRow("relative") << "/v/abc" << false;
        QTest::newRow("a space inside") << "http://video.example/a b" << false;
        QTest::newRow("a line break inside") << "http://video.example/a\nb" << false;
        QTest::newRow("empty") << "" << false;
    }

    void webAddress()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(IsWebAddress(text), accepted);
    }

    void video()
    {
        // Several fields compete on purpose: track with title, creator with uploader, and
        // webpage_url with the address that was asked for. A parser that picks the wrong one of a
        // pair fails on a visible difference.
        const QByteArray json = Json(
            "{'id': 'x1', 'title': 'Page Title', 'track': 'Track Title', "
            "            'uploader': 'Uploader', 'creator': 'Creator', 'album': 'Album', 'duration': 184.6, "
            "            'thumbnail': 'http://img.example/x1.jpg', 'webpage_url': "
            "'http://video.example/v/x1', "
            "            'url': 'http://media.example/x1.m4a', 'acodec': 'mp4a.40.2', 'abr': 129.5, "
            "            'filesize_approx': 3000000, "
            "            'http_headers': {'Referer': 'http://video.example/v/x1', 'User-Agent': 'UA/1'}}");
        TExtractorVideo v;
        QString why;
        QVERIFY2(ParseExtractorVideo(json, QStringLiteral("http://asked.example/"), v, why), qPrintable(why));
        QCOMPARE(v.Id, QStringLiteral("x1"));
        QCOMPARE(v.Title, QStringLiteral("Track Title")); // a track's own title comes first
        QCOMPARE(v.Artist, QStringLiteral("Creator"));    // before the uploader
        QCOMPARE(v.Album, QStringLiteral("Album"));
        // The duration is rounded to whole seconds, not cut: 184.6 gives 185, where truncation
        // would give 184.
        QCOMPARE(v.Duration, 185);
        QCOMPARE(v.Thumbnail, QStringLiteral("http://img.example/x1.jpg"));
        QCOMPARE(v.PageURL, QStringLiteral("http://video.example/v/x1"));
        QCOMPARE(v.MediaURL, QStringLiteral("http://media.example/x1.m4a"));
        // Only filesize_approx is present in this answer, so the estimate is taken as the size.
        QCOMPARE(v.FileSize, qint64(3000000));
        QCOMPARE(v.AudioCodec, QStringLiteral("mp4a.40.2"));
        QCOMPARE(v.AudioBitrate, 129.5);
        // Each header becomes one "Name: value" line, and the order of the lines is part of the
        // comparison.
        QCOMPARE(v.Headers, (QStringList{"Referer: http://video.example/v/x1", "User-Agent: UA/1"}));
    }

    // Answers that must not lead to a download, each with its reason.
    void refusedVideo_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("why");
        QTest::newRow("a local file")
            << Json("{'title': 't', 'url': 'file:///etc/passwd'}") << "not http or https";
        QTest::newRow("script") << Json("{'title': 't', 'url': 'javascript:void 0'}") << "not http or https";
        QTest::newRow("no address") << Json("{'title': 't'}") << "no media address";
        QTest::newRow("a number as address") << Json("{'title': 't', 'url': 5}") << "not http or https";
        QTest::newRow("truncated") << Json("{'title': 't', 'url': 'http://media.exa") << "not JSON";
        QTest::newRow("not JSON") << QByteArray("<html>Sign in to confirm</html>") << "not JSON";
        QTest::newRow("a bare word that is no number") << Json("{'title': 't', 'url': 'http://m.example/a', "
                                                               "'abr': NaNa}")
                                                       << "not JSON";
        QTest::newRow("an array") << Json("['http://media.example/a']") << "not a JSON object";
        QTest::newRow("nothing") << QByteArray("  \n") << "no answer";
        QTest::newRow("a list") << Json("{'_type': 'playlist', 'entries': []}") << "a list";
    }

    void refusedVideo()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, why);
        TExtractorVideo v;
        QString reason;
        QVERIFY(!ParseExtractorVideo(json, QStringLiteral("http://asked.example/"), v, reason));
        QVERIFY2(reason.contains(why), qPrintable(reason));
        // A refusal must leave no media address behind, so a caller that overlooked the false
        // result would still have nothing to download.
        QVERIFY(v.MediaURL.isEmpty());
    }

    // Python's words for numbers JSON has no room for, as the extractor
    // writes them: unknown numbers, while the same words inside texts stay.
    void nonFiniteNumbers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("duration");
        QTest::addColumn<double>("bitrate");
        QTest::newRow("NaN duration") << Json("{'title': 'NaN Infinity', 'url': 'http://m.example/a', "
                                              "'duration': NaN, 'abr': 128}")
                                      << 0 << 128.0;
        QTest::newRow("both infinities, nested")
            << Json("{'title': 'NaN Infinity', 'url': 'http://m.example/a', "
                    "'duration': 61, 'abr': Infinity, "
                    "'formats': [{'tbr': -Infinity, 'x': [NaN,NaN]}]}")
            << 61 << 0.0;
        QTest::newRow("an escaped quote before the word")
            << Json("{'title': 'NaN Infinity', 'note': 'a\\'b', "
                    "'url': 'http://m.example/a', 'abr': NaN}")
            << 0 << 0.0;
    }

    void nonFiniteNumbers()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, duration);
        QFETCH(double, bitrate);
        TExtractorVideo v;
        QString why;
        QVERIFY2(ParseExtractorVideo(json, QStringLiteral("http://asked.example/"), v, why), qPrintable(why));
        QCOMPARE(v.Title, QStringLiteral("NaN Infinity"));
        QCOMPARE(v.MediaURL, QStringLiteral("http://m.example/a"));
        QCOMPARE(v.Duration, duration);
        QCOMPARE(v.AudioBitrate, bitrate);
    }

    // A thumbnail that is not a web address is dropped, the video is kept.
    void localThumbnailDropped()
    {
        TExtractorVideo v;
        QString why;
        QVERIFY(ParseExtractorVideo(
            Json("{'url': 'https://m.example/a', 'thumbnail': 'file:///home/u/.ssh/id_rsa'}"),
            QStringLiteral("http://asked.example/"), v, why));
        QVERIFY(v.Thumbnail.isEmpty());
        // This answer has no webpage_url, so the page address falls back to the one asked for.
        QCOMPARE(v.PageURL, QStringLiteral("http://asked.example/"));
    }

    // Which of a real-site answer's formats is fetched: never one without an
    // address or over another protocol; sound alone before sound with
    // picture, m4a before opus, https before http.
    void formatChoice_data()
    {
        QTest::addColumn<QByteArray>("formats");
        QTest::addColumn<QString>("media");
        const char* noUrl = "{'format_id': 'a0', 'ext': 'm4a', 'acodec': 'mp4a', 'vcodec': 'none', "
                            "'protocol': 'https', 'abr': 300}";
        const char* hls = "{'format_id': 'h', 'ext': 'm4a', 'acodec': 'mp4a', 'vcodec': 'none', "
                          "'protocol': 'm3u8_native', 'url': 'https://m.example/h.m3u8', 'abr': 300}";
        const char* muxed = "{'format_id': 'mx', 'ext': 'mp4', 'acodec': 'mp4a', 'vcodec': 'avc1', "
                            "'protocol': 'https', 'url': 'https://m.example/mx', 'abr': 200}";
        const char* opus = "{'format_id': 'o', 'ext': 'webm', 'acodec': 'opus', 'vcodec': 'none', "
                           "'protocol': 'https', 'url': 'https://m.example/o', 'abr': 160}";
        const char* m4aHttp = "{'format_id': 'm', 'ext': 'm4a', 'acodec': 'mp4a', 'vcodec': 'none', "
                              "'protocol': 'http', 'url': 'http://m.example/m', 'abr': 128}";
        const char* m4aHttps = "{'format_id': 'ms', 'ext': 'm4a', 'acodec': 'mp4a', 'vcodec': 'none', "
                               "'protocol': 'https', 'url': 'https://m.example/ms', 'abr': 128}";
        const char* silent = "{'format_id': 'v', 'ext': 'mp4', 'acodec': 'none', 'vcodec': 'avc1', "
                             "'protocol': 'https', 'url': 'https://m.example/v'}";
        const auto list = [](std::initializer_list<const char*> items) {
            QByteArray out = "[";
            for (const char* item : items)
                out += (out.size() > 1 ? ", " : "") + QByteArray(item);
            out += "]";
            return Json(out.constData());
        };
        QTest::newRow("no address, a list, muxed") << list({noUrl, hls, muxed}) << "https://m.example/mx";
        QTest::newRow("sound alone over muxed") << list({muxed, opus}) << "https://m.example/o";
        QTest::newRow("m4a over opus") << list({opus, m4aHttp}) << "http://m.example/m";
        QTest::newRow("https over http") << list({m4aHttp, m4aHttps}) << "https://m.example/ms";
        QTest::newRow("pictures alone never") << list({silent, muxed}) << "https://m.example/mx";
    }

    void formatChoice()
    {
        QFETCH(QByteArray, formats);
        QFETCH(QString, media);
        // The top-level choice is a picture-only format, as an extractor's
        // "best" may be; the program picks from the list itself.
        const QByteArray json = "{\"id\": \"a\", \"url\": \"https://m.example/top\", \"vcodec\": \"vp9\", "
                                "\"acodec\": \"none\", \"formats\": " +
                                formats + "}";
        TExtractorVideo v;
        QString why;
        QVERIFY2(ParseExtractorVideo(json, QStringLiteral("https://asked.example/"), v, why),
                 qPrintable(why));
        QCOMPARE(v.MediaURL, media);
    }

    // What the real site's formats carry besides the address: the part size,
    // the cookies for the media host, the time the format becomes available.
    void realSiteFields()
    {
        const QByteArray json =
            Json("{'id': 'r1', 'available_at': 1700000000, 'formats': [{'format_id': '140', 'ext': 'm4a', "
                 "'acodec': 'mp4a.40.2', 'vcodec': 'none', 'protocol': 'https', 'abr': 129.5, "
                 "'url': 'https://rr1.media.example/videoplayback?id=r1', "
                 "'downloader_options': {'http_chunk_size': 10485760}, 'available_at': 1700000012, "
                 "'cookies': 'PASS=s3cret; Domain=.media.example; Path=/; Secure; Expires=1800000000; "
                 "OTHER=x; Domain=.elsewhere.example; Path=/; HOSTONLY=h'}]}");
        TExtractorVideo v;
        QString why;
        QVERIFY2(ParseExtractorVideo(json, QStringLiteral("https://asked.example/"), v, why),
                 qPrintable(why));
        QCOMPARE(v.ChunkSize, qint64(10485760));
        QCOMPARE(v.AvailableAt, qint64(1700000012)); // the format's own time first
        QCOMPARE(v.Cookies, QStringLiteral("PASS=s3cret; HOSTONLY=h"));
    }

    void cookiesForHost_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("header");
        QTest::newRow("domain with a dot") << "A=1; Domain=.site.example; Path=/"
                                           << "rr.site.example"
                                           << "A=1";
        QTest::newRow("the domain itself") << "A=1; Domain=site.example"
                                           << "site.example"
                                           << "A=1";
        QTest::newRow("another host") << "A=1; Domain=.other.example"
                                      << "site.example"
                                      << "";
        QTest::newRow("a suffix is no domain") << "A=1; Domain=ite.example"
                                               << "site.example"
                                               << "";
        QTest::newRow("no domain: this host") << "A=1; Secure; B=2; HttpOnly"
                                              << "h.example"
                                              << "A=1; B=2";
        QTest::newRow("attribute case") << "A=1; DOMAIN=.x.example; EXPIRES=1; b="
                                        << "a.x.example"
                                        << "A=1; b=";
        QTest::newRow("empty") << ""
                               << "h.example"
                               << "";
    }

    void cookiesForHost()
    {
        QFETCH(QString, field);
        QFETCH(QString, host);
        QFETCH(QString, header);
        QCOMPARE(CookiesForHost(field, host), header);
    }

    void list()
    {
        // Six entries go in and three come out. The file and javascript addresses and the entry
        // with only an id are skipped one by one, without failing the list or changing the order
        // of the rest.
        const QByteArray json = Json(
            "{'_type': 'playlist', 'title': 'Results', 'entries': [ "
            "            {'url': 'http://video.example/v/a', 'title': 'First', 'duration': 65, 'view_count': "
            "1000}, "
            "            {'url': 'file:///etc/passwd', 'title': 'Local'}, "
            "            {'url': 'http://video.example/v/b#__youtubedl_smuggle=%7B%7D', 'title': 'Second', "
            "             'thumbnails': [{'url': 'http://img.example/b-small.jpg'}, {'url': "
            "'http://img.example/b.jpg'}]}, "
            "            {'url': 'javascript:void 0', 'title': 'Script'}, "
            "            {'id': 'c', 'title': 'No address'}, "
            "            {'url': 'https://video.example/v/d'}]}");
        TExtractorList list;
        QString why;
        QVERIFY2(ParseExtractorList(json, QStringLiteral("http://video.example/feed"), list, why),
                 qPrintable(why));
        QCOMPARE(list.Title, QStringLiteral("Results"));
        // Kept are a, b and d, so index 1 below is the third entry of the JSON and index 2 is the
        // sixth.
        QCOMPARE(list.Entries.size(), 3);
        QCOMPARE(list.Entries[0].URL, QStringLiteral("http://video.example/v/a"));
        QCOMPARE(list.Entries[0].Duration, 65);
        QCOMPARE(list.Entries[0].ViewCount, qint64(1000));
        // The fragment that the extractor hung on the address, from "#__youtubedl_smuggle" on, is
        // cut off, leaving the plain page address.
        QCOMPARE(list.Entries[1].URL, QStringLiteral("http://video.example/v/b"));
        // With no single thumbnail field the address comes from the thumbnails array, and its last
        // element wins over b-small.jpg.
        QCOMPARE(list.Entries[1].Thumbnail, QStringLiteral("http://img.example/b.jpg"));
        // An unknown view count is -1, which keeps it apart from a real count of 0.
        QCOMPARE(list.Entries[1].ViewCount, qint64(-1));
        // An entry without a title is shown by its address.
        QCOMPARE(list.Entries[2].Title, QStringLiteral("https://video.example/v/d"));
    }

    // An answer that describes one video, without a "_type" of playlist, is accepted by the list
    // parser and becomes a list of one.
    void singleVideoAsList()
    {
        TExtractorList list;
        QString why;
        QVERIFY(ParseExtractorList(
            Json("{'id': 'a', 'title': 'Alone', 'uploader': 'Band', 'duration': 4, "
                 "            'webpage_url': 'http://video.example/v/a', 'url': 'http://media.example/a'}"),
            QStringLiteral("http://video.example/v/a?x=1"), list, why));
        QCOMPARE(list.Entries.size(), 1);
        // The entry points at webpage_url. The media address would be the wrong thing to list, and
        // the asked address still carries "?x=1".
        QCOMPARE(list.Entries[0].URL, QStringLiteral("http://video.example/v/a"));
        QCOMPARE(list.Entries[0].Title, QStringLiteral("Alone"));
        QCOMPARE(list.Entries[0].Artist, QStringLiteral("Band"));
        QCOMPARE(list.Entries[0].Duration, 4);
    }

    void emptyListIsAnAnswer()
    {
        TExtractorList list;
        QString why;
        // No entries is a success with an empty list; only an answer that cannot be read, such as
        // the cut-off one below, returns false with a reason.
        QVERIFY(ParseExtractorList(Json("{'_type': 'playlist', 'entries': []}"), QString(), list, why));
        QVERIFY(list.Entries.isEmpty());
        QVERIFY(!ParseExtractorList("{\"_type\": \"playlist\", \"entr", QString(), list, why));
        QVERIFY2(why.contains(QLatin1String("not JSON")), qPrintable(why));
    }

    // A run over several addresses: each answer goes to the address it names,
    // an address that failed gets none, whatever the order of the lines.
    void answersByAddress_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QStringList>("expected"); // each address's answer's id, "" for none
        QTest::newRow("all, in order") << Json("{'id':'a','original_url':'http://s/a'}\n"
                                               "{'id':'b','original_url':'http://s/b'}\n"
                                               "{'id':'c','original_url':'http://s/c'}\n")
                                       << QStringList{"a", "b", "c"};
        QTest::newRow("the middle one failed") << Json("{'id':'a','original_url':'http://s/a'}\n"
                                                       "{'id':'c','original_url':'http://s/c'}\n")
                                               << QStringList{"a", "", "c"};
        QTest::newRow("out of order") << Json("{'id':'c','original_url':'http://s/c'}\n"
                                              "{'id':'a','original_url':'http://s/a'}\n")
                                      << QStringList{"a", "", "c"};
        QTest::newRow("none names its address")
            << Json("{'id':'a'}\n{'id':'b'}\n") << QStringList{"a", "b", ""};
        QTest::newRow("a foreign address") << Json("{'id':'x','original_url':'http://elsewhere/x'}\n"
                                                   "{'id':'b','original_url':'http://s/b'}\n")
                                           << QStringList{"", "b", ""};
        QTest::newRow("nothing") << QByteArray("\n\n") << QStringList{"", "", ""};
    }

    void answersByAddress()
    {
        QFETCH(QByteArray, output);
        QFETCH(QStringList, expected);
        const QStringList addresses{"http://s/a", "http://s/b", "http://s/c"};
        const QList<QByteArray> answers = AnswersByAddress(output, addresses);
        QCOMPARE(answers.size(), addresses.size());
        QStringList ids;
        for (const QByteArray& answer : answers) {
            TExtractorList list;
            QString why;
            ids.append(answer.isEmpty() || !ParseExtractorList(answer, QStringLiteral("http://s/"), list, why)
                           ? QString()
                           : list.Entries.value(0).Id);
        }
        QCOMPARE(ids, expected);
    }

    // The frame of a list the extractor could not read, told from a list that
    // has songs and from an answer that is no list at all.
    void emptyListAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("empty");
        QTest::newRow("entries of null") << Json("{'_type':'playlist','entries':[null]}") << true;
        QTest::newRow("no entries") << Json("{'_type':'playlist','entries':[]}") << true;
        QTest::newRow("no entries field") << Json("{'_type':'playlist'}") << true;
        QTest::newRow("one entry among nulls")
            << Json("{'_type':'playlist','entries':[null,{'id':'a','url':'http://s/a'}]}") << false;
        QTest::newRow("a video") << Json("{'id':'a','url':'http://s/a.m4a'}") << false;
        QTest::newRow("not JSON") << QByteArray("{\"_type\": \"play") << false;
    }

    void emptyListAnswer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, empty);
        QCOMPARE(IsEmptyListAnswer(answer), empty);
    }
};

QTEST_GUILESS_MAIN(TestExtractorAnswer)
#include "tst_ExtractorAnswer.moc"
