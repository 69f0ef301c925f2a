// Tagging a converted song: both tags, as TagLib and ffprobe see the file,
// with the audio bytes untouched.
#include "HermeticEnv.h"
#include "ID3v1.h"
#include "ID3v2.h"
#include "MediaFixtures.h"
#include "SongTags.h"
#include "TagLibReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

namespace {

// The bytes between the leading ID3v2 tag and a trailing ID3v1 tag, and how
// many of each kind the file holds one after another.
struct TLayout
{
    QByteArray Audio;
    int V2Tags = 0;
    int V1Tags = 0;
};

// Strips tags from both ends of a private copy and counts them, so a tag stacked on an older one
// shows as a count of 2 instead of passing for audio.
TLayout Split(QByteArray bytes)
{
    TLayout layout;
    while (bytes.size() >= 10 && bytes.startsWith("ID3")) {
        // The ID3v2 size is four bytes of seven bits each, highest first: 00 00 02 01 means 2 *
        // 128 + 1 = 257.
        const int size = (uint8_t(bytes[6]) << 21) | (uint8_t(bytes[7]) << 14) | (uint8_t(bytes[8]) << 7) |
                         uint8_t(bytes[9]);
        // The stored size leaves out the 10-byte header, so a size of 257 removes 267 bytes. At
        // least ten bytes go each time, so the loop ends even for a size of 0.
        bytes.remove(0, 10 + size);
        ++layout.V2Tags;
    }
    // An ID3v1 tag is a fixed block of 128 bytes at the very end of the file, so it needs no size
    // field.
    while (bytes.size() >= 128 && bytes.right(128).startsWith("TAG")) {
        bytes.chop(128);
        ++layout.V1Tags;
    }
    layout.Audio = bytes;
    return layout;
}

} // namespace

class TestSongTags : public QObject
{
    Q_OBJECT

    std::unique_ptr<HermeticEnv> m_env;
    // The whole untagged source file; what Split leaves of a tagged m_file must equal it byte for
    // byte.
    QByteArray m_audio;
    double m_duration = 0;
    QString m_file;

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<HermeticEnv>();
        const QString source = m_env->Root() + QLatin1String("/source.mp3");
        QString error;
        QVERIFY2(MediaFixtures::MakeUntaggedMp3(source, 2, &error), qPrintable(error));
        m_audio = HermeticEnv::ReadFile(source);
        m_duration = MediaFixtures::Probe(source).Duration;
        // The source is made 2 s long; a much shorter reference would make the later comparison of
        // lengths worthless.
        QVERIFY(m_duration > 1.9);
        m_file = m_env->Root() + QLatin1String("/Song.mp3");
    }

    // Qt Test calls this before every test function and every data row, so each starts from the
    // untagged song and no tags carry over from the one before.
    void init() { HermeticEnv::WriteFile(m_file, m_audio); }

    void tags_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("album");
        QTest::addColumn<QString>("v1Title");
        QTest::addColumn<QString>("v1Artist");
        QTest::addColumn<QString>("v1Album");
        QTest::newRow("plain") << "Song"
                               << "Artist"
                               << "Album"
                               << "Song"
                               << "Artist"
                               << "Album";
        // Longer than the 30 characters an ID3v1 field holds: the old tag gets "A title of forty
        // characters, a", the ID3v2 tag the whole text.
        const QString forty = QStringLiteral("A title of forty characters, all of it!");
        QTest::newRow("40-character title") << forty << "Artist"
                                            << "" << forty.left(30) << "Artist"
                                            << "";
        // The ID3v1 forms must fit Latin-1: characters with no near equivalent become "?", the
        // dash, the curly quotes and "Ł" turn into their plain forms, while "ö", "Æ" and "ø" exist
        // there and stay.
        QTest::newRow("non-ASCII") << "夏の歌 – Summer"
                                   << "Björk Łukasz"
                                   << "Ærø “Live”"
                                   << "??? - Summer"
                                   << "Björk Lukasz"
                                   << "Ærø \"Live\"";
        QTest::newRow("empty artist") << "Song"
                                      << ""
                                      << ""
                                      << "Song"
                                      << ""
                                      << "";
    }

    // One ID3v2.3 tag with the whole texts, one ID3v1 tag with their fitted
    // forms, the same audio bytes and the same decodable length.
    void tags()
    {
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QFETCH(QString, album);
        QCOMPARE(WriteSongTags(m_file, title, artist, album), true);

        const TLayout layout = Split(HermeticEnv::ReadFile(m_file));
        QCOMPARE(layout.V2Tags, 1);
        QCOMPARE(layout.V1Tags, 1);
        QVERIFY(layout.Audio == m_audio);

        const TTagLibView view = ReadWithTagLib(m_file);
        QCOMPARE(view.V2Major, 3);
        QCOMPARE(view.V2Title, title);
        QCOMPARE(view.V2Artist, artist);
        QCOMPARE(view.V2Album, album);
        // QTEST compares with the current row's column of that name, so these three need no
        // QFETCH.
        QTEST(view.V1Title, "v1Title");
        QTEST(view.V1Artist, "v1Artist");
        QTEST(view.V1Album, "v1Album");

        const TProbe probe = MediaFixtures::Probe(m_file);
        QCOMPARE(probe.Codec, QStringLiteral("mp3"));
        // A tag mistaken for audio, or lost frames, would shift the length the probe reports.
        QVERIFY(qAbs(probe.Duration - m_duration) < 0.05);
    }

    // The second call must replace both tags of the first, not add to them. Its empty album must
    // also clear the "Album" written before, in both tags.
    void taggingTwice()
    {
        WriteSongTags(m_file, QStringLiteral("First"), QStringLiteral("One"), QStringLiteral("Album"));
        WriteSongTags(m_file, QStringLiteral("Second"), QStringLiteral("Two"), QString());
        const TLayout layout = Split(HermeticEnv::ReadFile(m_file));
        QCOMPARE(layout.V2Tags, 1);
        QCOMPARE(layout.V1Tags, 1);
        QVERIFY(layout.Audio == m_audio);
        const TTagLibView view = ReadWithTagLib(m_file);
        QCOMPARE(view.V2Title, QStringLiteral("Second"));
        QCOMPARE(view.V2Artist, QStringLiteral("Two"));
        QCOMPARE(view.V2Album, QString());
        QCOMPARE(view.V1Title, QStringLiteral("Second"));
        QCOMPARE(view.V1Album, QString());
    }

    // Fields the song does not set survive from tags of the same kind.
    void keepsOtherFields()
    {
        // The two tags get different years, comments and tracks, so a value copied from one kind
        // into the other would show in the checks below.
        TID3v1 v1;
        v1.SetYear(QStringLiteral("1999"));
        v1.SetComment(QStringLiteral("v1 note"));
        v1.SetTrack(3);
        // Genre 17 in the ID3v1 list is "Rock", the name TagLib gives back below.
        v1.SetGenreID(17);
        QVERIFY(v1.SaveToFile(m_file));
        TID3v2 v2;
        v2.SetYear(QStringLiteral("2001"));
        v2.SetGenre(QStringLiteral("Pop"));
        v2.SetComment(QStringLiteral("v2 note"));
        v2.SetTrack(5);
        QVERIFY(v2.SaveToFile(m_file));

        WriteSongTags(m_file, QStringLiteral("Title"), QStringLiteral("Artist"), QStringLiteral("Album"));
        const TTagLibView view = ReadWithTagLib(m_file);
        QCOMPARE(view.V1Year, QStringLiteral("1999"));
        QCOMPARE(view.V1Comment, QStringLiteral("v1 note"));
        QCOMPARE(view.V1Track, 3u);
        QCOMPARE(view.V1Genre, QStringLiteral("Rock"));
        QCOMPARE(view.V2Year, QStringLiteral("2001"));
        QCOMPARE(view.V2Genre, QStringLiteral("Pop"));
        QCOMPARE(view.V2Comment, QStringLiteral("v2 note"));
        QCOMPARE(view.V2Track, 5u);
        QCOMPARE(view.V2Title, QStringLiteral("Title"));
    }

    // The year and the place in a list: "n/N" in ID3v2, n in ID3v1; what is
    // not given keeps the file's own, a number past either tag's range is left out.
    void yearAndTrack_data()
    {
        QTest::addColumn<QString>("year");
        QTest::addColumn<int>("track");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("v2Year");
        QTest::addColumn<QString>("v2Track");
        QTest::addColumn<unsigned>("v1Track");

        QTest::newRow("track of a list") << "2019" << 3 << 12 << "2019"
                                         << "3/12" << 3u;
        QTest::newRow("last of the list") << "" << 12 << 12 << "2001"
                                          << "12/12" << 12u;
        QTest::newRow("number alone") << "1987" << 4 << 0 << "1987"
                                      << "4" << 4u;
        QTest::newRow("count below the number") << "" << 7 << 5 << "2001"
                                                << "7" << 7u;
        QTest::newRow("nothing given keeps the file's") << "" << 0 << 0 << "2001"
                                                        << "5/9" << 2u;
        QTest::newRow("past the tags' range") << "" << 300 << 400 << "2001"
                                              << "5/9" << 2u;
    }

    void yearAndTrack()
    {
        TID3v1 v1;
        v1.SetTrack(2);
        QVERIFY(v1.SaveToFile(m_file));
        TID3v2 v2;
        v2.SetYear(QStringLiteral("2001"));
        v2.SetTrack(5);
        v2.SetTrackTotal(9);
        QVERIFY(v2.SaveToFile(m_file));

        QFETCH(QString, year);
        QFETCH(int, track);
        QFETCH(int, count);
        TSongTagText text{
            QStringLiteral("Title"), QStringLiteral("Artist"), QStringLiteral("List"), year, track, count};
        QVERIFY(WriteSongTags(m_file, text));
        const TTagLibView view = ReadWithTagLib(m_file);
        QTEST(view.V2Year, "v2Year");
        QTEST(view.V2TrackText, "v2Track");
        QTEST(view.V1Track, "v1Track");
        QCOMPARE(view.V2Album, QStringLiteral("List"));
        QVERIFY(Split(HermeticEnv::ReadFile(m_file)).Audio == m_audio);

        // Our reader reads back what it wrote.
        TID3v2 back;
        QVERIFY(back.ReadFromFile(m_file));
        QCOMPARE(QString::number(back.Track()) +
                     (back.TrackTotal() ? QLatin1Char('/') + QString::number(back.TrackTotal()) : QString()),
                 view.V2TrackText);
    }

    // An MP3 as the ffmpeg tool writes it by default: its version 2.4 tag
    // gives way to the new 2.3 tag, its frames are not carried over.
    void fileWithV24Tag()
    {
        // A file of its own, since m_file holds the untagged song. Its audio is therefore compared
        // with its own bytes before tagging, not with m_audio.
        const QString file = m_env->Root() + QLatin1String("/v24.mp3");
        QString error;
        QVERIFY2(MediaFixtures::Make(file,
                                     MediaFixtures::Tone(2, 44100) +
                                         QStringList{"-c:a", "libmp3lame", "-metadata", "title=Old title",
                                                     "-metadata", "album=Old album", "-id3v2_version", "4"},
                                     &error),
                 qPrintable(error));
        const TLayout before = Split(HermeticEnv::ReadFile(file));
        // Confirms the starting point: without a 2.4 tag here, the check for version 3 afterwards
        // would prove nothing.
        QCOMPARE(ReadWithTagLib(file).V2Major, 4);

        WriteSongTags(file, QStringLiteral("New title"), QStringLiteral("Artist"), QString());
        const TLayout after = Split(HermeticEnv::ReadFile(file));
        QCOMPARE(after.V2Tags, 1);
        QCOMPARE(after.V1Tags, 1);
        QVERIFY(after.Audio == before.Audio);
        const TTagLibView view = ReadWithTagLib(file);
        QCOMPARE(view.V2Major, 3);
        QCOMPARE(view.V2Title, QStringLiteral("New title"));
        QCOMPARE(view.V2Album, QString());
        // The exact list shows that nothing of the old tag is left and that an empty album writes
        // no frame at all, rather than an empty one.
        QCOMPARE(view.V2FrameIds, (QStringList{"TIT2", "TPE1"}));
    }

    // A user's file named like the old rebuild temporary ("Song.mp3~") is
    // neither overwritten nor in the way, and no temporary is left.
    void rebuildNameOfAUsersFile()
    {
        const QString mine = m_file + QLatin1Char('~');
        HermeticEnv::WriteFile(mine, "the user's own file");
        const QFileInfo info(m_file);
        // Listed after the user's file is written, so that file belongs to the expected state.
        // Hidden files are included, so a leftover temporary with a leading dot would be noticed
        // too.
        const QStringList before = QDir(info.absolutePath()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(WriteSongTags(m_file, QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("B")), true);
        QCOMPARE(ReadWithTagLib(m_file).V2Title, QStringLiteral("T"));
        QCOMPARE(HermeticEnv::ReadFile(mine), QByteArray("the user's own file"));
        QCOMPARE(QDir(info.absolutePath()).entryList(QDir::Files | QDir::Hidden), before);
        // init() rewrites only m_file, so this file would otherwise stay in the shared folder for
        // the tests that follow.
        QFile::remove(mine);
    }

    // Tagging a file that does not exist must report failure and create nothing, neither a file
    // made of tags alone nor one under the "~" name.
    void missingFile()
    {
        const QString missing = m_env->Root() + QLatin1String("/gone.mp3");
        QCOMPARE(WriteSongTags(missing, QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("B")),
                 false);
        QVERIFY(!QFile::exists(missing));
        QVERIFY(!QFile::exists(missing + QLatin1Char('~')));
    }
};

QTEST_GUILESS_MAIN(TestSongTags)
#include "tst_songtags.moc"
