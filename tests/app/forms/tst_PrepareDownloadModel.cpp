// The prepare-download rules without a dialog: the decoded title, the
// 30-character Title tag, the file name that follows title and artist, the
// target path, the folder and bit rate from the settings.
#include "HermeticEnv.h"
#include "KTSettings.h"
#include "PrepareDownloadModel.h"
#include "StartConversion.h"

#include <QtTest>

// Checks how the prepare-download model turns a link title, typed fields and settings into a file
// name, a save path and a song request. SetInfo decodes the title and gives a first file name; the
// artist, album and title setters rebuild it through the pattern until SetFileName fixes it, and
// Request() gathers the result. The settings are opened once for the whole class and keep their
// values between tests, so the tests that read them store what they need first. The last test
// follows a site's answer through ParseSourceAudio into the notice for the chosen rate.
class TestPrepareDownloadModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Written before InitSettings is pointed at the program folder, since the settings take
        // their constants from there.
        HermeticEnv::WriteFile(m_env.ProgramDir() + QLatin1String("/const.dat"),
                               "[setting]\nApp.ConfigPath=Tw\n");
        InitSettings(QString(), m_env.ProgramDir());
    }
    void cleanupTestCase() { FreeSettings(); }

    void setInfo_data()
    {
        QTest::addColumn<QString>("linkTitle");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("title");

        const QString long45 = QStringLiteral("A Very Long Love Song Title That Goes On Well");
        // Only the tag is cut, to "A Very Long Love Song Title Th"; the file name keeps all 45
        // characters.
        QTest::newRow("45 characters") << long45 << long45 + QLatin1String(".mp3") << long45.left(30);
        const QString exactly30 = QStringLiteral("Exactly Thirty Characters Here");
        QTest::newRow("30 characters") << exactly30 << exactly30 + QLatin1String(".mp3") << exactly30;
        // An empty title gets a placeholder word, so neither the tag nor the file name is left
        // blank.
        QTest::newRow("empty") << QString() << QStringLiteral("undefined.mp3") << QStringLiteral("undefined");
        // Two steps in a fixed order: percent decoding gives "Rock &amp; Roll!", and only then
        // does the entity become a plain ampersand.
        QTest::newRow("percent and entities")
            << QStringLiteral("Rock+%26amp%3B+Roll%21") << QStringLiteral("Rock & Roll!.mp3")
            << QStringLiteral("Rock & Roll!");
        // Each Cyrillic letter is two escaped bytes, so the eight bytes have to be collected and
        // read together as UTF-8 to give four letters.
        QTest::newRow("UTF-8 bytes") << QStringLiteral("%D0%9D%D0%BE%D1%87%D1%8C")
                                     << QStringLiteral("Ночь.mp3") << QStringLiteral("Ночь");
        // A broken step keeps what the step before produced.
        QTest::newRow("bad percent") << QStringLiteral("100%zz &amp; more")
                                     << QStringLiteral("100%zz & more.mp3")
                                     << QStringLiteral("100%zz & more");
        // What a result page's link gives for a title the site escaped as
        // "X &lt;b&gt; &amp; Y" (its "&amp;" decoded on the way): the tag is text.
        QTest::newRow("escaped markup beside an ampersand")
            << QStringLiteral("X+%26lt%3Bb%26gt%3B+%26+Y") << QStringLiteral("X <b> & Y.mp3")
            << QStringLiteral("X <b> & Y");
        // The row before shows that a lone ampersand is accepted. What stays as written here is
        // nbsp, an HTML entity that is not among the five XML defines.
        QTest::newRow("bad entity") << QStringLiteral("Tom+%26+Jerry+%26nbsp%3B")
                                    << QStringLiteral("Tom & Jerry &nbsp;.mp3")
                                    << QStringLiteral("Tom & Jerry &nbsp;");
        // 29 letters and a character outside the basic plane: the tag never
        // ends in half a character.
        const QString emoji =
            QString(29, QLatin1Char('x')) + QString::fromUtf8("\xF0\x9F\x8E\xB5") + QLatin1String("y");
        // The note sign takes two UTF-16 units, the 30th and 31st of 32, so a plain left(30) would
        // keep its first half. The tag stops after 29 letters, while the file name keeps the whole
        // sign.
        QTest::newRow("surrogate pair at 30")
            << QString::fromLatin1(QUrl::toPercentEncoding(emoji)) << emoji + QLatin1String(".mp3")
            << QString(29, QLatin1Char('x'));
    }
    void setInfo()
    {
        QFETCH(QString, linkTitle);
        QFETCH(QString, fileName);
        QFETCH(QString, title);
        TPrepareDownloadModel model;
        TUrlInfo info;
        info.Title = linkTitle;
        // An arbitrary number that SetInfo must carry through unchanged while it works on the
        // title.
        info.Bitrate = 7;
        model.SetInfo(info);
        QCOMPARE(model.FileName(), fileName);
        QCOMPARE(model.Title(), title);
        QCOMPARE(model.Info().Bitrate, 7);
    }

    // The file name follows title and artist until the user types one.
    void fileNameFollowsArtistUntilTyped()
    {
        TPrepareDownloadModel model;
        TUrlInfo info;
        info.Title = QStringLiteral("Song");
        model.SetInfo(info);
        model.SetArtist(QStringLiteral("Band"));
        QCOMPARE(model.FileName(), QStringLiteral("Band-Song.mp3"));
        // The default pattern has no place for the album, so the name stays as it was.
        model.SetAlbum(QStringLiteral("Album"));
        QCOMPARE(model.FileName(), QStringLiteral("Band-Song.mp3"));
        // From here on the name is fixed. Artist and title still change as fields, as Artist()
        // shows below, but no longer reach the file name.
        model.SetFileName(QStringLiteral("Mine.mp3"));
        model.SetArtist(QStringLiteral("Other"));
        model.SetTitle(QStringLiteral("Else"));
        QCOMPARE(model.FileName(), QStringLiteral("Mine.mp3"));
        QCOMPARE(model.Artist(), QStringLiteral("Other"));
    }

    // The file name and its folders follow the pattern as title, artist and
    // album change; whole titles keep the Title tag as long as the title.
    void patternAndWholeTitles_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("album");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        const QString longTitle = QStringLiteral("A Title Well Beyond Thirty Characters Long");
        // With whole titles off, the name is rebuilt from the cut tag once artist and album are
        // set. Straight after SetInfo it would still hold the whole title, as the 45-character row
        // of setInfo shows.
        QTest::newRow("default pattern, cut title") << "{artist}-{title}" << false << "Band"
                                                    << "Alb"
                                                    << "/m/Band-A Title Well Beyond Thirty Cha.mp3"
                                                    << "A Title Well Beyond Thirty Cha";
        QTest::newRow("whole title") << "{artist}-{title}" << true << "Band"
                                     << ""
                                     << "/m/Band-" + longTitle + ".mp3" << longTitle;
        // Slashes in the pattern become folders, unlike a slash in a typed name, which
        // saveToFullPath expects to vanish.
        QTest::newRow("folders by artist and album") << "{artist}/{album}/{title}" << true << "Band"
                                                     << "Alb"
                                                     << "/m/Band/Alb/" + longTitle + ".mp3" << longTitle;
        // An empty artist would make a folder without a name, so that level disappears together
        // with its slash. The {id} is filled from info.Id, here v1d.
        QTest::newRow("no artist: its folder left out") << "{artist}/{album} - {id}" << false << ""
                                                        << "Alb"
                                                        << "/m/Alb - v1d.mp3"
                                                        << "A Title Well Beyond Thirty Cha";
        // The pattern would climb out of /m, so the default one stays in force and the path equals
        // that of the whole title row.
        QTest::newRow("an unusable pattern is not taken") << "../{title}" << true << "Band"
                                                          << ""
                                                          << "/m/Band-" + longTitle + ".mp3" << longTitle;
    }
    void patternAndWholeTitles()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, whole);
        QFETCH(QString, artist);
        QFETCH(QString, album);
        QFETCH(QString, path);
        QFETCH(QString, title);
        TPrepareDownloadModel model;
        model.SetSaveTo(QStringLiteral("/m"));
        // Pattern and title rule are set before SetInfo and the field setters, so each of those
        // steps already works under the rules of its row.
        model.SetPattern(pattern);
        model.SetWholeTitles(whole);
        TUrlInfo info;
        info.Id = QStringLiteral("v1d");
        // Decoding turns the plus signs into blanks, which gives the longTitle of the data rows.
        info.Title = QStringLiteral("A+Title+Well+Beyond+Thirty+Characters+Long");
        model.SetInfo(info);
        model.SetArtist(artist);
        model.SetAlbum(album);
        QCOMPARE(model.Title(), title);
        QCOMPARE(model.Request().SavePath, path);
        // The request carries the same cut or whole title as the model, so the tag written later
        // matches the one shown.
        QCOMPARE(model.Request().Title, title);
    }

    void saveToFullPath_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("expected");
        // The extension is recognised whatever its case and kept as typed, so no second .mp3 is
        // added.
        QTest::newRow("extension kept") << "/m"
                                        << "Song.MP3"
                                        << "/m/Song.MP3";
        QTest::newRow("extension added") << "/m"
                                         << "Song"
                                         << "/m/Song.mp3";
        // Forbidden characters are dropped and not replaced: a/b:c becomes abc.
        QTest::newRow("cleaned") << "/m"
                                 << "a/b:c"
                                 << "/m/abc.mp3";
        // Without its slashes the name is ....etcpasswd; the leading dots go as well, which leaves
        // one ordinary entry in /m.
        QTest::newRow("no way out of the folder") << "/m"
                                                  << "../../etc/passwd"
                                                  << "/m/etcpasswd.mp3";
        // No hidden file from a title: leading dots go.
        QTest::newRow("dots only") << "/m"
                                   << ".."
                                   << "/m/_.mp3";
        QTest::newRow("one dot") << "/m"
                                 << "."
                                 << "/m/_.mp3";
        // The extension is split off before the dots are stripped: the name is three dots plus
        // .mp3, and the empty rest becomes an underscore. Stripping first would leave mp3 and end
        // in mp3.mp3.
        QTest::newRow("three dots with the extension") << "/m"
                                                       << "....mp3"
                                                       << "/m/_.mp3";
        QTest::newRow("leading dot") << "/m"
                                     << ".hidden"
                                     << "/m/hidden.mp3";
        // Dots and blanks are removed in any mix up to the first other character.
        QTest::newRow("dots and blanks before a name") << "/m"
                                                       << "... . And Justice"
                                                       << "/m/And Justice.mp3";
        // Only leading dots go. The stem is "Mr. Blue." with its own last dot, and the extension
        // follows it.
        QTest::newRow("dots inside kept") << "/m"
                                          << "Mr. Blue..mp3"
                                          << "/m/Mr. Blue..mp3";
        // When cleaning leaves nothing, an underscore takes the place of the stem; a bare .mp3
        // would be a hidden file.
        QTest::newRow("nothing left") << "/m"
                                      << "/?*"
                                      << "/m/_.mp3";
        // A slash at the end of the folder is not doubled.
        QTest::newRow("folder with slash") << "/m/"
                                           << "Song"
                                           << "/m/Song.mp3";
        QTest::newRow("blanks trimmed") << "/m"
                                        << "  Song  "
                                        << "/m/Song.mp3";
    }
    void saveToFullPath()
    {
        QFETCH(QString, folder);
        QFETCH(QString, fileName);
        QFETCH(QString, expected);
        TPrepareDownloadModel model;
        model.SetSaveTo(folder);
        model.SetFileName(fileName);
        QCOMPARE(model.GetSaveToFullPath(QStringLiteral(".mp3")), expected);
    }

    // A 300-byte title still gives one folder entry of at most 255 bytes.
    void longNameFitsOneEntry()
    {
        TPrepareDownloadModel model;
        model.SetSaveTo(QStringLiteral("/m"));
        // Each of the 150 letters takes two bytes in UTF-8, 300 in all. The extension needs 4 of
        // the 255 bytes, which leaves 251 for the stem, or at most 125 of these letters.
        model.SetFileName(QString(150, QChar(0x00E9)));
        const QString path = model.GetSaveToFullPath(QStringLiteral(".mp3"));
        // Drops the leading /m/, because the limit applies to one folder entry and not to the
        // path. It counts bytes on the usual Linux file systems, hence toUtf8() below.
        const QString name = path.mid(3);
        QVERIFY(path.startsWith(QLatin1String("/m/")));
        QVERIFY(name.endsWith(QLatin1String(".mp3")));
        QVERIFY(name.toUtf8().size() <= 255);
    }

    void loadFromSettings()
    {
        TKTSettings* settings = GetSettings();
        // An empty folder setting counts as not set, and Load falls back to the user's music
        // folder.
        settings->SetSettingstring(QStringLiteral("MusicSaveTo"), QString());
        settings->SetSettingInteger(QStringLiteral("MusicBitrate"), 3);
        TPrepareDownloadModel model;
        model.Load();
        QCOMPARE(model.SaveTo(), QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
        QCOMPARE(model.BitrateIndex(), 3);
        settings->SetSettingstring(QStringLiteral("MusicSaveTo"), QStringLiteral("/music"));
        // The last valid index is 4, so 9 is read as -1, no choice. The model was loaded with 3
        // before, and that older value must not remain either.
        settings->SetSettingInteger(QStringLiteral("MusicBitrate"), 9);
        model.Load();
        QCOMPARE(model.SaveTo(), QStringLiteral("/music"));
        QCOMPARE(model.BitrateIndex(), -1);
    }

    void bitrates()
    {
        // Both directions are checked for each entry, so the two functions stay inverse to each
        // other over the fixed rates.
        const QList<int> rates{64, 128, 192, 320};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(BitrateFromIndex(i), rates[i]);
            QCOMPARE(IndexFromBitrate(rates[i]), i);
        }
        QCOMPARE(BitrateFromIndex(-1), 0);
        QCOMPARE(BitrateFromIndex(4), 0);
        // A rate that is not offered gives -1 and is not moved to a neighbour such as 192 or 320.
        QCOMPARE(IndexFromBitrate(256), -1);
        // "best (VBR)" came fifth, so that a saved index keeps its rate.
        QCOMPARE(IndexFromBitrate(KBitrateBestVbr), 4);
        // Index 4 was compared with 0 above and is compared with KBitrateBestVbr here, so both
        // hold only while that constant is 0. An index of -1 gives 0 too, so the rate alone does
        // not tell best VBR from no choice.
        QCOMPARE(BitrateFromIndex(4), KBitrateBestVbr);
        // The fifth entry also has to pass the range check in Load, which turns 9 into -1 in
        // loadFromSettings.
        GetSettings()->SetSettingInteger(QStringLiteral("MusicBitrate"), 4);
        TPrepareDownloadModel model;
        model.Load();
        QCOMPARE(model.BitrateIndex(), 4);
    }

    // What the session is handed: the fields, the MP3 target in the folder,
    // and the chosen rate in kbit/s, or none when no choice was made.
    void request_data()
    {
        QTest::addColumn<int>("bitrateIndex");
        QTest::addColumn<int>("bitrate");

        // No choice is handed on as -1 and must not become the 0 that BitrateFromIndex(-1)
        // returns, because index 4 gives that value as well.
        QTest::newRow("none chosen") << -1 << -1;
        QTest::newRow("64 kbit/s") << 0 << 64;
        QTest::newRow("320 kbit/s") << 3 << 320;
        QTest::newRow("best (VBR)") << 4 << int(KBitrateBestVbr);
    }
    void request()
    {
        QFETCH(int, bitrateIndex);
        QFETCH(int, bitrate);
        TPrepareDownloadModel model;
        TUrlInfo info;
        // Shorter than 30 characters and with nothing to decode, so tag and file name carry the
        // same words.
        info.Title = QStringLiteral("Morning Light");
        model.SetInfo(info);
        model.SetArtist(QStringLiteral("Band"));
        model.SetAlbum(QStringLiteral("Album"));
        model.SetSaveTo(m_env.Root() + QStringLiteral("/Music"));
        model.SetBitrateIndex(bitrateIndex);

        const TSongRequest request = model.Request();
        QCOMPARE(request.Title, QStringLiteral("Morning Light"));
        QCOMPARE(request.Artist, QStringLiteral("Band"));
        QCOMPARE(request.Album, QStringLiteral("Album"));
        // No file name was typed, so this one comes from artist and title through the default
        // pattern.
        QCOMPARE(request.SavePath, m_env.Root() + QStringLiteral("/Music/Band-Morning Light.mp3"));
        QCOMPARE(request.Bitrate, bitrate);
    }

    // What the site's video information says about the sound, as it reaches
    // the notice under the bit rate; nothing is claimed that was not read.
    void sourceRateNotice_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("notice");
        // The answer gives the rate in bit/s and the notice shows kbit/s: 128000 becomes 128.
        const QString aac128 = QStringLiteral("status=ok&title=A+b&audio_codec=aac&audio_bitrate=128000");
        const QString above = QStringLiteral("source: AAC 128 kbit/s \u2014 %1 will not sound better");
        QTest::newRow("320 above 128") << aac128 << 3 << above.arg(QStringLiteral("320 kbit/s"));
        QTest::newRow("192 above 128") << aac128 << 2 << above.arg(QStringLiteral("192 kbit/s"));
        // The warning needs a chosen rate strictly above the source; an equal one names the source
        // only.
        QTest::newRow("128 equals 128") << aac128 << 1 << QStringLiteral("source: AAC 128 kbit/s");
        QTest::newRow("64 below") << aac128 << 0 << QStringLiteral("source: AAC 128 kbit/s");
        // Best VBR has no fixed rate to compare. It counts as above a 128 kbit/s source but, as
        // the next row shows, not above one of 320.
        QTest::newRow("best VBR above 128") << aac128 << 4 << above.arg(QStringLiteral("best (VBR)"));
        QTest::newRow("best VBR from 320") << QStringLiteral("audio_bitrate=320000&audio_codec=aac") << 4
                                           << QStringLiteral("source: AAC 320 kbit/s");
        // The 95800 is rounded to 96 kbit/s, and 128 lies above that.
        QTest::newRow("opus, rounded")
            << QStringLiteral("audio_codec=opus&audio_bitrate=95800") << 1
            << QStringLiteral("source: Opus 96 kbit/s \u2014 128 kbit/s will not sound better");
        // Without a chosen rate there is nothing to compare, but the source is still named.
        QTest::newRow("no choice") << aac128 << -1 << QStringLiteral("source: AAC 128 kbit/s");
        // Codec and rate are needed together. With either one missing the notice stays empty and
        // is not half filled.
        QTest::newRow("no rate") << QStringLiteral("audio_codec=aac") << 3 << QString();
        QTest::newRow("no codec") << QStringLiteral("audio_bitrate=128000") << 3 << QString();
        // The value has to be a number as a whole; 128k is not read as 128.
        QTest::newRow("rate not a number")
            << QStringLiteral("audio_codec=aac&audio_bitrate=128k") << 3 << QString();
        QTest::newRow("zero rate") << QStringLiteral("audio_codec=aac&audio_bitrate=0") << 3 << QString();
        // The codec decodes to <b>x. A name like that gives no notice at all, so markup from the
        // answer does not reach the label.
        QTest::newRow("codec with markup")
            << QStringLiteral("audio_codec=%3Cb%3Ex&audio_bitrate=128000") << 3 << QString();
        QTest::newRow("failure answer") << QStringLiteral("status=fail&errorcode=150") << 3 << QString();
    }

    void sourceRateNotice()
    {
        QFETCH(QString, answer);
        QFETCH(int, index);
        TPrepareDownloadModel model;
        model.SetBitrateIndex(index);
        // Before an answer has been taken in there is no notice, even with a rate chosen. The
        // index is set first here, so SetSourceAudio alone has to bring the notice up.
        QCOMPARE(model.SourceRateNotice(), QString());
        model.SetSourceAudio(ParseSourceAudio(answer));
        // QTEST takes the expected text from the notice column itself, which is why that column
        // has no QFETCH.
        QTEST(model.SourceRateNotice(), "notice");
    }

private:
    // A plain member: it is made with the test object, so it is ready before initTestCase(), and
    // it lasts until cleanupTestCase() has freed the settings.
    HermeticEnv m_env;
};

QTEST_GUILESS_MAIN(TestPrepareDownloadModel)
#include "tst_PrepareDownloadModel.moc"
