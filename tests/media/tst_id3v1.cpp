// The ID3v1 tag: layout checked byte by byte and by TagLib, text fitting,
// version 1.1 detection, replacing and removing.
#include "HermeticEnv.h"
#include "ID3v1.h"
#include "MediaFixtures.h"
#include "TagLibReader.h"

#include <QFile>
#include <QTest>

#include <memory>

// Each test writes the shared file anew before using it, so no test depends on what an earlier one
// left there.
class TestID3v1 : public QObject
{
    Q_OBJECT

    std::unique_ptr<HermeticEnv> m_env;
    // Set once in initTestCase and then only compared against, which is how the tests show that
    // saving and removing leave the audio alone.
    QByteArray m_audio; // an untagged MP3
    QString m_file;

    // Every call gives the same path, so a second copy replaces the first.
    QString FreshCopy()
    {
        HermeticEnv::WriteFile(m_file, m_audio);
        return m_file;
    }

    // A file of some audio bytes ending with the given 128 bytes.
    QString WithRawTag(const QByteArray& tag)
    {
        HermeticEnv::WriteFile(m_file, m_audio + tag);
        return m_file;
    }

    // Builds the 128 bytes by offset: title at 3, year at 93, comment at 97, genre at 127. Each
    // replace swaps equal lengths, so the total stays 128. Title and comment must not exceed 30
    // bytes, or they would run into the next field.
    static QByteArray RawTag(const QByteArray& title, const QByteArray& comment30, char genre)
    {
        QByteArray tag(TID3v1::KTagSize, '\0');
        tag.replace(0, 3, "TAG");
        tag.replace(3, title.size(), title);
        tag.replace(93, 4, "1999");
        tag.replace(97, comment30.size(), comment30);
        tag[127] = genre;
        return tag;
    }

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<HermeticEnv>();
        const QString source = m_env->Root() + QLatin1String("/source.mp3");
        QString error;
        QVERIFY2(MediaFixtures::MakeUntaggedMp3(source, 1, &error), qPrintable(error));
        m_audio = HermeticEnv::ReadFile(source);
        // Guards against an all but empty fixture, with which the later comparisons would prove
        // little.
        QVERIFY(m_audio.size() > 1000);
        m_file = m_env->Root() + QLatin1String("/song.mp3");
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<int>("track");
        QTest::addColumn<int>("genre");
        QTest::addColumn<QString>("expectedComment");
        QTest::newRow("v1.0") << "Song"
                              << "A comment of exactly thirty ch" << 0 << 17
                              << "A comment of exactly thirty ch";
        // Cutting to 28 leaves "A comment of exactly thirty" and a blank. The trailing blank goes
        // too, so 27 characters are expected.
        QTest::newRow("v1.1 cuts the comment to 28")
            << "Song"
            << "A comment of exactly thirty ch" << 7 << 0 << "A comment of exactly thirty";
        // 255 is the largest track a byte holds, and as a genre it means none.
        QTest::newRow("no genre") << "Café Noël"
                                  << "" << 255 << 255 << "";
    }

    // Written by us, read by TagLib and by us, and laid out byte for byte.
    void roundTrip()
    {
        QFETCH(QString, title);
        QFETCH(QString, comment);
        QFETCH(int, track);
        QFETCH(int, genre);
        QFETCH(QString, expectedComment);
        const QString file = FreshCopy();
        TID3v1 tag;
        tag.SetTitle(title);
        // The two trailing blanks must not reach the file, where the field is padded with zeros.
        tag.SetArtist(QStringLiteral("Artist  "));
        tag.SetAlbum(QStringLiteral("Album"));
        // One character too many for the four-byte year field, so the "x" has to be dropped.
        tag.SetYear(QStringLiteral("2009x"));
        tag.SetComment(comment);
        tag.SetTrack(uint8_t(track));
        tag.SetGenreID(uint8_t(genre));
        QVERIFY(tag.SaveToFile(file));

        const QByteArray bytes = HermeticEnv::ReadFile(file);
        QCOMPARE(bytes.size(), m_audio.size() + TID3v1::KTagSize);
        QVERIFY(bytes.startsWith(m_audio));
        const QByteArray raw = bytes.right(TID3v1::KTagSize);
        QVERIFY(raw.startsWith("TAG"));
        QCOMPARE(raw.mid(33, 30), QByteArray("Artist").leftJustified(30, '\0'));
        QCOMPARE(raw.mid(93, 4), QByteArray("2009"));
        // char may be signed, and without the cast to uint8_t genre 255 would compare as -1.
        QCOMPARE(int(uint8_t(raw.at(127))), genre);
        // Version 1.1 takes the last two comment bytes: a zero at 125 and the track at 126. With
        // track 0 they still belong to the comment, so there is nothing to check.
        if (track) {
            QCOMPARE(raw.at(125), '\0');
            QCOMPARE(int(uint8_t(raw.at(126))), track);
        }

        const TTagLibView view = ReadWithTagLib(file);
        QVERIFY(view.HasV1);
        QVERIFY(!view.HasV2);
        QCOMPARE(view.V1Title, title);
        QCOMPARE(view.V1Artist, QStringLiteral("Artist"));
        QCOMPARE(view.V1Album, QStringLiteral("Album"));
        QCOMPARE(view.V1Year, QStringLiteral("2009"));
        QCOMPARE(view.V1Comment, expectedComment);
        QCOMPARE(int(view.V1Track), track);

        TID3v1 read;
        QVERIFY(read.ReadFromFile(file));
        QVERIFY(read.Exists());
        // The version number is 2 for a 1.1 tag and 1 for a 1.0 tag, and the track alone decides
        // which is written.
        QCOMPARE(int(read.VersionID()), track ? 2 : 1);
        QCOMPARE(read.Title(), title);
        QCOMPARE(read.Artist(), QStringLiteral("Artist"));
        QCOMPARE(read.Comment(), expectedComment);
        QCOMPARE(int(read.Track()), track);
        QCOMPARE(int(read.GenreID()), genre);
        QCOMPARE(read.Genre(), TID3v1::GenreName(genre));
    }

    void fitting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("40 characters cut to 30") << QString(QStringLiteral("0123456789").repeated(4))
                                                 << QByteArray("012345678901234567890123456789");
        QTest::newRow("Latin-1 kept") << "Café Noël Æsir ß" << QByteArray("Caf\xE9 No\xEBl \xC6sir \xDF");
        // "e" followed by U+0301 has to be joined into the one Latin-1 byte E9, or the accent
        // would be lost or take a place of its own.
        QTest::newRow("decomposed accent composed")
            << QString::fromUtf8("Cafe\xCC\x81") << QByteArray("Caf\xE9");
        // "ó" is in Latin-1 and stays as F3, while the other letters fall back to their base
        // letter. The literal is split because "d" would be read as part of the hex escape.
        QTest::newRow("Polish letters lose accents") << "Łódź Żółć"
                                                     << QByteArray("L\xF3"
                                                                   "dz Z\xF3lc");
        QTest::newRow("typographic marks") << "“Don’t” – it…" << QByteArray("\"Don't\" - it...");
        QTest::newRow("ligature") << "ﬁne" << QByteArray("fine");
        QTest::newRow("Japanese replaced") << "夏の歌" << QByteArray("???");
        // The emoji is two UTF-16 units, a surrogate pair, yet must give one question mark.
        QTest::newRow("emoji is one character") << "A😀B" << QByteArray("A?B");
        QTest::newRow("trailing blanks removed") << "Song   " << QByteArray("Song");
        // Two bytes are free after the 28 letters. The replacement for the euro sign needs more,
        // so it is left out whole.
        QTest::newRow("transliteration never cut in half")
            << QString(QStringLiteral("a").repeated(28) + QStringLiteral("€")) << QByteArray(28, 'a');
        // Each letter becomes two, 32 in all, and 15 whole pairs fill the 30 bytes.
        QTest::newRow("expanded letters fill the field")
            << QString(QStringLiteral("Œ").repeated(16)) << QByteArray("OE").repeated(15);
        // The cut at 30 would end on the blank, which is then removed, leaving 29 letters.
        QTest::newRow("cut leaves no trailing blank")
            << QString(QStringLiteral("a").repeated(29) + QStringLiteral(" bc")) << QByteArray(29, 'a');
        QTest::newRow("control characters become blanks") << "a\tb\nc" << QByteArray("a b c");
    }

    void fitting()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        // The same result is checked in three places: the conversion, the setter, which fits the
        // text before any save, and the saved file as TagLib reads it.
        QCOMPARE(TID3v1::ToLatin1Field(text, 30), expected);
        TID3v1 tag;
        tag.SetTitle(text);
        QCOMPARE(tag.Title(), QString::fromLatin1(expected));
        const QString file = FreshCopy();
        QVERIFY(tag.SaveToFile(file));
        QCOMPARE(ReadWithTagLib(file).V1Title, QString::fromLatin1(expected));
    }

    void fieldWidths()
    {
        TID3v1 tag;
        tag.SetYear(QStringLiteral("19999"));
        QCOMPARE(tag.Year(), QStringLiteral("1999"));
        // No track is set, so the comment may use all 30 bytes rather than 28.
        tag.SetComment(QString(40, QLatin1Char('c')));
        QCOMPARE(tag.Comment().size(), 30);
    }

    void versionDetection_data()
    {
        QTest::addColumn<QByteArray>("comment30");
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("track");
        QTest::addColumn<QString>("comment");
        // The last two of the 30 bytes decide. A zero or blank followed by a byte that is neither
        // means version 1.1, and that byte is the track.
        QTest::newRow("zero then track")
            << (QByteArray("note").leftJustified(28, '\0') + QByteArray("\0\x05", 2)) << 2 << 5 << "note";
        QTest::newRow("blank then track")
            << (QByteArray("note").leftJustified(28, ' ') + " \x09") << 2 << 9 << "note";
        // Comments padded with blanks end in 0x20, which must not be taken for track 32.
        QTest::newRow("blank then blank") << QByteArray("note").leftJustified(30, ' ') << 1 << 0 << "note";
        QTest::newRow("zero then zero") << QByteArray("note").leftJustified(30, '\0') << 1 << 0 << "note";
        // The byte before the last is text, so the last one is text as well and no track is read.
        QTest::newRow("full 30-byte comment")
            << QByteArray("x").repeated(30) << 1 << 0 << QString(QStringLiteral("x").repeated(30));
    }

    void versionDetection()
    {
        QFETCH(QByteArray, comment30);
        // Genre 8 is the Jazz expected below.
        const QString file = WithRawTag(RawTag("Title", comment30, 8));
        TID3v1 tag;
        QVERIFY(tag.ReadFromFile(file));
        QVERIFY(tag.Exists());
        QTEST(int(tag.VersionID()), "version");
        QTEST(int(tag.Track()), "track");
        QTEST(tag.Comment(), "comment");
        QCOMPARE(tag.Year(), QStringLiteral("1999"));
        QCOMPARE(tag.Genre(), QStringLiteral("Jazz"));
    }

    // Saving over an existing tag replaces it: one tag, the new texts.
    void saveTwiceKeepsOneTag()
    {
        const QString file = FreshCopy();
        TID3v1 tag;
        tag.SetTitle(QStringLiteral("First"));
        QVERIFY(tag.SaveToFile(file));
        tag.SetTitle(QStringLiteral("Second"));
        QVERIFY(tag.SaveToFile(file));
        const QByteArray bytes = HermeticEnv::ReadFile(file);
        // Exactly one tag length more than the audio: a second tag appended after the first would
        // show here.
        QCOMPARE(bytes.size(), m_audio.size() + TID3v1::KTagSize);
        QVERIFY(bytes.startsWith(m_audio));
        QCOMPARE(ReadWithTagLib(file).V1Title, QStringLiteral("Second"));
    }

    void remove()
    {
        const QString file = FreshCopy();
        // Removing needs no tag read beforehand, and a file without one counts as success and
        // stays unchanged.
        QVERIFY(TID3v1().RemoveFromFile(file));
        QCOMPARE(HermeticEnv::ReadFile(file), m_audio);
        TID3v1 tag;
        tag.SetTitle(QStringLiteral("Gone"));
        QVERIFY(tag.SaveToFile(file));
        QVERIFY(TID3v1().RemoveFromFile(file));
        QCOMPARE(HermeticEnv::ReadFile(file), m_audio);
        QVERIFY(!ReadWithTagLib(file).HasV1);
    }

    void missingAndShortFiles()
    {
        const QString missing = m_env->Root() + QLatin1String("/missing.mp3");
        TID3v1 tag;
        tag.SetTitle(QStringLiteral("x"));
        QVERIFY(!tag.ReadFromFile(missing));
        QVERIFY(!tag.SaveToFile(missing));
        QVERIFY(!tag.RemoveFromFile(missing));
        // The failed save must not have created the file.
        QVERIFY(!QFile::exists(missing));

        const QString small = m_env->Root() + QLatin1String("/small.mp3");
        // Starts like a tag but is far shorter than 128 bytes, so it reads as a file without one.
        HermeticEnv::WriteFile(small, "TAG");
        QVERIFY(tag.ReadFromFile(small));
        QVERIFY(!tag.Exists());
        // The read clears the "x" set above: a file without a tag must not leave old texts in the
        // object.
        QCOMPARE(tag.Title(), QString());
        QCOMPARE(int(tag.GenreID()), 255);
    }

    void genreNames()
    {
        QCOMPARE(TID3v1::GenreName(0), QStringLiteral("Blues"));
        QCOMPARE(TID3v1::GenreName(147), QStringLiteral("Synthpop"));
        // Comparing the whole table with TagLib catches an entry that is missing or out of place.
        for (int id = 0; id < TID3v1::KGenreCount; ++id)
            QCOMPARE(TID3v1::GenreName(id), TagLibGenre(id));
        // The names end at 147. Numbers outside the list, negative ones included, give an empty
        // name.
        QCOMPARE(TID3v1::GenreName(148), QString());
        QCOMPARE(TID3v1::GenreName(255), QString());
        QCOMPARE(TID3v1::GenreName(-1), QString());
    }
};

QTEST_GUILESS_MAIN(TestID3v1)
#include "tst_id3v1.moc"
