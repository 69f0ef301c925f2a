// Artist and title read from video titles as uploaders write them, and the
// forms where a guess would be wrong and the title stays whole.
#include "ExtractorAnswer.h"
#include "SongTitle.h"

#include <QFile>

#include <QtTest>

class TestSongTitle : public QObject
{
    Q_OBJECT

private slots:
    void readsTitle_data();
    void readsTitle();
    void decorations_data();
    void decorations();
    void answerFields_data();
    void answerFields();
};

void TestSongTitle::readsTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("uploader");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("song");

    // The dash forms.
    QTest::newRow("hyphen") << "Daft Punk - Get Lucky"
                            << ""
                            << "Daft Punk"
                            << "Get Lucky";
    QTest::newRow("en dash") << "Adele – Hello"
                             << ""
                             << "Adele"
                             << "Hello";
    QTest::newRow("em dash") << "Sigur Rós — Hoppípolla"
                             << ""
                             << "Sigur Rós"
                             << "Hoppípolla";
    QTest::newRow("official video") << "a-ha - Take On Me (Official Video)"
                                    << ""
                                    << "a-ha"
                                    << "Take On Me";
    QTest::newRow("official audio square") << "Radiohead - Creep [Official Audio]"
                                           << ""
                                           << "Radiohead"
                                           << "Creep";
    QTest::newRow("official music video") << "Queen - Bohemian Rhapsody (Official Music Video)"
                                          << ""
                                          << "Queen"
                                          << "Bohemian Rhapsody";
    QTest::newRow("lyrics") << "Billie Eilish - bad guy (Lyrics)"
                            << ""
                            << "Billie Eilish"
                            << "bad guy";
    QTest::newRow("lyric video") << "Imagine Dragons - Believer (Lyric Video)"
                                 << ""
                                 << "Imagine Dragons"
                                 << "Believer";
    QTest::newRow("hd") << "Toto - Africa (HD)"
                        << ""
                        << "Toto"
                        << "Africa";
    QTest::newRow("4k remaster") << "Rick Astley - Never Gonna Give You Up (4K Remaster)"
                                 << ""
                                 << "Rick Astley"
                                 << "Never Gonna Give You Up";
    QTest::newRow("mv in front") << "[MV] IU - Blueming"
                                 << ""
                                 << "IU"
                                 << "Blueming";
    QTest::newRow("audio") << "Nirvana - Lithium (Audio)"
                           << ""
                           << "Nirvana"
                           << "Lithium";
    QTest::newRow("visualizer") << "Dua Lipa - Levitating (Visualizer)"
                                << ""
                                << "Dua Lipa"
                                << "Levitating";
    QTest::newRow("letter case") << "Oasis - Wonderwall (OFFICIAL VIDEO)"
                                 << ""
                                 << "Oasis"
                                 << "Wonderwall";
    QTest::newRow("two decorations") << "Coldplay - Yellow (Official Video) [HD]"
                                     << ""
                                     << "Coldplay"
                                     << "Yellow";
    QTest::newRow("official lyric video") << "Lewis Capaldi - Someone You Loved (Official Lyric Video)"
                                          << ""
                                          << "Lewis Capaldi"
                                          << "Someone You Loved";
    QTest::newRow("after a bar") << "Hozier - Take Me To Church | Official Music Video"
                                 << ""
                                 << "Hozier"
                                 << "Take Me To Church";
    QTest::newRow("official hd video") << "Eminem - Lose Yourself (Official HD Video)"
                                       << ""
                                       << "Eminem"
                                       << "Lose Yourself";
    QTest::newRow("decoration after a dash") << "Muse - Uprising - Official Video"
                                             << ""
                                             << "Muse"
                                             << "Uprising";
    QTest::newRow("kept bracket") << "Beyoncé - Single Ladies (Put a Ring on It)"
                                  << ""
                                  << "Beyoncé"
                                  << "Single Ladies (Put a Ring on It)";
    QTest::newRow("remix kept in title") << "Calvin Harris - Summer (Tiësto Remix)"
                                         << ""
                                         << "Calvin Harris"
                                         << "Summer (Tiësto Remix)";
    QTest::newRow("live forever is a song") << "Oasis - Live Forever"
                                            << ""
                                            << "Oasis"
                                            << "Live Forever";
    QTest::newRow("dash inside the artist") << "Jay-Z - 99 Problems"
                                            << ""
                                            << "Jay-Z"
                                            << "99 Problems";
    QTest::newRow("quoted title after dash") << "Journey - \"Don't Stop Believin'\""
                                             << ""
                                             << "Journey"
                                             << "Don't Stop Believin'";

    // Featuring credits stay with, or join, the artist.
    QTest::newRow("ft. in artist") << "Drake ft. Rihanna - Take Care"
                                   << ""
                                   << "Drake ft. Rihanna"
                                   << "Take Care";
    QTest::newRow("feat. in title bracket") << "Mark Ronson - Uptown Funk (feat. Bruno Mars) (Official Video)"
                                            << ""
                                            << "Mark Ronson feat. Bruno Mars"
                                            << "Uptown Funk";
    QTest::newRow("featuring at the end") << "Eminem - Love The Way You Lie featuring Rihanna"
                                          << ""
                                          << "Eminem featuring Rihanna"
                                          << "Love The Way You Lie";
    QTest::newRow("ft. at the end") << "Sia - Cheap Thrills ft. Sean Paul"
                                    << ""
                                    << "Sia ft. Sean Paul"
                                    << "Cheap Thrills";

    // Quoted titles and the colon form.
    QTest::newRow("quoted") << "Adele \"Someone Like You\""
                            << ""
                            << "Adele"
                            << "Someone Like You";
    QTest::newRow("curly quotes, rest kept") << "Metallica “One” (Live)"
                                             << ""
                                             << "Metallica"
                                             << "One (Live)";
    QTest::newRow("colon") << "Kendrick Lamar: HUMBLE."
                           << ""
                           << "Kendrick Lamar"
                           << "HUMBLE.";

    // A label's own channel names the artist.
    QTest::newRow("topic channel") << "Blinding Lights"
                                   << "The Weeknd - Topic"
                                   << "The Weeknd"
                                   << "Blinding Lights";
    QTest::newRow("topic channel, decorated") << "Hello (Official Audio)"
                                              << "Adele - Topic"
                                              << "Adele"
                                              << "Hello";
    QTest::newRow("topic beats the dash") << "Intro - Reprise"
                                          << "The xx - Topic"
                                          << "The xx"
                                          << "Intro - Reprise";
    QTest::newRow("uploader without topic") << "Get Lucky"
                                            << "Daft Punk"
                                            << ""
                                            << "Get Lucky";

    // Where a guess would be wrong: whole title, no artist.
    QTest::newRow("live at") << "Wonderwall - Live at Knebworth"
                             << ""
                             << ""
                             << "Wonderwall - Live at Knebworth";
    QTest::newRow("live from, decorated") << "Creep - Live from Glastonbury (Official Video)"
                                          << ""
                                          << ""
                                          << "Creep - Live from Glastonbury";
    QTest::newRow("year remaster") << "Heroes - 2017 Remaster"
                                   << ""
                                   << ""
                                   << "Heroes - 2017 Remaster";
    QTest::newRow("radio edit") << "Blue Monday - Radio Edit"
                                << ""
                                << ""
                                << "Blue Monday - Radio Edit";
    QTest::newRow("acoustic version") << "Hallelujah - Acoustic Version"
                                      << ""
                                      << ""
                                      << "Hallelujah - Acoustic Version";
    QTest::newRow("dash without spaces") << "AC-DC"
                                         << ""
                                         << ""
                                         << "AC-DC";
    QTest::newRow("band with a dash, no title") << "AC-DC Back In Black"
                                                << ""
                                                << ""
                                                << "AC-DC Back In Black";
    QTest::newRow("two dashes") << "Artist - Song - Extended Mix"
                                << ""
                                << ""
                                << "Artist - Song - Extended Mix";
    QTest::newRow("three parts") << "Pink Floyd - Live at Pompeii - Echoes"
                                 << ""
                                 << ""
                                 << "Pink Floyd - Live at Pompeii - Echoes";
    QTest::newRow("plain title") << "Bohemian Rhapsody"
                                 << ""
                                 << ""
                                 << "Bohemian Rhapsody";
    QTest::newRow("dash at the start") << "- Untitled"
                                       << ""
                                       << ""
                                       << "- Untitled";
    QTest::newRow("numbered colon") << "Volume 2: The Return"
                                    << ""
                                    << ""
                                    << "Volume 2: The Return";
    QTest::newRow("long colon phrase") << "How I wrote this song in one night: a story"
                                       << ""
                                       << ""
                                       << "How I wrote this song in one night: a story";
    QTest::newRow("decoration only") << "(Official Video)"
                                     << ""
                                     << ""
                                     << "(Official Video)";
    QTest::newRow("spaces") << "  Muse   -   Hysteria  "
                            << ""
                            << "Muse"
                            << "Hysteria";
}

void TestSongTitle::readsTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, uploader);
    QFETCH(QString, artist);
    QFETCH(QString, song);
    const TSongName name = ReadSongTitle(title, uploader);
    QCOMPARE(name.Artist, artist);
    QCOMPARE(name.Title, song);
}

void TestSongTitle::decorations_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("plain");

    QTest::newRow("kept words") << "Song (Full Album)"
                                << "Song (Full Album)";
    QTest::newRow("remastered alone is a version") << "Song (Remastered)"
                                                   << "Song (Remastered)";
    QTest::newRow("asian brackets") << "【MV】Song"
                                    << "Song";
    QTest::newRow("m/v") << "Song (M/V)"
                         << "Song";
    QTest::newRow("video oficial") << "Canción (Video Oficial)"
                                   << "Canción";
    QTest::newRow("in the middle") << "Song (Official Video) - Artist"
                                   << "Song - Artist";
}

void TestSongTitle::decorations()
{
    QFETCH(QString, title);
    QFETCH(QString, plain);
    QCOMPARE(WithoutDecorations(title), plain);
}

// An extractor's answer: its catalogue fields win over the title's reading,
// which fills in only what they leave out; fields out of range count as not given.
void TestSongTitle::answerFields_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("song");
    QTest::addColumn<QString>("album");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("index");

    QTest::newRow("track and artist") << "answer-catalogued.json"
                                      << "Luis Fonsi, Daddy Yankee"
                                      << "Despacito"
                                      << "VIDA" << 2019 << 7;
    QTest::newRow("artists without a track") << "answer-artists-only.json"
                                             << "Queen"
                                             << "Bohemian Rhapsody"
                                             << "" << 1975 << 0;
    QTest::newRow("topic uploader") << "answer-topic.json"
                                    << "The Weeknd"
                                    << "Blinding Lights"
                                    << "" << 0 << 3;
    QTest::newRow("title alone, a version") << "answer-plain.json"
                                            << ""
                                            << "Wonderwall - Live at Knebworth"
                                            << "" << 0 << 0;
}

void TestSongTitle::answerFields()
{
    QFETCH(QString, fixture);
    QFile file(qEnvironmentVariable("TW_SOURCE_DIR") + QStringLiteral("/tests/browse/fixtures/") + fixture);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    TExtractorVideo video;
    QString why;
    QVERIFY2(ParseExtractorVideo(file.readAll(), QStringLiteral("https://example.org/v"), video, why),
             qPrintable(why));
    const TSongName name = SongNameOf(video.Track, video.TrackArtist, video.VideoTitle, video.Uploader);
    QTEST(name.Artist, "artist");
    QTEST(name.Title, "song");
    QTEST(video.Album, "album");
    QTEST(video.ReleaseYear, "year");
    QTEST(video.PlaylistIndex, "index");
}

QTEST_APPLESS_MAIN(TestSongTitle)
#include "tst_SongTitle.moc"
