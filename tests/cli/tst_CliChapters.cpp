// tunewell-cli download URL --split-chapters: a video whose answer lists
// chapters (the stand-in extractor answering as the real site's would, from
// a real tunewell-sitesim) becomes one MP3 per chapter in a folder of its
// own, with a playlist. The tracks are judged by readers of their own: the
// ffmpeg tool decodes them (its samples against the source's), mutagen reads
// their tags.
#include "CliProgram.h"
#include "HermeticEnv.h"
#include "SiteSim.h"

#include <QtTest>

namespace {

// Decoded stereo 16-bit samples at 44.1 kHz, by the ffmpeg tool; -1 when it fails.
qint64 DecodedSamples(const QString& input)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-i"), input,
                   QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-ar"), QStringLiteral("44100"),
                   QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return -1;
    return process.readAllStandardOutput().size() / 4;
}

// The tags mutagen reads of a track.
QJsonObject ReadTags(const QString& path)
{
    const QString script = QStringLiteral(
        "import json, sys\n"
        "from mutagen.id3 import ID3\n"
        "tags = ID3(sys.argv[1])\n"
        "def text(key):\n"
        "    frame = tags.get(key)\n"
        "    return str(frame.text[0]) if frame else ''\n"
        "print(json.dumps({'title': text('TIT2'), 'artist': text('TPE1'), 'album': text('TALB'),\n"
        "                  'track': text('TRCK'), 'covers': len(tags.getall('APIC')),\n"
        "                  'track_gain': text('TXXX:REPLAYGAIN_TRACK_GAIN'),\n"
        "                  'album_gain': text('TXXX:REPLAYGAIN_ALBUM_GAIN'),\n"
        "                  'album_peak': text('TXXX:REPLAYGAIN_ALBUM_PEAK')}))\n");
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

} // namespace

class TestCliChapters : public QObject
{
    Q_OBJECT

    HermeticEnv m_env;
    TSiteSim m_site;
    TCliProgram m_cli;
    TSiteSim::TSong m_song;

    void Config(const QString& key, const QString& value)
    {
        const TCliResult r = m_cli.Run({QStringLiteral("config"), QStringLiteral("set"), key, value});
        QCOMPARE(r.ExitCode, 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_site.Start(), qPrintable(m_site.ErrorString()));
        QVERIFY(m_cli.Prepare(m_env, m_site));
        for (const TSiteSim::TSong& song : TSiteSim::Catalogue()) {
            if (!song.Large && song.Extension == QLatin1String("m4a") && song.Seconds >= 150 &&
                song.Seconds <= 300) {
                m_song = song;
                break;
            }
        }
        QVERIFY(!m_song.Id.isEmpty());
        Config(QStringLiteral("Extractor.Command"),
               qEnvironmentVariable("TW_SOURCE_DIR") + QStringLiteral("/tests/support/standin-extractor.py"));
        qputenv("TW_STANDIN_SITE", m_site.Url().toUtf8());
    }

    // Three chapters, one with characters no file name holds: three tracks
    // named by number and title in a folder named as the song, a playlist of
    // them in order; each track its chapter's samples exactly, together the
    // source's; tagged with the chapter's title, the video's artist, the
    // video's title as album, n/N, the cover and both gains.
    void answerChaptersBecomeTracks()
    {
        const QList<QPair<double, QString>> chapters{{0, QStringLiteral("Opening")},
                                                     {37.5, QStringLiteral("Part/Two: \"Live\"")},
                                                     {90.25, QStringLiteral("Finale")}};
        QJsonArray list;
        for (const auto& [start, title] : chapters)
            list.append(QJsonArray{start, title});
        qputenv("TW_STANDIN_CHAPTERS",
                QJsonDocument(QJsonObject{{m_song.Id, list}}).toJson(QJsonDocument::Compact));
        const auto unset = qScopeGuard([] { qunsetenv("TW_STANDIN_CHAPTERS"); });

        const QString dir = m_env.Root() + QStringLiteral("/album");
        const TCliResult r = m_cli.Run({QStringLiteral("download"),
                                        QStringLiteral("https://www.youtube.com/watch?v=") + m_song.Id,
                                        QStringLiteral("--split-chapters"), QStringLiteral("--dir"), dir},
                                       300000);
        QVERIFY2(r.ExitCode == 0, qPrintable(r.Err));
        const QStringList lines = r.OutLines();
        QCOMPARE(lines.size(), chapters.size() + 1);
        const QString folder = QFileInfo(lines.first()).absolutePath();
        QCOMPARE(QFileInfo(folder).absolutePath(), QDir(dir).absolutePath());
        QVERIFY2(QFileInfo(folder).fileName().contains(m_song.Title.left(8)), qPrintable(folder));
        const QString playlist = lines.last();
        QCOMPARE(playlist, folder + QLatin1Char('/') + QFileInfo(folder).fileName() + QLatin1String(".m3u8"));

        const QStringList entries =
            QString::fromUtf8(HermeticEnv::ReadFile(playlist)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(entries.size(), 1 + 2 * chapters.size());
        QCOMPARE(entries.first(), QStringLiteral("#EXTM3U"));

        const qint64 source = DecodedSamples(m_site.Url(QStringLiteral("/media/") + m_song.Id));
        QVERIFY(source > 0);
        qint64 sum = 0;
        QString albumGain;
        for (int i = 0; i < chapters.size(); ++i) {
            const QString track = lines[i];
            QCOMPARE(QFileInfo(track).absolutePath(), folder);
            QVERIFY2(QFileInfo(track).fileName().startsWith(QStringLiteral("0%1 - ").arg(i + 1)),
                     qPrintable(track));
            QCOMPARE(entries[2 + 2 * i], QFileInfo(track).fileName());
            QVERIFY2(entries[1 + 2 * i].endsWith(m_song.Artist + QLatin1String(" - ") + chapters[i].second),
                     qPrintable(entries[1 + 2 * i]));

            const qint64 from = qRound64(chapters[i].first * 44100);
            const qint64 to = i + 1 < chapters.size() ? qRound64(chapters[i + 1].first * 44100) : source;
            const qint64 samples = DecodedSamples(track);
            QCOMPARE(samples, to - from);
            sum += samples;

            const QJsonObject tags = ReadTags(track);
            QCOMPARE(tags.value("title").toString(), chapters[i].second);
            QCOMPARE(tags.value("artist").toString(), m_song.Artist);
            QCOMPARE(tags.value("album").toString(), m_song.Title);
            QCOMPARE(tags.value("track").toString(), QStringLiteral("%1/%2").arg(i + 1).arg(chapters.size()));
            QCOMPARE(tags.value("covers").toInt(), 1);
            QVERIFY(tags.value("track_gain").toString().endsWith(QLatin1String(" dB")));
            if (i == 0)
                albumGain = tags.value("album_gain").toString();
            QVERIFY(albumGain.endsWith(QLatin1String(" dB")));
            QCOMPARE(tags.value("album_gain").toString(), albumGain);
            QVERIFY(tags.value("album_peak").toString().toDouble() > 0);
        }
        QCOMPARE(sum, source);
        // Nothing else is left: no temporary, no whole-song file beside the album.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), chapters.size() + 1);
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
    }

    // A video without chapters is saved whole, and the tool says why.
    void withoutChaptersOneSong()
    {
        const QString dir = m_env.Root() + QStringLiteral("/whole");
        const TCliResult r = m_cli.Run({QStringLiteral("download"),
                                        QStringLiteral("https://www.youtube.com/watch?v=") + m_song.Id,
                                        QStringLiteral("--split-chapters"), QStringLiteral("--dir"), dir},
                                       300000);
        QVERIFY2(r.ExitCode == 0, qPrintable(r.Err));
        QCOMPARE(r.OutLines().size(), 1);
        QVERIFY(r.OutLines().first().endsWith(QLatin1String(".mp3")));
        QVERIFY(QFileInfo(r.OutLines().first()).isFile());
        QVERIFY2(r.Err.contains(m_song.Id + QLatin1String(": no chapters: saved as one song")) ||
                     r.Err.contains(QLatin1String(": no chapters: saved as one song")),
                 qPrintable(r.Err));
    }
};

QTEST_GUILESS_MAIN(TestCliChapters)
#include "tst_CliChapters.moc"
