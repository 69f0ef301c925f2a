// tunewell-cli with any video address: get and download take an http(s)
// address, search takes --via extractor; the real tool, the real yt-dlp and
// a real tunewell-sitesim on loopback.
#include "CliProgram.h"
#include "HermeticEnv.h"
#include "SiteSim.h"
#include "TagLibReader.h"

#include <QtTest>

class TestCliExtractor : public QObject
{
    Q_OBJECT

    HermeticEnv m_env;
    TSiteSim m_site;
    TCliProgram m_cli;
    QList<TSiteSim::TSong> m_songs;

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
            if (QString(song.Title + QLatin1Char(' ') + song.Artist)
                    .contains(QLatin1String("harbor"), Qt::CaseInsensitive))
                expected.append(m_site.Url(QStringLiteral("/v/") + song.Id));
        }
        QVERIFY(!expected.isEmpty());
        QStringList ids;
        for (const QString& line : r.OutLines()) {
            if (!line.startsWith(QLatin1String("pages:")))
                ids.append(line.section(QLatin1Char('\t'), 0, 0));
        }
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
        const TCliResult r =
            m_cli.Run({QStringLiteral("download"), QStringLiteral("--dir"),
                       m_env.Root() + QStringLiteral("/refused"), QStringLiteral("--"), operand});
        QVERIFY2(r.ExitCode == 2, qPrintable(r.Err));
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/tunewell-cli-executed")));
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

    // The extractor missing: exit code 1 and what to install.
    void missingExtractor()
    {
        Config(QStringLiteral("Extractor.Command"), QStringLiteral("tunewell-no-such-extractor"));
        const TCliResult r =
            m_cli.Run({QStringLiteral("download"), m_site.Url(QStringLiteral("/v/") + m_songs.first().Id),
                       QStringLiteral("--dir"), m_env.Root() + QStringLiteral("/missing")});
        Config(QStringLiteral("Extractor.Command"), QString());
        QCOMPARE(r.ExitCode, 1);
        QVERIFY2(r.Err.contains(QLatin1String("apt install yt-dlp")), qPrintable(r.Err));
    }
};

QTEST_GUILESS_MAIN(TestCliExtractor)
#include "tst_CliExtractor.moc"
