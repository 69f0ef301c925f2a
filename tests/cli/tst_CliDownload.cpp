// tunewell-cli's download and get commands, run as real processes against a
// real tunewell-sitesim: the whole chain of resolve, download, conversion and
// tags, with the MP3 files checked by ffprobe and TagLib, unique names, exit
// codes, and a clean stop on Ctrl+C.
#include "CliProgram.h"
#include "HermeticEnv.h"
#include "MediaFixtures.h"
#include "SiteSim.h"
#include "TagLibReader.h"

#include <QtTest>

#include <cmath>
#include <csignal>

using namespace MediaFixtures;

namespace {

constexpr int kRunTimeout = 240000;

QString Arg(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

class TestCliDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_site.Start(), qPrintable(m_site.ErrorString()));
        m_catalogue = TSiteSim::Catalogue();
        QVERIFY(m_cli.Prepare(m_env, m_site));
        const QStringList paths = m_cli.Run({Arg("paths")}).OutLines();
        QCOMPARE(paths.size(), 4); // program, data, settings, shipped
        m_tempFolder = paths[1].section(QLatin1Char('\t'), 1) + QLatin1String("Downloading");
        m_settingsFile = paths[2].section(QLatin1Char('\t'), 1);
        // Runs end with an empty temporary folder unless a test asks to continue.
        QCOMPARE(m_cli.Run({Arg("config"), Arg("set"), Arg("Settings.ResumeDownloads"), Arg("0")}).ExitCode,
                 0);
    }
    void init()
    {
        m_music = m_env.Root() + QLatin1String("/music-") + QString::fromLatin1(QTest::currentTestFunction());
        if (QTest::currentDataTag())
            m_music += QLatin1Char('-') + QString::number(qHash(QString::fromUtf8(QTest::currentDataTag())));
        QDir(m_music).removeRecursively();
        QDir().mkpath(m_music);
    }
    void cleanup()
    {
        // Whatever a run did, it leaves none of its media files behind.
        QVERIFY2(QDir(m_tempFolder).entryList({Arg("*.mtd*")}, QDir::Files | QDir::Hidden).isEmpty(),
                 qPrintable(QDir(m_tempFolder).entryList(QDir::Files).join(QLatin1Char(' '))));
    }

    // Three songs at once under one title, the second unknown to the site:
    // two tagged MP3 files, numbered because earlier tasks hold the name (the
    // failed one too), and one line saying where the failing one failed.
    void threeSongsOneFailing()
    {
        const TSiteSim::TSong* a = Song("Morning Light");
        const TSiteSim::TSong* b = Song("Don't Stop Believin' in Love");
        QVERIFY(a && b);
        const TCliResult r =
            m_cli.Run({Arg("download"), a->Id, Arg("NoSuchSong1"), b->Id, Arg("--dir"), m_music,
                       Arg("--title"), Arg("Tom & Jerry 100% Hits"), Arg("--artist"), Arg("Zoë"),
                       Arg("--album"), Arg("Café"), Arg("--bitrate"), Arg("128")},
                      kRunTimeout);
        QVERIFY(!r.Crashed);
        QCOMPARE(r.ExitCode, 1);
        const QString first = m_music + Arg("/Zoë-Tom & Jerry 100% Hits.mp3");
        const QString second = m_music + Arg("/(2)Zoë-Tom & Jerry 100% Hits.mp3");
        QStringList out = r.OutLines();
        out.sort();
        QCOMPARE(out, (QStringList{second, first}));
        // b's source is Opus at 96 kbit/s: told before the downloads start.
        QCOMPARE(r.Err,
                 QStringLiteral("tunewell-cli: ") + b->Id +
                     QStringLiteral(": source: Opus 96 kbit/s \u2014 128 kbit/s will not sound better\n"
                                    "tunewell-cli: NoSuchSong1: failed at resolve: the site named no media "
                                    "stream\n"));
        for (const QString& path : {first, second}) {
            CheckMp3(path, 128, 0);
            const TTagLibView tags = ReadWithTagLib(path);
            QVERIFY(tags.HasV1 && tags.HasV2);
            QCOMPARE(tags.V2Title, Arg("Tom & Jerry 100% Hits"));
            QCOMPARE(tags.V2Artist, Arg("Zoë"));
            QCOMPARE(tags.V2Album, Arg("Café"));
            QCOMPARE(tags.V1Artist, Arg("Zoë"));
        }
        // Different songs under one title: the audio of each is its own.
        QVERIFY(qAbs(Probe(first).Duration - a->Seconds) < 0.3);
        QVERIFY(qAbs(Probe(second).Duration - b->Seconds) < 0.3);
        QCOMPARE(QDir(m_music).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // get: the n-th shown entry with its title and length, naming and tags as the dialog builds them.
    void getNamesAndTags_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("titleTag");
        QTest::addColumn<int>("kbps");
        QTest::addColumn<int>("length");
        QTest::newRow("first entry, length limit")
            << QStringList{Arg("rock roll"), Arg("--length"), Arg("2"), Arg("--bitrate"), Arg("320")}
            << Arg("Rock & Roll Tonight.mp3") << Arg("Rock & Roll Tonight") << 320 << 2;
        QTest::newRow("long title cut in the tag only")
            << QStringList{Arg("very long love song"), Arg("--bitrate"), Arg("64")}
            << Arg("A Very Long Love Song Title That Goes On Well Beyond Thirty Characters.mp3")
            << Arg("A Very Long Love Song Title Th") << 64 << 0;
        // The title reads "Artist: Title": the artist's "/" and the title's "?*\\" stay out of the path.
        QTest::newRow("path characters stay in the folder")
            << QStringList{Arg("path breakers"), Arg("--bitrate"), Arg("192")}
            << Arg("ACDC-Who Me BackSlash Love.mp3") << Arg("Who? Me* Back\\Slash Love") << 192 << 0;
        QTest::newRow("markup is only text") << QStringList{Arg("evil markup"), Arg("--bitrate"), Arg("128")}
                                             << Arg("bBoldb scriptalert(x)script Love.mp3")
                                             << Arg("<b>Bold</b> <script>alert('x')") << 128 << 0;
        QTest::newRow("pick the second")
            << QStringList{Arg("lanterns"),     Arg("--pick"),    Arg("2"),  Arg("--artist"),
                           Arg("The Lanterns"), Arg("--bitrate"), Arg("128")}
            << Arg("The Lanterns-Rock & Roll Tonight.mp3") << Arg("Rock & Roll Tonight") << 128 << 0;
    }
    void getNamesAndTags()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, fileName);
        QFETCH(QString, titleTag);
        QFETCH(int, kbps);
        QFETCH(int, length);
        const TCliResult r =
            m_cli.Run(QStringList{Arg("get")} + args + QStringList{Arg("--dir"), m_music}, kRunTimeout);
        QCOMPARE(r.ExitCode, 0);
        // Nothing on standard error but the notice of a rate above the source's.
        const QRegularExpression notice(
            QStringLiteral(
                "^tunewell-cli: [A-Za-z0-9_-]+: source: \\w+ \\d+ kbit/s \u2014 %1 kbit/s will not "
                "sound better$")
                .arg(kbps));
        for (const QString& line : r.Err.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            QVERIFY2(notice.match(line).hasMatch(), qPrintable(r.Err));
        if (kbps > 128)
            QCOMPARE(r.Err.count(QLatin1Char('\n')), 1);
        const QString path = m_music + QLatin1Char('/') + fileName;
        QCOMPARE(r.OutLines(), QStringList{path});
        CheckMp3(path, kbps, length);
        QCOMPARE(ReadWithTagLib(path).V2Title, titleTag);
        QCOMPARE(QDir(m_music).entryList(QDir::Files | QDir::Hidden), QStringList{fileName});
    }

    // --name places the song by its pattern, folders made as needed; the
    // ReplayGain frames follow --loudness (tag by default); levelled, the
    // song is at -14 LUFS (gain -4.00 dB) unless its peak stopped it at the
    // ceiling less the encoder's headroom (-2 dBTP).
    void namePatternAndLoudness_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("loudness");
        QTest::newRow("folders, tag by default")
            << QStringList{Arg("--artist"), Arg("Band"),   Arg("--album"),
                           Arg("Alb"),      Arg("--name"), Arg("{artist}/{album}/{title}")}
            << Arg("Band/Alb/Morning Light.mp3") << "tag";
        QTest::newRow("empty album folder left out, off")
            << QStringList{Arg("--artist"),   Arg("Band"),
                           Arg("--name"),     Arg("{artist}/{album}/{title} [{id}]"),
                           Arg("--loudness"), Arg("off")}
            << Arg("Band/Morning Light [ID].mp3") << "off";
        QTest::newRow("level") << QStringList{Arg("--name"), Arg("{title}"), Arg("--loudness"), Arg("level")}
                               << Arg("Morning Light.mp3") << "level";
    }
    void namePatternAndLoudness()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, path);
        QFETCH(QString, loudness);
        const TSiteSim::TSong* song = Song("Morning Light");
        QVERIFY(song);
        const TCliResult r = m_cli.Run(QStringList{Arg("download"), song->Id, Arg("--dir"), m_music,
                                                   Arg("--title"), Arg("Morning Light")} +
                                           options,
                                       kRunTimeout);
        QCOMPARE(r.ExitCode, 0);
        const QString file = m_music + QLatin1Char('/') + QString(path).replace(Arg("ID"), song->Id);
        QCOMPARE(r.OutLines(), QStringList{file});
        CheckMp3(file, 192, 0);
        const TTagLibView tags = ReadWithTagLib(file);
        QCOMPARE(tags.V2Title, Arg("Morning Light"));
        QString gain;
        QString peak;
        for (const QString& frame : tags.V2UserTexts) {
            if (frame.startsWith(Arg("REPLAYGAIN_TRACK_GAIN=")))
                gain = frame.section(QLatin1Char('='), 1);
            if (frame.startsWith(Arg("REPLAYGAIN_TRACK_PEAK=")))
                peak = frame.section(QLatin1Char('='), 1);
        }
        if (loudness == QLatin1String("off")) {
            QCOMPARE(gain, QString());
            QCOMPARE(peak, QString());
            return;
        }
        QVERIFY2(QRegularExpression(Arg("^-?\\d+\\.\\d\\d dB$")).match(gain).hasMatch(), qPrintable(gain));
        QVERIFY(peak.toDouble() > 0);
        if (loudness == QLatin1String("level"))
            QVERIFY2(gain == Arg("-4.00 dB") || qAbs(20 * std::log10(peak.toDouble()) + 2) < 0.01,
                     qPrintable(gain + QLatin1Char(' ') + peak));
    }

    // "Keep whole titles in ID3v2 tags": TagLib reads the whole title from
    // the ID3v2 tag and its first 30 bytes from the ID3v1 tag.
    void wholeTitles()
    {
        QCOMPARE(m_cli.Run({Arg("config"), Arg("set"), Arg("Settings.WholeTitles"), Arg("1")}).ExitCode, 0);
        const TCliResult r =
            m_cli.Run({Arg("get"), Arg("very long love song"), Arg("--dir"), m_music}, kRunTimeout);
        QCOMPARE(m_cli.Run({Arg("config"), Arg("set"), Arg("Settings.WholeTitles"), Arg("0")}).ExitCode, 0);
        QCOMPARE(r.ExitCode, 0);
        const QString whole = Arg("A Very Long Love Song Title That Goes On Well Beyond Thirty Characters");
        const QString path = m_music + QLatin1Char('/') + whole + Arg(".mp3");
        QCOMPARE(r.OutLines(), QStringList{path});
        const TTagLibView tags = ReadWithTagLib(path);
        QCOMPARE(tags.V2Title, whole);
        QCOMPARE(tags.V1Title, whole.left(30));
    }

    // The source's rate said before the download when the choice is above
    // it; "best (VBR)" gives a LAME V0 file with its Xing header; the cover
    // follows the settings unless --no-cover.
    void sourceRateVbrAndCover_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("vbr");
        QTest::addColumn<bool>("cover");
        QTest::newRow("best, no cover")
            << QStringList{Arg("--bitrate"), Arg("best"), Arg("--no-cover")}
            << Arg("source: AAC 128 kbit/s \u2014 best (VBR) will not sound better") << true << false;
        QTest::newRow("0 is best too")
            << QStringList{Arg("--bitrate"), Arg("0")}
            << Arg("source: AAC 128 kbit/s \u2014 best (VBR) will not sound better") << true << true;
        QTest::newRow("320 with cover")
            << QStringList{Arg("--bitrate"), Arg("320")}
            << Arg("source: AAC 128 kbit/s \u2014 320 kbit/s will not sound better") << false << true;
        QTest::newRow("128: nothing to say")
            << QStringList{Arg("--bitrate"), Arg("128")} << QString() << false << true;
    }
    void sourceRateVbrAndCover()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, notice);
        QFETCH(bool, vbr);
        QFETCH(bool, cover);
        const TSiteSim::TSong* song = Song("Morning Light");
        QVERIFY(song);
        QCOMPARE(song->Extension, Arg("m4a"));
        const TCliResult r = m_cli.Run(
            QStringList{Arg("download"), song->Id, Arg("--dir"), m_music, Arg("--length"), Arg("20")} +
                options,
            kRunTimeout);
        QCOMPARE(r.ExitCode, 0);
        QCOMPARE(r.Err, notice.isEmpty() ? QString()
                                         : Arg("tunewell-cli: ") + song->Id + Arg(": ") + notice + Arg("\n"));
        const QString path = r.OutLines().value(0);
        const TProbe probe = Probe(path);
        QCOMPARE(probe.Codec, Arg("mp3"));
        QCOMPARE(probe.SampleRate, 44100);
        QCOMPARE(probe.Channels, 2);
        QVERIFY2(qAbs(probe.Duration - qMin(20, song->Seconds)) < 0.1,
                 qPrintable(QString::number(probe.Duration)));
        QCOMPARE(probe.CoverPictures, cover ? 1 : 0);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray head = file.read(256 * 1024);
        // The frame header follows the ID3v2 tag; VBR files say "Xing", CBR ones "Info".
        QCOMPARE(head.contains("Xing"), vbr);
        QCOMPARE(head.contains("Info"), !vbr);
        const TTagLibView tags = ReadWithTagLib(path);
        QCOMPARE(tags.V2Pictures, cover ? 1 : 0);
        if (cover)
            QCOMPARE(tags.V2PictureType, 3);
    }

    // A second download of the same song next to the first file gets "(1)"
    // in front; without options the folder and bit rate come from the
    // settings, and without a folder setting the music folder is used.
    void secondCopyAndSettings()
    {
        QCOMPARE(m_cli.Run({Arg("config"), Arg("set"), Arg("MusicSaveTo"), m_music}).ExitCode, 0);
        QCOMPARE(m_cli.Run({Arg("config"), Arg("set"), Arg("MusicBitrate"), Arg("0")}).ExitCode, 0);
        const TCliResult one = m_cli.Run({Arg("get"), Arg("morning light")}, kRunTimeout);
        const TCliResult two = m_cli.Run({Arg("get"), Arg("morning light")}, kRunTimeout);
        // No folder anywhere: the music folder, as the dialog proposes it.
        m_cli.Run({Arg("config"), Arg("set"), Arg("MusicSaveTo"), QString()});
        const TCliResult fallback = m_cli.Run({Arg("get"), Arg("morning light")}, kRunTimeout);
        QCOMPARE(fallback.ExitCode, 0);
        QCOMPARE(fallback.OutLines(), QStringList{m_env.Home() + QLatin1String("/Music/Morning Light.mp3")});
        QCOMPARE(one.ExitCode, 0);
        QCOMPARE(two.ExitCode, 0);
        QCOMPARE(one.OutLines(), QStringList{m_music + QLatin1String("/Morning Light.mp3")});
        QCOMPARE(two.OutLines(), QStringList{m_music + QLatin1String("/(1)Morning Light.mp3")});
        CheckMp3(two.OutLines().value(0), 64, 0);
        QCOMPARE(ReadWithTagLib(two.OutLines().value(0)).V2Title, Arg("Morning Light"));
    }

    // Without --title the file is named after the song's title as the site's
    // video information tells it, else after the identifier.
    void titleLessDownload_data()
    {
        QTest::addColumn<bool>("infoAnswers");
        QTest::newRow("title from the site") << true;
        QTest::newRow("site tells no title") << false;
    }
    void titleLessDownload()
    {
        QFETCH(bool, infoAnswers);
        const TSiteSim::TSong* song = Song("Morning Light");
        QVERIFY(song);
        const QString info = m_cli.Run({Arg("config"), Arg("get"), Arg("GetInfoURL")}).OutLines().value(0);
        QVERIFY(!info.isEmpty());
        if (!infoAnswers) {
            QString failing = info;
            failing.replace(QLatin1String("/get_video_info?"), QLatin1String("/get_video_info?fault=error&"));
            QCOMPARE(m_cli.Run({Arg("config"), Arg("set"), Arg("GetInfoURL"), failing}).ExitCode, 0);
        }
        const TCliResult r = m_cli.Run({Arg("download"), song->Id, Arg("--dir"), m_music}, kRunTimeout);
        m_cli.Run({Arg("config"), Arg("set"), Arg("GetInfoURL"), info});
        QCOMPARE(r.ExitCode, 0);
        const QString name = (infoAnswers ? song->Title : song->Id) + QLatin1String(".mp3");
        QCOMPARE(r.OutLines(), QStringList{m_music + QLatin1Char('/') + name});
        QCOMPARE(QDir(m_music).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    }

    // Two runs at once, one title, two folders: each file holds its own
    // song's audio (the runs never share a media file).
    void twoRunsOneTitle()
    {
        const TSiteSim::TSong* a = Song("Morning Light");
        const TSiteSim::TSong* b = Song("Symphony of Echoes");
        QVERIFY(a && b);
        QVERIFY(qAbs(a->Seconds - b->Seconds) > 1);
        const QString dirA = m_music + QLatin1String("/a");
        const QString dirB = m_music + QLatin1String("/b");
        QProcess first;
        QProcess second;
        m_cli.Start(first, {Arg("download"), a->Id, Arg("--title"), Arg("Same"), Arg("--dir"), dirA});
        m_cli.Start(second, {Arg("download"), b->Id, Arg("--title"), Arg("Same"), Arg("--dir"), dirB});
        const TCliResult ra = TCliProgram::Finish(first, kRunTimeout);
        const TCliResult rb = TCliProgram::Finish(second, kRunTimeout);
        QCOMPARE(ra.ExitCode, 0);
        QCOMPARE(rb.ExitCode, 0);
        QCOMPARE(ra.OutLines(), QStringList{dirA + Arg("/Same.mp3")});
        QCOMPARE(rb.OutLines(), QStringList{dirB + Arg("/Same.mp3")});
        QVERIFY2(qAbs(Probe(dirA + Arg("/Same.mp3")).Duration - a->Seconds) < 0.3,
                 qPrintable(QString::number(Probe(dirA + Arg("/Same.mp3")).Duration)));
        QVERIFY2(qAbs(Probe(dirB + Arg("/Same.mp3")).Duration - b->Seconds) < 0.3,
                 qPrintable(QString::number(Probe(dirB + Arg("/Same.mp3")).Duration)));
    }

    // A run killed hard leaves its media file; the next start (any command)
    // removes it and the program's other leftovers, and nothing else.
    void killedRunLeftovers()
    {
        const TSiteSim::TSong* song = Song("Symphony of Echoes");
        QVERIFY(song);
        const QString getVideo = MediaFault(Arg("fault=stall&delay=60000&"));
        QCOMPARE(m_cli.Run({Arg("config"), Arg("set"), Arg("MusicSaveTo"), m_music}).ExitCode, 0);
        QProcess process;
        m_cli.Start(process, {Arg("download"), song->Id, Arg("--dir"), m_music});
        QTRY_VERIFY_WITH_TIMEOUT(MediaBytes() > 0, 60000);
        const qint64 pid = process.processId();
        ::kill(pid_t(pid), SIGKILL);
        process.waitForFinished(10000);
        const QStringList left = QDir(m_tempFolder).entryList({Arg("*.mtd")}, QDir::Files);
        QCOMPARE(left.size(), 1);

        // Beside it: a user's files, and leftovers of the program's other temporaries.
        const QString dataFolder = QFileInfo(m_settingsFile).absolutePath() + QLatin1Char('/');
        const QString dead = QString::number(pid);
        const QStringList foreign{m_tempFolder + Arg("/holiday.mtd"), m_tempFolder + Arg("/notes.mtd.bak"),
                                  dataFolder + Arg("setting.dat.backup"), m_music + Arg("/Song.mp3~")};
        const QStringList leftovers{dataFolder + Arg("setting.dat.tw") + dead + Arg("-0123abcd.tmp"),
                                    dataFolder + Arg("downloadlist.sav.tw") + dead + Arg("-0123abce.tmp"),
                                    m_music + Arg("/Song.mp3.tw") + dead + Arg("-0123abcf.part")};
        for (const QString& path : foreign + leftovers)
            HermeticEnv::WriteFile(path, "x");

        // The next start.
        QCOMPARE(m_cli.Run({Arg("config"), Arg("set"), Arg("FLVGetVideoURI"), getVideo}).ExitCode, 0);
        QVERIFY(!QFileInfo::exists(m_tempFolder + QLatin1Char('/') + left.first()));
        for (const QString& path : leftovers)
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        for (const QString& path : foreign) {
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
            QFile::remove(path);
        }
        m_cli.Run({Arg("config"), Arg("set"), Arg("MusicSaveTo"), QString()});
    }

    // A run killed while converting into a --dir folder left its MP3's
    // temporary there: the next run into that folder removes it, and only it.
    void killedRunLeftoverInTheDirFolder()
    {
        const TSiteSim::TSong* song = Song("Morning Light");
        QVERIFY(song);
        QProcess gone;
        gone.start(Arg("true"));
        QVERIFY(gone.waitForFinished(10000));
        const QString dead = QString::number(gone.processId());
        const QString leftover = m_music + Arg("/Other Song.mp3.tw") + dead + Arg("-0123abcd.part");
        const QString users = m_music + Arg("/Other Song.mp3.part");
        HermeticEnv::WriteFile(leftover, "x");
        HermeticEnv::WriteFile(users, "x");
        const TCliResult r = m_cli.Run({Arg("download"), song->Id, Arg("--dir"), m_music}, kRunTimeout);
        QCOMPARE(r.ExitCode, 0);
        QVERIFY(!QFileInfo::exists(leftover));
        QVERIFY(QFileInfo::exists(users));
        QStringList left = QDir(m_music).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        QCOMPARE(left, (QStringList{Arg("Morning Light.mp3"), Arg("Other Song.mp3.part")}));
    }

    // With the option on, a run stopped by Ctrl+C or kill keeps its media
    // file, and the next run of the same song into the same folder continues
    // it with a range request: the site sends only the rest.
    // When the site names the stream otherwise by then, the next run starts
    // it again from zero rather than join two streams.
    void interruptedRunContinues_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("siteMode"); // the site's switches for the next run
        QTest::newRow("Ctrl+C") << int(SIGINT) << QString();
        QTest::newRow("kill") << int(SIGTERM) << QString();
        QTest::newRow("stream named otherwise by the next run") << int(SIGTERM) << "validators=date";
    }
    void interruptedRunContinues()
    {
        QFETCH(int, signal);
        QFETCH(QString, siteMode);
        const TSiteSim::TSong* song = Song("Symphony of Echoes");
        QVERIFY(song);
        QCOMPARE(m_cli.Run({Arg("config"), Arg("set"), Arg("Settings.ResumeDownloads"), Arg("1")}).ExitCode,
                 0);
        m_site.Get(Arg("/admin/media?reset=1&rate=200000"));
        const QStringList args{Arg("download"), song->Id, Arg("--dir"), m_music, Arg("--bitrate"), Arg("64")};
        QProcess process;
        m_cli.Start(process, args);
        QTRY_VERIFY_WITH_TIMEOUT(MediaBytes() > 300000, 60000);
        ::kill(pid_t(process.processId()), signal);
        const TCliResult stopped = TCliProgram::Finish(process, 60000);
        QCOMPARE(stopped.ExitCode, 1);
        const qint64 kept = MediaBytes();
        QVERIFY(kept > 0);

        m_site.Get(Arg("/admin/media?reset=1&") + siteMode);
        const TCliResult r = m_cli.Run(args, kRunTimeout);
        m_cli.Run({Arg("config"), Arg("set"), Arg("Settings.ResumeDownloads"), Arg("0")});
        QCOMPARE(r.ExitCode, 0);
        QCOMPARE(r.OutLines().size(), 1);
        CheckMp3(r.OutLines().first(), 64, song->Seconds);
        const bool continued = siteMode.isEmpty();
        QCOMPARE(m_site.Stat(Arg("ranges")), continued ? 1 : 0);
        const qint64 sent = m_site.Stat(Arg("bytes"));
        // The rest only: the stream's length (as the site counts a whole answer) less what was kept.
        m_site.Get(Arg("/admin/media?reset=1"));
        m_site.Get(Arg("/media/") + song->Id);
        QCOMPARE(sent, m_site.Stat(Arg("bytes")) - (continued ? kept : 0));
    }

    // A failed download says why: the status, or where the stream ended.
    void failureLineCarriesTheReason_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("status") << "fault=error&status=404&"
                                << "failed at download: HTTP 404 Not Found";
        QTest::newRow("short stream") << "fault=short&k=1000&"
                                      << "failed at download: ";
        // Bytes that arrive whole but are no media: the converter's reason.
        QTest::newRow("gzip body") << "fault=gzip&"
                                   << "failed at convert: Cannot open the input file";
        // A server's status text is the server's: kept as text, cut to a sane length.
        const QString hostile = Arg("<a href=\"http://x/\">link</a> <img src=\"file:///etc/passwd\"> ") +
                                QString(400, QLatin1Char('z'));
        QTest::newRow("hostile status text")
            << "fault=status&status=500&text=" + QString::fromLatin1(QUrl::toPercentEncoding(hostile)) + "&"
            << "failed at download: HTTP 500 <a href=\"http://x/\">link</a> <img src=\"file:///etc/passwd\"> "
               "zzz";
    }
    void failureLineCarriesTheReason()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        const TSiteSim::TSong* song = Song("Morning Light");
        QVERIFY(song);
        const QString getVideo = MediaFault(fault);
        const TCliResult r = m_cli.Run({Arg("download"), song->Id, Arg("--dir"), m_music}, kRunTimeout);
        m_cli.Run({Arg("config"), Arg("set"), Arg("FLVGetVideoURI"), getVideo});
        QCOMPARE(r.ExitCode, 1);
        QVERIFY2(r.Err.contains(song->Id + QLatin1String(": ") + reason), qPrintable(r.Err));
        if (fault.startsWith(QLatin1String("fault=short")))
            QVERIFY2(r.Err.contains(QLatin1String("stream ended at 1000 of ")), qPrintable(r.Err));
        if (fault.startsWith(QLatin1String("fault=gzip")))
            QVERIFY2(r.Err.contains(QLatin1String("Invalid data found when processing input")),
                     qPrintable(r.Err));
        if (fault.startsWith(QLatin1String("fault=status"))) {
            const QStringList lines = r.Err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines[0].endsWith(QLatin1String("zzz...")) && lines[0].size() < 300, qPrintable(r.Err));
        }
        QCOMPARE(QDir(m_music).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A folder named with a line break or a tab still gives one line per
    // song, escaped so that a script can take the path back.
    void controlCharactersInPrintedPaths_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("printed");
        QTest::newRow("line break") << Arg("two\nlines") << Arg("two\\nlines");
        QTest::newRow("tab and backslash") << Arg("a\tb\\c") << Arg("a\\tb\\\\c");
        QTest::newRow("escape character") << Arg("esc\x1b[31m") << Arg("esc\\x1b[31m");
    }
    void controlCharactersInPrintedPaths()
    {
        QFETCH(QString, folder);
        QFETCH(QString, printed);
        const TSiteSim::TSong* song = Song("Morning Light");
        QVERIFY(song);
        const QString dir = m_music + QLatin1Char('/') + folder;
        const TCliResult r = m_cli.Run({Arg("download"), song->Id, Arg("--dir"), dir}, kRunTimeout);
        QCOMPARE(r.ExitCode, 0);
        QCOMPARE(r.OutLines(), QStringList{m_music + QLatin1Char('/') + printed + Arg("/Morning Light.mp3")});
        QVERIFY(QFileInfo(dir + Arg("/Morning Light.mp3")).size() > 0);
    }

    void refusedCalls_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("identifier with a query")
            << QStringList{Arg("download"), Arg("abc&fault=error")} << 2 << "not a video identifier";
        QTest::newRow("identifier with a path")
            << QStringList{Arg("download"), Arg("../x")} << 2 << "not a video identifier";
        QTest::newRow("bit rate") << QStringList{Arg("download"), Arg("abc"), Arg("--bitrate"), Arg("256")}
                                  << 2 << "--bitrate";
        QTest::newRow("empty search")
            << QStringList{Arg("get"), QString()} << 2 << "Please enter the keyword.";
        QTest::newRow("no such entry")
            << QStringList{Arg("get"), Arg("morning light"), Arg("--pick"), Arg("9")} << 1 << "none at 9";
        QTest::newRow("loudness word")
            << QStringList{Arg("download"), Arg("abc"), Arg("--loudness"), Arg("loud")} << 2 << "--loudness";
        QTest::newRow("name pattern leading out")
            << QStringList{Arg("download"), Arg("abc"), Arg("--name"), Arg("../{title}")} << 2 << "--name";
        QTest::newRow("name pattern with an unknown field")
            << QStringList{Arg("download"), Arg("abc"), Arg("--name"), Arg("{artist}-{song}")} << 2
            << "Unknown field {song}";
        QTest::newRow("folder cannot be made")
            << QStringList{Arg("download"), Arg("abc"), Arg("--dir"), Arg("/proc/no/such")} << 1
            << "Directory cannot be created.";
    }
    void refusedCalls()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const TCliResult r = m_cli.Run(args);
        QCOMPARE(r.ExitCode, exitCode);
        QVERIFY(r.Out.isEmpty());
        QVERIFY2(r.Err.contains(message), qPrintable(r.Err));
    }

    // The folder for downloads in progress cannot be made (its place is
    // taken by a plain file): the message names that folder, not the save
    // folder, and nothing is saved.
    void unusableTempFolderIsNamed()
    {
        const QString blocker = m_env.Root() + Arg("/blocker");
        HermeticEnv::WriteFile(blocker, "x");
        const QString temp = blocker + Arg("/Downloading");
        QCOMPARE(m_cli.Run({Arg("config"), Arg("set"), Arg("TemporaryDir"), temp}).ExitCode, 0);
        const auto restore = qScopeGuard([this] {
            m_cli.Run({Arg("config"), Arg("set"), Arg("TemporaryDir"), m_tempFolder});
        });
        const TCliResult r = m_cli.Run({Arg("download"), m_catalogue.first().Id, Arg("--dir"), m_music,
                                        Arg("--title"), Arg("Song"), Arg("--length"), Arg("3")});
        QCOMPARE(r.ExitCode, 1);
        QVERIFY2(r.Err.contains("The folder for downloads in progress cannot be created or written: " + temp),
                 qPrintable(r.Err));
        QVERIFY2(!r.Err.contains(Arg("Directory cannot be created.")), qPrintable(r.Err));
        QVERIFY(r.Out.isEmpty());
        QVERIFY(QDir(m_music).entryList(QDir::Files).isEmpty());
        QCOMPARE(HermeticEnv::ReadFile(blocker), QByteArray("x"));
    }

    // Ctrl+C while the media arrives, and while it is converted: the tool
    // ends at once, no half-written MP3 and none of its media files remain.
    void interrupted_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::newRow("downloading") << "download";
        QTest::newRow("converting") << "convert";
    }
    void interrupted()
    {
        QFETCH(QString, stage);
        const TSiteSim::TSong* song = Song("Symphony of Echoes");
        QVERIFY(song);
        const QString getVideo =
            m_cli.Run({Arg("config"), Arg("get"), Arg("FLVGetVideoURI")}).OutLines().value(0);
        if (stage == QLatin1String("download")) {
            // The site stops halfway through the media and waits.
            QString stalled = getVideo;
            stalled.replace(QLatin1String("/get_video?"),
                            QLatin1String("/get_video?fault=stall&delay=60000&"));
            QCOMPARE(m_cli.Run({Arg("config"), Arg("set"), Arg("FLVGetVideoURI"), stalled}).ExitCode, 0);
        }
        QProcess process;
        m_cli.Start(process,
                    {Arg("download"), song->Id, Arg("--dir"), m_music, Arg("--bitrate"), Arg("320")});
        if (stage == QLatin1String("download")) {
            QTRY_VERIFY_WITH_TIMEOUT(MediaBytes() > 0, 60000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(
                !QDir(m_music).entryList({Arg("*.part")}, QDir::Files | QDir::Hidden).isEmpty(), 60000);
        }
        ::kill(pid_t(process.processId()), SIGINT);
        const TCliResult r = TCliProgram::Finish(process, 60000);
        m_cli.Run({Arg("config"), Arg("set"), Arg("FLVGetVideoURI"), getVideo});
        QVERIFY2(!r.Crashed, qPrintable(r.Err));
        QCOMPARE(r.ExitCode, 1);
        QVERIFY(r.Out.isEmpty());
        QVERIFY2(r.Err.endsWith(QLatin1String("tunewell-cli: interrupted\n")), qPrintable(r.Err));
        QCOMPARE(QDir(m_music).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

private:
    // Makes the site's media answers misbehave with fault; the address to restore.
    QString MediaFault(const QString& fault)
    {
        const QString getVideo =
            m_cli.Run({Arg("config"), Arg("get"), Arg("FLVGetVideoURI")}).OutLines().value(0);
        QString faulty = getVideo;
        faulty.replace(QLatin1String("/get_video?"), QLatin1String("/get_video?") + fault);
        m_cli.Run({Arg("config"), Arg("set"), Arg("FLVGetVideoURI"), faulty});
        return getVideo;
    }
    const TSiteSim::TSong* Song(const QString& title) const
    {
        for (const TSiteSim::TSong& song : m_catalogue) {
            if (song.Title == title)
                return &song;
        }
        return nullptr;
    }
    qint64 MediaBytes() const
    {
        qint64 bytes = 0;
        for (const QFileInfo& info : QDir(m_tempFolder).entryInfoList({Arg("*.mtd")}, QDir::Files))
            bytes += info.size();
        return bytes;
    }
    void CheckMp3(const QString& path, int kbps, int length)
    {
        const TProbe probe = Probe(path);
        QVERIFY2(probe.Ok, qPrintable(path));
        QCOMPARE(probe.Codec, Arg("mp3"));
        QCOMPARE(probe.SampleRate, 44100);
        QCOMPARE(probe.Channels, 2);
        QCOMPARE(probe.VideoStreams, 0);
        QVERIFY2(qAbs(probe.BitRate - kbps * 1000) <= kbps * 100, qPrintable(QString::number(probe.BitRate)));
        if (length > 0)
            QVERIFY2(probe.Duration <= length + 0.1, qPrintable(QString::number(probe.Duration)));
    }

    HermeticEnv m_env;
    TSiteSim m_site;
    TCliProgram m_cli;
    QList<TSiteSim::TSong> m_catalogue;
    QString m_tempFolder;
    QString m_settingsFile;
    QString m_music;
};

QTEST_GUILESS_MAIN(TestCliDownload)
#include "tst_CliDownload.moc"
