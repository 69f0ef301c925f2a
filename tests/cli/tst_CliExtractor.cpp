// tunewell-cli with any video address: get and download take an http(s)
// address, search takes --via extractor; the real tool, the real yt-dlp and
// a real tunewell-sitesim on loopback.
#include "CliProgram.h"
#include "HermeticEnv.h"
#include "SiteSim.h"
#include "TagLibReader.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

class TestCliExtractor : public QObject
{
    Q_OBJECT

    HermeticEnv m_env;
    TSiteSim m_site;
    TCliProgram m_cli;
    QList<TSiteSim::TSong> m_songs;

    // A failed comparison returns from this helper only: the calling test is marked failed but
    // goes on with its next line.
    void Config(const QString& key, const QString& value)
    {
        const TCliResult r = m_cli.Run({QStringLiteral("config"), QStringLiteral("set"), key, value});
        QCOMPARE(r.ExitCode, 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("yt-dlp")).isEmpty(),
                 "yt-dlp is not installed (scripts/setup installs it)");
        QVERIFY2(m_site.Start(), qPrintable(m_site.ErrorString()));
        QVERIFY(m_cli.Prepare(m_env, m_site));
        for (const TSiteSim::TSong& song : TSiteSim::Catalogue()) {
            if (!song.Large && song.Seconds <= 240)
                m_songs.append(song);
        }
        // The tests call first() on this list, which must not be empty.
        QVERIFY(!m_songs.isEmpty());
    }

    // A song page's address: one tagged MP3 named and titled after the page.
    void getAnAddress()
    {
        const TSiteSim::TSong& song = m_songs.first();
        const QString dir = m_env.Root() + QStringLiteral("/get");
        const TCliResult r =
            m_cli.Run({QStringLiteral("get"), m_site.Url(QStringLiteral("/v/") + song.Id),
                       QStringLiteral("--dir"), dir, QStringLiteral("--length"), QStringLiteral("5")});
        QVERIFY2(r.ExitCode == 0, qPrintable(r.Err));
        // value(0) gives an empty string when nothing was printed, so the next check fails showing
        // the output instead of reading past the list.
        const QString mp3 = r.OutLines().value(0);
        QVERIFY2(QFileInfo(mp3).isFile(), qPrintable(r.Out));
        QVERIFY2(QFileInfo(mp3).fileName().startsWith(song.Title.left(10)), qPrintable(mp3));
        QCOMPARE(ReadWithTagLib(mp3).V2Title, song.Title.left(30));
        QCOMPARE(ReadWithTagLib(mp3).V2Pictures, 1);
    }

    // search --via extractor: the template's feed, one line per entry.
    void searchViaExtractor()
    {
        Config(QStringLiteral("Extractor.SearchTemplate"), m_site.Url(QStringLiteral("/feed?q={keyword}")));
        const TCliResult r = m_cli.Run({QStringLiteral("search"), QStringLiteral("--via"),
                                        QStringLiteral("extractor"), QStringLiteral("harbor")});
        QVERIFY2(r.ExitCode == 0, qPrintable(r.Err));
        QStringList expected;
        for (const TSiteSim::TSong& song : TSiteSim::Catalogue()) {
            // The space keeps a match from running across the two fields: a title ending in "har"
            // before an artist starting with "bor" does not count.
            if (QString(song.Title + QLatin1Char(' ') + song.Artist)
                    .contains(QLatin1String("harbor"), Qt::CaseInsensitive))
                expected.append(m_site.Url(QStringLiteral("/v/") + song.Id));
        }
        // With nothing expected, a search that finds nothing would pass.
        QVERIFY(!expected.isEmpty());
        QStringList ids;
        for (const QString& line : r.OutLines()) {
            if (!line.startsWith(QLatin1String("pages:")))
                ids.append(line.section(QLatin1Char('\t'), 0, 0));
        }
        // Both lists are sorted, so the order of the results is free, but a missing or doubled
        // entry still fails.
        ids.sort();
        expected.sort();
        QCOMPARE(ids, expected);
        const TCliResult bad = m_cli.Run({QStringLiteral("search"), QStringLiteral("--via"),
                                          QStringLiteral("elsewhere"), QStringLiteral("harbor")});
        QCOMPARE(bad.ExitCode, 2);
    }

    // What is no video address is refused before anything runs.
    void refusedOperands_data()
    {
        QTest::addColumn<QString>("operand");
        QTest::newRow("an option") << "--exec=touch /tmp/tunewell-cli-executed";
        QTest::newRow("a dash first") << "-http://127.0.0.1/v/x";
        QTest::newRow("script") << "javascript:alert(1)";
        QTest::newRow("a local file") << "file:///etc/passwd";
    }

    void refusedOperands()
    {
        QFETCH(QString, operand);
        // The "--" ends the options, so a row that starts with a dash reaches the tool as an
        // operand.
        const TCliResult r =
            m_cli.Run({QStringLiteral("download"), QStringLiteral("--dir"),
                       m_env.Root() + QStringLiteral("/refused"), QStringLiteral("--"), operand});
        QVERIFY2(r.ExitCode == 2, qPrintable(r.Err));
        // This file would appear if the first row's operand were taken as an option and run.
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/tunewell-cli-executed")));
    }

    // A song taken by its address is kept in the archive under that address,
    // and a second run skips it instead of saving a copy.
    void addressSongIsArchived()
    {
        const QString address = m_site.Url(QStringLiteral("/v/") + m_songs.first().Id);
        const QString dir = m_env.Root() + QStringLiteral("/archived");
        const QString archive = m_env.Root() + QStringLiteral("/archived.txt");
        const QStringList args{QStringLiteral("download"),  address, QStringLiteral("--dir"), dir,
                               QStringLiteral("--archive"), archive};
        const TCliResult first = m_cli.Run(args);
        QVERIFY2(first.ExitCode == 0, qPrintable(first.Err));
        const QString mp3 = first.OutLines().value(0);
        QVERIFY2(QFileInfo(mp3).isFile(), qPrintable(first.Out));
        QCOMPARE(HermeticEnv::ReadFile(archive),
                 (address + QLatin1Char('\t') + mp3 + QLatin1Char('\n')).toUtf8());

        const TCliResult second = m_cli.Run(args);
        QVERIFY2(second.ExitCode == 0, qPrintable(second.Err));
        QCOMPARE(second.OutLines(),
                 QStringList{address + QStringLiteral(": skipped, already downloaded to ") + mp3 +
                             QStringLiteral(" (--archived again downloads it)")});
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{QFileInfo(mp3).fileName()});
    }

    // A list address saves every entry, past the first page of the result list.
    void wholeListIsSaved()
    {
        const QString dir = m_env.Root() + QStringLiteral("/whole-list");
        int normal = 0;
        for (const TSiteSim::TSong& song : TSiteSim::Catalogue())
            normal += song.Large ? 0 : 1;
        QVERIFY(normal > 20); // more than one page
        const TCliResult r = m_cli.Run({QStringLiteral("download"), m_site.Url(QStringLiteral("/feed")),
                                        QStringLiteral("--dir"), dir, QStringLiteral("--length"),
                                        QStringLiteral("1"), QStringLiteral("--no-cover")},
                                       600000);
        QVERIFY2(r.ExitCode == 0, qPrintable(r.Err));
        QCOMPARE(r.OutLines().size(), normal);
        QCOMPARE(QDir(dir).entryList({QStringLiteral("*.mp3")}, QDir::Files).size(), normal);
    }

    // An answer with no title is saved under the id; an empty list saves
    // nothing and says so with exit code 1.
    void untitledAnswers_data()
    {
        QTest::addColumn<QByteArray>("fields"); // after the media address
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("saved"); // file name, or a line of standard error
        QTest::newRow("no title") << QByteArray(R"("id": "untitled1")") << 0 << "untitled1.mp3";
        QTest::newRow("blank title") << QByteArray(R"("id": "blank2", "title": "  ")") << 0 << "blank2.mp3";
        QTest::newRow("empty list") << QByteArray(R"("_type": "playlist", "entries": [])") << 1
                                    << "the extractor lists no entries";
    }

    void untitledAnswers()
    {
        QFETCH(QByteArray, fields);
        QFETCH(int, exitCode);
        QFETCH(QString, saved);
        const QString tag =
            QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        const QString page = m_site.Url(QStringLiteral("/v/") + m_songs.first().Id);
        const QString script = m_env.Root() + QStringLiteral("/extractor-") + tag + QStringLiteral(".sh");
        // The same answer to the list's question and to the song's.
        HermeticEnv::WriteFile(script,
                               "#!/bin/sh\ncat <<'EOF'\n{\"url\": \"" +
                                   m_site.Url(QStringLiteral("/media/") + m_songs.first().Id).toUtf8() +
                                   "\", \"webpage_url\": \"" + page.toUtf8() + "\", " + fields + "}\nEOF\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Config(QStringLiteral("Extractor.Command"), script);
        const QString dir = m_env.Root() + QStringLiteral("/untitled-") + tag;
        const TCliResult r = m_cli.Run({QStringLiteral("download"), page, QStringLiteral("--dir"), dir,
                                        QStringLiteral("--length"), QStringLiteral("1")});
        Config(QStringLiteral("Extractor.Command"), QString());
        QVERIFY2(r.ExitCode == exitCode, qPrintable(r.Err));
        if (exitCode == 0) {
            QCOMPARE(r.OutLines(), QStringList{dir + QLatin1Char('/') + saved});
            QVERIFY(QFileInfo(dir + QLatin1Char('/') + saved).isFile());
        } else {
            QVERIFY2(r.Err.contains(saved), qPrintable(r.Err));
            QVERIFY(QDir(dir).entryList(QDir::Files).isEmpty());
        }
    }

    // A list's songs numbered n/N in the list's order, the list's name their
    // album, as the saved files' tags and the playlist show.
    void listWithTrackNumbers()
    {
        const QString genre = QStringLiteral("world");
        QStringList ids;
        for (const TSiteSim::TSong& song : TSiteSim::Catalogue()) {
            if (song.Genre == genre && !song.Large)
                ids.append(m_site.Url(QStringLiteral("/v/") + song.Id));
        }
        QVERIFY(ids.size() >= 3);
        const QString dir = m_env.Root() + QStringLiteral("/numbered");
        const QString feed = m_site.Url(QStringLiteral("/feed?genre=") + genre);
        const TCliResult r = m_cli.Run({QStringLiteral("get"), feed, QStringLiteral("--all"),
                                        QStringLiteral("--track-numbers"), QStringLiteral("--dir"), dir,
                                        QStringLiteral("--bitrate"), QStringLiteral("64")},
                                       600000);
        QVERIFY2(r.ExitCode == 0, qPrintable(r.Err));
        const QString playlist = r.OutLines().value(r.OutLines().size() - 1);
        QVERIFY2(playlist.endsWith(QLatin1String(".m3u8")), qPrintable(r.Out));
        const QStringList lines =
            QString::fromUtf8(HermeticEnv::ReadFile(playlist)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1 + 2 * ids.size());
        for (int i = 0; i < ids.size(); ++i) {
            const QString mp3 = QDir(dir).absoluteFilePath(lines.at(2 + 2 * i));
            const TTagLibView tags = ReadWithTagLib(mp3);
            QCOMPARE(tags.V2TrackText, QStringLiteral("%1/%2").arg(i + 1).arg(ids.size()));
            QCOMPARE(tags.V1Track, unsigned(i + 1));
            QCOMPARE(tags.V2Album, QStringLiteral("Top songs: ") + genre);
            QVERIFY2(lines.at(1 + 2 * i).endsWith(QLatin1Char(',') + tags.V2Title),
                     qPrintable(lines.at(1 + 2 * i)));
        }

        // Without the switch the same list's songs carry no numbers.
        const QString plain = m_env.Root() + QStringLiteral("/plain");
        const TCliResult again = m_cli.Run({QStringLiteral("download"), feed, QStringLiteral("--dir"), plain,
                                            QStringLiteral("--bitrate"), QStringLiteral("64")},
                                           600000);
        QVERIFY2(again.ExitCode == 0, qPrintable(again.Err));
        QCOMPARE(again.OutLines().size(), ids.size());
        for (const QString& mp3 : again.OutLines()) {
            QCOMPARE(ReadWithTagLib(mp3).V2TrackText, QString());
            QCOMPARE(ReadWithTagLib(mp3).V2Album, QString());
        }
    }

    // Through an extractor in the real site's shape: a playlist numbered by
    // its own playlist_index and playlist_count, its name as album, and each
    // song's artist and year from the answer its download got.
    void realShapedListWithTrackNumbers()
    {
        qputenv("TW_STANDIN_SITE", m_site.Url().toUtf8());
        auto restore = qScopeGuard([this] {
            Config(QStringLiteral("Extractor.Command"), QString());
            qunsetenv("TW_STANDIN_SITE");
        });
        Config(QStringLiteral("Extractor.Command"),
               qEnvironmentVariable("TW_SOURCE_DIR") + QStringLiteral("/tests/support/standin-extractor.py"));
        QList<TSiteSim::TSong> world;
        for (const TSiteSim::TSong& song : TSiteSim::Catalogue()) {
            if (song.Genre == QLatin1String("world"))
                world.append(song);
        }
        QVERIFY(world.size() >= 3);
        const QString dir = m_env.Root() + QStringLiteral("/real-shaped");
        const TCliResult r = m_cli.Run({QStringLiteral("download"),
                                        QStringLiteral("https://www.youtube.com/playlist?list=world"),
                                        QStringLiteral("--track-numbers"), QStringLiteral("--dir"), dir,
                                        QStringLiteral("--bitrate"), QStringLiteral("64")},
                                       600000);
        QVERIFY2(r.ExitCode == 0, qPrintable(r.Err));
        QCOMPARE(r.OutLines().size(), world.size());
        QSet<QString> numbers;
        for (const QString& mp3 : r.OutLines()) {
            const TTagLibView tags = ReadWithTagLib(mp3);
            numbers.insert(tags.V2TrackText);
            QCOMPARE(tags.V2Album, QStringLiteral("World Hits"));
            // The stand-in's year of a song: 2000 + its id's first hash byte modulo 26.
            const TSiteSim::TSong* song = nullptr;
            for (const TSiteSim::TSong& s : world) {
                if (tags.V2Title.startsWith(s.Title.left(30)))
                    song = &s;
            }
            QVERIFY2(song, qPrintable(tags.V2Title));
            QCOMPARE(tags.V2Artist, song->Artist);
            const int hash = QCryptographicHash::hash(song->Id.toUtf8(), QCryptographicHash::Sha1)
                                 .toHex()
                                 .left(2)
                                 .toInt(nullptr, 16);
            QCOMPARE(tags.V2Year, QString::number(2000 + hash % 26));
        }
        QSet<QString> expected;
        for (int i = 1; i <= world.size(); ++i)
            expected.insert(QStringLiteral("%1/%2").arg(i).arg(world.size()));
        QCOMPARE(numbers, expected);
    }

    // The extractor missing: exit code 1 and what to install.
    void missingExtractor()
    {
        Config(QStringLiteral("Extractor.Command"), QStringLiteral("tunewell-no-such-extractor"));
        const TCliResult r =
            m_cli.Run({QStringLiteral("download"), m_site.Url(QStringLiteral("/v/") + m_songs.first().Id),
                       QStringLiteral("--dir"), m_env.Root() + QStringLiteral("/missing")});
        // Set again before the checks, since a failed check leaves the test at once and the
        // missing command would stay in the shared settings.
        Config(QStringLiteral("Extractor.Command"), QString());
        QCOMPARE(r.ExitCode, 1);
        QVERIFY2(r.Err.contains(QLatin1String("apt install yt-dlp")), qPrintable(r.Err));
    }

    // A song of the real site behind the bot check, through the stand-in
    // extractor: the failure in plain words, then saved with
    // --cookies-from-browser, the option reaching the extractor for that
    // address only; a browser that is none is refused before anything runs.
    void botCheckAndCookiesFromBrowser()
    {
        const TSiteSim::TSong& song = m_songs.first();
        const QString calls = m_env.Root() + QStringLiteral("/standin-calls.log");
        qputenv("TW_STANDIN_SITE", m_site.Url().toUtf8());
        qputenv("TW_STANDIN_LOG", QFile::encodeName(calls));
        qputenv("TW_STANDIN_CHUNK", "30000");
        qputenv("TW_STANDIN_BOTCHECK", song.Id.toUtf8());
        auto restore = qScopeGuard([this] {
            Config(QStringLiteral("Extractor.Command"), QString());
            for (const char* name :
                 {"TW_STANDIN_SITE", "TW_STANDIN_LOG", "TW_STANDIN_CHUNK", "TW_STANDIN_BOTCHECK"})
                qunsetenv(name);
        });
        Config(QStringLiteral("Extractor.Command"),
               qEnvironmentVariable("TW_SOURCE_DIR") + QStringLiteral("/tests/support/standin-extractor.py"));
        const QString address = QStringLiteral("https://www.youtube.com/watch?v=") + song.Id;
        const QString dir = m_env.Root() + QStringLiteral("/guarded");
        const TCliResult refused =
            m_cli.Run({QStringLiteral("download"), address, QStringLiteral("--dir"), dir});
        QCOMPARE(refused.ExitCode, 1);
        QVERIFY2(refused.Err.contains(QLatin1String("a person, not a bot")), qPrintable(refused.Err));
        QVERIFY2(refused.Err.contains(QLatin1String("--cookies-from-browser")), qPrintable(refused.Err));
        QVERIFY2(refused.Err.contains(QLatin1String("wants to be sure that a person is watching")),
                 qPrintable(refused.Err));
        QVERIFY2(!refused.Err.contains(QLatin1String("newer yt-dlp")), qPrintable(refused.Err));
        QVERIFY(!HermeticEnv::ReadFile(calls).contains("--cookies-from-browser"));

        const TCliResult bad =
            m_cli.Run({QStringLiteral("download"), address, QStringLiteral("--dir"), dir,
                       QStringLiteral("--cookies-from-browser"), QStringLiteral("--exec")});
        QCOMPARE(bad.ExitCode, 2);
        QVERIFY2(bad.Err.contains(QLatin1String("--cookies-from-browser")), qPrintable(bad.Err));

        const TCliResult saved =
            m_cli.Run({QStringLiteral("download"), address, QStringLiteral("--dir"), dir,
                       QStringLiteral("--length"), QString::number(song.Seconds),
                       QStringLiteral("--cookies-from-browser"), QStringLiteral("chromium:Profile 1")});
        QVERIFY2(saved.ExitCode == 0, qPrintable(saved.Err));
        const QString mp3 = saved.OutLines().value(0);
        QVERIFY2(QFileInfo(mp3).isFile(), qPrintable(saved.Out));
        // Each call with the option is the retry of the same call without it,
        // for the guarded address: its listing and its resolution.
        QList<QStringList> seen;
        int withCookies = 0;
        for (const QByteArray& line : HermeticEnv::ReadFile(calls).split('\n')) {
            QStringList call;
            for (const QJsonValue& v : QJsonDocument::fromJson(line).array())
                call.append(v.toString());
            const qsizetype at = call.indexOf(QStringLiteral("--cookies-from-browser"));
            if (at >= 0) {
                ++withCookies;
                QCOMPARE(call.value(at + 1), QStringLiteral("chromium:Profile 1"));
                QCOMPARE(call.last(), address);
                QStringList without = call;
                without.remove(at, 2);
                QVERIFY(seen.contains(without));
            }
            seen.append(call);
        }
        QCOMPARE(withCookies, 2);
        // Nothing of the setting was kept: the option is for the one run.
        const TCliResult setting = m_cli.Run({QStringLiteral("config"), QStringLiteral("get"),
                                              QStringLiteral("Extractor.CookiesFromBrowser")});
        QCOMPARE(setting.Out.trimmed(), QString());
    }
};

QTEST_GUILESS_MAIN(TestCliExtractor)
#include "tst_CliExtractor.moc"
