// The ID3v2 tag: what we write as TagLib reads it, what TagLib writes as we
// read it, hand-made tags, and the rebuild that leaves the audio untouched.
#include "HermeticEnv.h"
#include "ID3v2.h"
#include "MediaFixtures.h"
#include "TagLibReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

namespace {

// Four bytes of seven bits each, highest first. 1 << 20 becomes 00 40 00 00, because the second
// byte counts in steps of 16384 and 64 * 16384 is 1 << 20.
QByteArray Syncsafe(quint32 size)
{
    QByteArray bytes;
    bytes += char((size >> 21) & 0x7F);
    bytes += char((size >> 14) & 0x7F);
    bytes += char((size >> 7) & 0x7F);
    bytes += char(size & 0x7F);
    return bytes;
}

// The size covers the data alone, not the 10-byte header: five bytes of data give a frame of 15.
// It is plain big-endian as in version 2.3. Version 2.4 uses syncsafe sizes, but below 128 both
// look the same, so the short 2.4 frames here can use this too. The id must have four characters.
QByteArray RawFrame(const QByteArray& id, const QByteArray& data)
{
    const quint32 size = quint32(data.size());
    QByteArray frame = id;
    frame += char(size >> 24);
    frame += char(size >> 16);
    frame += char(size >> 8);
    frame += char(size);
    frame += QByteArray(2, '\0');
    return frame + data;
}

// The size in the header counts the frames and any padding passed with them, but not the header's
// own 10 bytes. The revision and the flags are zero.
QByteArray RawTag(int version, const QByteArray& frames)
{
    return QByteArray("ID3") + char(version) + QByteArray(2, '\0') + Syncsafe(quint32(frames.size())) +
           frames;
}

} // namespace

class TestID3v2 : public QObject
{
    Q_OBJECT

    std::unique_ptr<HermeticEnv> m_env;
    // The untagged audio every test starts from. It is set once, and what follows a tag is
    // compared with it byte for byte.
    QByteArray m_audio;
    QString m_file;

    QString WithBytes(const QByteArray& bytes)
    {
        HermeticEnv::WriteFile(m_file, bytes);
        return m_file;
    }

    // The file without its leading ID3v2 tag, as the tag's header sizes it.
    static QByteArray AfterTag(const QByteArray& bytes)
    {
        // Bytes without a tag come back unchanged, so a comparison through this function does not
        // prove that a tag was written. The tests check that separately.
        if (!bytes.startsWith("ID3"))
            return bytes;
        // The casts to uint8_t keep a byte with its top bit set from being extended with its sign.
        // A tag needs at least its 10 header bytes here.
        const quint32 size = (quint32(uint8_t(bytes[6])) << 21) | (quint32(uint8_t(bytes[7])) << 14) |
                             (quint32(uint8_t(bytes[8])) << 7) | quint32(uint8_t(bytes[9]));
        // Adds the header, which the stored size leaves out. A 2.4 footer is not counted, which
        // does no harm as the files passed in were saved as 2.3.
        return bytes.mid(10 + int(size));
    }

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<HermeticEnv>();
        const QString source = m_env->Root() + QLatin1String("/source.mp3");
        QString error;
        QVERIFY2(MediaFixtures::MakeUntaggedMp3(source, 1, &error), qPrintable(error));
        m_audio = HermeticEnv::ReadFile(source);
        // If the fixture began with a tag of its own, the comparisons below could not tell it from
        // ours.
        QVERIFY(!m_audio.startsWith("ID3"));
        m_file = m_env->Root() + QLatin1String("/song.mp3");
    }

    void write_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("album");
        QTest::addColumn<QString>("encodings");
        // The last column lists the frames in tag order, each with its encoding byte: 0 is
        // Latin-1, 1 is UTF-16 with a byte order mark.
        QTest::newRow("ASCII") << "Song"
                               << "Artist"
                               << "Album"
                               << "TIT2=0,TPE1=0,TALB=0";
        QTest::newRow("Latin-1 stays one byte") << "Café Noël"
                                                << "Björk"
                                                << "Ærø"
                                                << "TIT2=0,TPE1=0,TALB=0";
        // The encoding is chosen for each frame by itself: the album fits Latin-1 and keeps 0
        // beside two UTF-16 frames.
        QTest::newRow("outside Latin-1 becomes UTF-16") << "夏の歌"
                                                        << "Łódź – ‘x’"
                                                        << "Café"
                                                        << "TIT2=1,TPE1=1,TALB=0";
        // The empty album gets no frame at all, so TALB is missing from the list.
        QTest::newRow("characters beyond the BMP") << "A😀B"
                                                   << "Ω"
                                                   << ""
                                                   << "TIT2=1,TPE1=1";
        // The 30-character limit of the v1 tag does not apply here.
        QTest::newRow("40 characters whole") << QString(QStringLiteral("0123456789").repeated(4)) << ""
                                             << ""
                                             << "TIT2=0";
    }

    // A version 2.3.0 tag holding exactly the frames that have text.
    void write()
    {
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QFETCH(QString, album);
        QFETCH(QString, encodings);
        const QString file = WithBytes(m_audio);
        TID3v2 tag;
        // The added blanks must be gone when the title is read back, as it is compared with the
        // bare text.
        tag.SetTitle(title + QLatin1String("  "));
        tag.SetArtist(artist);
        tag.SetAlbum(album);
        QVERIFY(tag.SaveToFile(file));

        const QByteArray bytes = HermeticEnv::ReadFile(file);
        // The length is given because the literal holds zero bytes. These six are the identifier,
        // version 3, revision 0 and no flags.
        QVERIFY(bytes.startsWith(QByteArray("ID3\x03\x00\x00", 6)));
        QCOMPARE(AfterTag(bytes), m_audio);
        // No file of that name may be left beside the song after a save.
        QVERIFY(!QFile::exists(file + QLatin1Char('~')));

        const TTagLibView view = ReadWithTagLib(file);
        QVERIFY(view.HasV2);
        QCOMPARE(view.V2Major, 3);
        QCOMPARE(view.V2Title, title);
        QCOMPARE(view.V2Artist, artist);
        QCOMPARE(view.V2Album, album);
        QCOMPARE(view.V2Encodings.join(QLatin1Char(',')), encodings);

        TID3v2 read;
        QVERIFY(read.ReadFromFile(file));
        QVERIFY(read.Exists());
        QCOMPARE(int(read.VersionID()), 3);
        // Size is the whole tag with its header, so it equals what the file has gained.
        QCOMPARE(read.Size(), bytes.size() - m_audio.size());
        QCOMPARE(read.Title(), title);
        QCOMPARE(read.Artist(), artist);
        QCOMPARE(read.Album(), album);
    }

    // Every slot, in slot order, read back by TagLib.
    void allFrames()
    {
        const QString file = WithBytes(m_audio);
        TID3v2 tag;
        tag.SetTitle(QStringLiteral("T"));
        tag.SetArtist(QStringLiteral("A"));
        tag.SetAlbum(QStringLiteral("L"));
        tag.SetTrack(12);
        tag.SetYear(QStringLiteral("2010"));
        tag.SetGenre(QStringLiteral("Rock"));
        tag.SetComment(QStringLiteral("Nice – song"));
        QVERIFY(tag.SaveToFile(file));
        const TTagLibView view = ReadWithTagLib(file);
        // TagLib shows the 2.3 year frame under its 2.4 name.
        QCOMPARE(view.V2FrameIds, (QStringList{"TIT2", "TPE1", "TALB", "TRCK", "TDRC", "TCON", "COMM"}));
        // The raw bytes are searched because TagLib's view hides which of the two year frames is
        // really in the file.
        QVERIFY(HermeticEnv::ReadFile(file).contains("TYER"));
        QCOMPARE(view.V2Track, 12u);
        QCOMPARE(view.V2Year, QStringLiteral("2010"));
        QCOMPARE(view.V2Genre, QStringLiteral("Rock"));
        QCOMPARE(view.V2Comment, QStringLiteral("Nice – song"));

        TID3v2 read;
        QVERIFY(read.ReadFromFile(file));
        QCOMPARE(int(read.Track()), 12);
        QCOMPARE(read.Year(), QStringLiteral("2010"));
        QCOMPARE(read.Genre(), QStringLiteral("Rock"));
        QCOMPARE(read.Comment(), QStringLiteral("Nice – song"));
    }

    // A NUL would end the text for readers of 2.3 tags, and no control
    // character belongs in one: each becomes a space, in either encoding.
    void controlCharacters_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("written");
        const QChar nul(u'\0');
        QTest::newRow("a NUL inside, Latin-1")
            << QStringLiteral("Dont") + nul + QStringLiteral("Stop") << "Dont Stop";
        QTest::newRow("a NUL inside, UTF-16")
            << QStringLiteral("夏") + nul + QStringLiteral("の歌") << "夏 の歌";
        QTest::newRow("breaks, tab, escape, DEL and a C1 control")
            << QStringLiteral("two\nlines\r\tand\x1B[1m\x7F") + QChar(0x85) + QStringLiteral("end\n")
            << "two lines  and [1m  end";
    }

    void controlCharacters()
    {
        QFETCH(QString, given);
        QFETCH(QString, written);
        const QString file = WithBytes(m_audio);
        TID3v2 tag;
        tag.SetTitle(given);
        tag.SetArtist(given);
        tag.SetComment(given);
        tag.SetUserText(QStringLiteral("NOTE"), given);
        QVERIFY(tag.SaveToFile(file));
        const TTagLibView view = ReadWithTagLib(file);
        QCOMPARE(view.V2Title, written);
        QCOMPARE(view.V2Artist, written);
        QCOMPARE(view.V2Comment, written);
        QCOMPARE(view.V2UserTexts, QStringList{QStringLiteral("NOTE=") + written});
    }

    // Tags TagLib writes (padding, UTF-16 where needed, track/total) read
    // back; a version 2.4 tag is seen but not read.
    void readTagLibTags_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("2.3") << 3;
        QTest::newRow("2.4") << 4;
    }

    void readTagLibTags()
    {
        QFETCH(int, version);
        const QString file = WithBytes(m_audio);
        QVERIFY(WriteWithTagLib(file, version, QStringLiteral("Заголовок"), QStringLiteral("Artist"),
                                QStringLiteral("Über"), 4));
        TID3v2 tag;
        QVERIFY(tag.ReadFromFile(file));
        QVERIFY(tag.Exists());
        QCOMPARE(int(tag.VersionID()), version);
        // The size includes the padding TagLib adds, and it is known for version 2.4 too, although
        // the frames of that version are not read.
        QCOMPARE(tag.Size(), HermeticEnv::ReadFile(file).size() - m_audio.size());
        if (version == 3) {
            QCOMPARE(tag.Title(), QStringLiteral("Заголовок"));
            QCOMPARE(tag.Artist(), QStringLiteral("Artist"));
            QCOMPARE(tag.Comment(), QStringLiteral("Über"));
            QCOMPARE(int(tag.Track()), 4);
        } else {
            // The tag exists and has a size, yet its texts stay empty.
            QCOMPARE(tag.Title(), QString());
            QCOMPARE(tag.Comment(), QString());
        }
    }

    void readRules_data()
    {
        QTest::addColumn<QByteArray>("frames");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // The literal is split so that the zero and the "3" do not merge into one octal escape.
        // The length 5 is the encoding byte and four characters.
        QTest::newRow("track of total") << RawFrame("TRCK", QByteArray("\0"
                                                                       "3/12",
                                                                       5))
                                        << "track"
                                        << "3";
        QTest::newRow("track not a number") << RawFrame("TRCK", QByteArray("\0"
                                                                           "A1",
                                                                           3))
                                            << "track"
                                            << "0";
        // 300 does not fit the one-byte track. It must give 0, not the 44 that would be left after
        // wrapping (300 - 256).
        QTest::newRow("track beyond a byte") << RawFrame("TRCK", QByteArray("\0"
                                                                            "300",
                                                                            4))
                                             << "track"
                                             << "0";
        // The number in parentheses is dropped and the name after it is used.
        QTest::newRow("genre by number and name") << RawFrame("TCON", QByteArray("\0"
                                                                                 "(17)Rock",
                                                                                 9))
                                                  << "genre"
                                                  << "Rock";
        // Every leading group in parentheses goes, and then the blanks around the name.
        QTest::newRow("genre nested parentheses") << RawFrame("TCON", QByteArray("\0"
                                                                                 "(1)(2) Pop ",
                                                                                 12))
                                                  << "genre"
                                                  << "Pop";
        QTest::newRow("title trimmed") << RawFrame("TIT2", QByteArray("\0  Song  ", 9)) << "title"
                                       << "Song";
        // After the encoding byte, FE FF announces big-endian, so 00 53 00 6F reads as "So".
        QTest::newRow("UTF-16 big-endian BOM")
            << RawFrame("TIT2", QByteArray("\1\xFE\xFF\0S\0o", 7)) << "title"
            << "So";
        // Encoding 2 is big-endian UTF-16 by definition and carries no byte order mark.
        QTest::newRow("UTF-16 without BOM") << RawFrame("TIT2", QByteArray("\2\0S\0o", 5)) << "title"
                                            << "So";
        QTest::newRow("UTF-8") << RawFrame("TIT2", QByteArray("\3Caf\xC3\xA9", 6)) << "title"
                               << "Café";
        QTest::newRow("text up to the terminator") << RawFrame("TIT2", QByteArray("\0One\0Two", 8)) << "title"
                                                   << "One";
        // The data is an encoding byte, three letters of language, the description with its
        // terminator, and then the text. Only the last part is the comment.
        QTest::newRow("comment with a description")
            << RawFrame("COMM", QByteArray("\0engdesc\0text", 13)) << "comment"
            << "text";
        // The description is empty but still has its own byte order mark and a two-byte
        // terminator. The text starts with another mark, which must not end up in the result.
        QTest::newRow("UTF-16 comment")
            << RawFrame("COMM", QByteArray("\1eng\xFF\xFE\0\0\xFF\xFEh\0i\0", 14)) << "comment"
            << "hi";
        // Three bytes cannot hold the encoding and the language, which take four.
        QTest::newRow("comment too short") << RawFrame("COMM", QByteArray("\0en", 3)) << "comment"
                                           << "";
        QTest::newRow("zero-size frames are stepped over")
            << (RawFrame("TXXX", QByteArray()) + RawFrame("TIT2", QByteArray("\0Song", 5))) << "title"
            << "Song";
        // At 700 bytes the frame is longer than what is read of a text, so the step has to use the
        // frame's own size.
        QTest::newRow("unknown frames are stepped over")
            << (RawFrame("APIC", QByteArray(700, 'x')) + RawFrame("TIT2", QByteArray("\0Song", 5))) << "title"
            << "Song";
        // The encoding byte is one of the 500, which leaves 499 letters.
        QTest::newRow("a long frame is read up to 500 bytes")
            << RawFrame("TIT2", QByteArray(1, '\0') + QByteArray(600, 'a')) << "title"
            << QString(499, QLatin1Char('a'));
        // Identifiers are capitals and digits. After a bad one the next frame cannot be located
        // reliably, so the good title behind it is not reached.
        QTest::newRow("a bad identifier ends the walk")
            << (RawFrame("tit2", QByteArray("\0x", 2)) + RawFrame("TIT2", QByteArray("\0Song", 5))) << "title"
            << "";
        QTest::newRow("padding ends the walk")
            << (RawFrame("TIT2", QByteArray("\0Song", 5)) + QByteArray(100, '\0')) << "title"
            << "Song";
    }

    void readRules()
    {
        QFETCH(QByteArray, frames);
        QFETCH(QString, field);
        // The audio follows the tag directly, so a walk that ran past the end of the tag would
        // read audio as frames.
        const QString file = WithBytes(RawTag(3, frames) + m_audio);
        TID3v2 tag;
        QVERIFY(tag.ReadFromFile(file));
        QString actual;
        // An unknown field name falls through to the title.
        if (field == QLatin1String("track"))
            actual = QString::number(tag.Track());
        else if (field == QLatin1String("genre"))
            actual = tag.Genre();
        else if (field == QLatin1String("comment"))
            actual = tag.Comment();
        else
            actual = tag.Title();
        QTEST(actual, "expected");
    }

    // Saving over any existing tag replaces it whole; the audio stays as it
    // was. Frames of a 2.3 tag survive as read; other versions are not read.
    void replaceExisting_data()
    {
        QTest::addColumn<QByteArray>("oldTag");
        QTest::addColumn<QStringList>("frames");
        // The title comes first although only the artist was in the old tag: frames are written in
        // slot order, not in the order they were found or set.
        const QStringList both{QStringLiteral("TIT2"), QStringLiteral("TPE1")};
        const QStringList title{QStringLiteral("TIT2")};
        QTest::newRow("2.3 with frames") << RawTag(3, RawFrame("TPE1", QByteArray("\0Old", 4))) << both;
        QTest::newRow("2.3 with padding")
            << RawTag(3, RawFrame("TPE1", QByteArray("\0Old", 4)) + QByteArray(512, '\0')) << both;
        // The old artist is lost on purpose: a 2.4 tag is not read, so only the new title can be
        // written.
        QTest::newRow("2.4") << RawTag(4, RawFrame("TPE1", QByteArray("\3Old", 4))) << title;
        // The stored size, 14, is the frame alone. With flag 0x10 set, a 10-byte footer follows,
        // so 34 bytes have to go. Leaving the footer out of the count would put its 10 bytes in
        // front of the audio.
        QTest::newRow("2.4 with footer")
            << (QByteArray("ID3\x04\x00\x10", 6) + Syncsafe(14) + RawFrame("TPE1", QByteArray("\3Old", 4)) +
                QByteArray("3DI\x04\x00\x10", 6) + Syncsafe(14))
            << title;
        // Version 2.2 frames have a three-letter identifier and a three-byte size, so the frame
        // here is 3 + 3 + 4 bytes.
        QTest::newRow("2.2") << RawTag(2, QByteArray("TT2\0\0\4\0Old", 10)) << title;
    }

    void replaceExisting()
    {
        QFETCH(QByteArray, oldTag);
        const QString file = WithBytes(oldTag + m_audio);
        TID3v2 tag;
        // The frames to be kept are those this read puts into the object. A save writes what the
        // object holds and takes no texts from the file.
        QVERIFY(tag.ReadFromFile(file));
        tag.SetTitle(QStringLiteral("New"));
        QVERIFY(tag.SaveToFile(file));
        const QByteArray bytes = HermeticEnv::ReadFile(file);
        QCOMPARE(AfterTag(bytes), m_audio);
        const TTagLibView view = ReadWithTagLib(file);
        QCOMPARE(view.V2Major, 3);
        QTEST(view.V2FrameIds, "frames");
        QCOMPARE(view.V2Title, QStringLiteral("New"));

        // And a second time: still exactly one tag.
        QVERIFY(tag.ReadFromFile(file));
        tag.SetTitle(QStringLiteral("Newer"));
        QVERIFY(tag.SaveToFile(file));
        QCOMPARE(AfterTag(HermeticEnv::ReadFile(file)), m_audio);
        QCOMPARE(ReadWithTagLib(file).V2Title, QStringLiteral("Newer"));
    }

    // A header claiming more than the file holds counts as no tag size: the
    // reader reports size 0, and a rebuild keeps every byte of the file.
    void sizeBeyondFile()
    {
        // Claims 1 MiB, so the test relies on the fixture being smaller than that.
        const QByteArray broken = QByteArray("ID3\x03\x00\x00", 6) + Syncsafe(1 << 20) + m_audio;
        const QString file = WithBytes(broken);
        TID3v2 tag;
        QVERIFY(tag.ReadFromFile(file));
        QVERIFY(tag.Exists());
        QCOMPARE(tag.Size(), 0);
        tag.SetTitle(QStringLiteral("T"));
        QVERIFY(tag.SaveToFile(file));
        const QByteArray bytes = HermeticEnv::ReadFile(file);
        // Only the new tag is stripped: the broken header is still there behind it, as the first
        // bytes of what was kept.
        QCOMPARE(AfterTag(bytes), broken);
    }

    void remove()
    {
        const QString file = WithBytes(RawTag(3, RawFrame("TIT2", QByteArray("\0Old", 4))) + m_audio);
        QVERIFY(TID3v2().RemoveFromFile(file));
        QCOMPARE(HermeticEnv::ReadFile(file), m_audio);
        // Removing once more finds no tag, and must succeed without changing the file.
        QVERIFY(TID3v2().RemoveFromFile(file));
        QCOMPARE(HermeticEnv::ReadFile(file), m_audio);
        QVERIFY(!QFile::exists(file + QLatin1Char('~')));
    }

    // A rebuild keeps the file's permissions.
    void keepsPermissions()
    {
        const QString file = WithBytes(m_audio);
        // An unusual set without group writing or any access for others, so that the defaults of a
        // newly created file are unlikely to match it.
        const auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
        QVERIFY(QFile::setPermissions(file, permissions));
        TID3v2 tag;
        tag.SetTitle(QStringLiteral("T"));
        QVERIFY(tag.SaveToFile(file));
        // On Unix, Qt also reports what the current user may do in the ReadUser and WriteUser
        // flags. They were not part of what was set, so they are masked out.
        QCOMPARE(QFile::permissions(file) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), permissions);
    }

    void failures()
    {
        const QString missing = m_env->Root() + QLatin1String("/missing.mp3");
        TID3v2 tag;
        tag.SetTitle(QStringLiteral("x"));
        QVERIFY(!tag.ReadFromFile(missing));
        // A save does not create a missing song, and the two checks below make sure that neither
        // name appears.
        QVERIFY(!tag.SaveToFile(missing));
        QVERIFY(!tag.RemoveFromFile(missing));
        QVERIFY(!QFile::exists(missing));
        QVERIFY(!QFile::exists(missing + QLatin1Char('~')));

        // The old rebuild name taken by a folder of the user's: the rebuild
        // uses a name of its own and leaves the folder alone.
        const QString file = WithBytes(m_audio);
        QVERIFY(QDir().mkpath(file + QLatin1Char('~')));
        QVERIFY(tag.SaveToFile(file));
        // Shows that the save went through although the usual name was taken.
        QVERIFY(HermeticEnv::ReadFile(file).endsWith(m_audio));
        QVERIFY(QFileInfo(file + QLatin1Char('~')).isDir());
        // Removing a folder this way works only while it is empty, so this also shows that the
        // rebuild put nothing inside.
        QVERIFY(QDir().rmdir(file + QLatin1Char('~')));
    }

    // The front cover as TagLib reads it; read back whole by our reader, so
    // that a second tagging keeps it; replaced, and removed with an empty picture.
    void frontCover()
    {
        const QString file = WithBytes(m_audio);
        // Not a real JPEG: the tag carries bytes, whatever they are, and
        // zero bytes and "ID3" inside must not confuse the reader.
        QByteArray picture("\xFF\xD8\xFF\xE0", 4);
        // Every seventh byte is zero and the others run through the byte values, so code that
        // treated the data as terminated text would cut it short.
        for (int i = 0; i < 3000; ++i)
            picture += char(i % 7 == 0 ? 0 : i & 0xFF);
        picture += "ID3\x03";
        TID3v2 tag;
        tag.SetTitle(QStringLiteral("Song"));
        tag.SetPicture(picture);
        QVERIFY(tag.SaveToFile(file));
        TTagLibView view = ReadWithTagLib(file);
        QCOMPARE(view.V2Title, QStringLiteral("Song"));
        QCOMPARE(view.V2Pictures, 1);
        // Type 3 is the front cover in the ID3v2 list of picture types.
        QCOMPARE(view.V2PictureType, 3);
        QCOMPARE(view.V2PictureMime, QStringLiteral("image/jpeg"));
        QCOMPARE(view.V2Picture, picture);
        QCOMPARE(AfterTag(HermeticEnv::ReadFile(file)), m_audio);

        TID3v2 again;
        QVERIFY(again.ReadFromFile(file));
        // The picture has 4 + 3000 + 4 bytes, far above the 500 that are read of a text frame, so
        // it must not be subject to that limit.
        QCOMPARE(again.Picture(), picture);
        QCOMPARE(again.PictureMime(), QStringLiteral("image/jpeg"));
        // Only the artist is changed. The picture in the next file can come only from what this
        // object read.
        again.SetArtist(QStringLiteral("Artist"));
        QVERIFY(again.SaveToFile(file));
        view = ReadWithTagLib(file);
        QCOMPARE(view.V2Artist, QStringLiteral("Artist"));
        QCOMPARE(view.V2Picture, picture);

        // An empty picture takes the frame out of the next save, while the title and the audio
        // must stay as they are.
        again.SetPicture(QByteArray());
        QVERIFY(again.SaveToFile(file));
        view = ReadWithTagLib(file);
        QCOMPARE(view.V2Pictures, 0);
        QCOMPARE(view.V2Title, QStringLiteral("Song"));
        QCOMPARE(AfterTag(HermeticEnv::ReadFile(file)), m_audio);
    }

    // User text frames (ReplayGain's among them) as TagLib reads them, kept
    // whole when the tag is written again for other fields, and removed by
    // an empty text.
    void userTexts_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("text");
        QTest::newRow("Latin-1") << "REPLAYGAIN_TRACK_GAIN"
                                 << "-6.52 dB";
        QTest::newRow("text outside Latin-1") << "MOOD"
                                              << "夏の歌";
        QTest::newRow("description outside Latin-1") << "気分"
                                                     << "calm";
        // 2000 characters, four times what is read of an ordinary text frame. Cutting them on
        // reading would lose text on the next save.
        QTest::newRow("longer than a text frame is read")
            << "NOTES" << QString(QStringLiteral("0123456789").repeated(200));
    }

    void userTexts()
    {
        QFETCH(QString, description);
        QFETCH(QString, text);
        const QString file = WithBytes(m_audio);
        TID3v2 tag;
        tag.SetTitle(QStringLiteral("Song"));
        tag.SetUserText(QStringLiteral("OTHER"), QStringLiteral("stays"));
        // Gives the entry its spelling and its place in the order. The next call changes only its
        // text.
        tag.SetUserText(description, QStringLiteral("replaced"));
        // Descriptions match without regard to case: the lower-case form finds the entry just
        // made. One frame is expected, with the first spelling and the last text.
        tag.SetUserText(description.toLower(), text);
        QVERIFY(tag.SaveToFile(file));
        TTagLibView view = ReadWithTagLib(file);
        QCOMPARE(view.V2UserTexts,
                 QStringList({QStringLiteral("OTHER=stays"), description + QLatin1Char('=') + text}));
        QCOMPARE(AfterTag(HermeticEnv::ReadFile(file)), m_audio);

        TID3v2 again;
        QVERIFY(again.ReadFromFile(file));
        QCOMPARE(again.UserText(description), text);
        again.SetArtist(QStringLiteral("Artist"));
        QVERIFY(again.SaveToFile(file));
        view = ReadWithTagLib(file);
        QCOMPARE(view.V2Artist, QStringLiteral("Artist"));
        // The entry keeps its place after OTHER when the tag is read and written again.
        QCOMPARE(view.V2UserTexts.last(), description + QLatin1Char('=') + text);

        again.SetUserText(description, QString());
        QVERIFY(again.SaveToFile(file));
        // Only the named entry goes, and OTHER is still there after three saves.
        QCOMPARE(ReadWithTagLib(file).V2UserTexts, QStringList{QStringLiteral("OTHER=stays")});
    }

    // Pictures of other types, and an APIC frame that claims more than the
    // tag holds, are no front cover; the text frames still read.
    void otherPictures_data()
    {
        QTest::addColumn<QByteArray>("frames");
        QTest::addColumn<bool>("cover");
        // In most rows the title follows the picture, so reading it also shows that the walk got
        // past the APIC frame.
        const QByteArray title = RawFrame("TIT2", QByteArray("\0T", 2));
        // Type 4 is the back cover. The 17 bytes are the encoding, the MIME type and its
        // terminator, the type, an empty description and three picture bytes.
        QTest::newRow("back cover") << (RawFrame("APIC", QByteArray("\0image/jpeg\0\x04\0PIC", 17)) + title)
                                    << false;
        // The bare "png" has to come back as image/png, and the description "desc" must be skipped
        // before the picture starts. The literal is split because "d" is a hex digit and would
        // join the escape.
        QTest::newRow("front cover, short MIME") << (RawFrame("APIC", QByteArray("\0png\0\x03"
                                                                                 "desc\0PIC",
                                                                                 14)) +
                                                     title)
                                                 << true;
        // Right type, but the data ends with the description's terminator, so there is no cover.
        QTest::newRow("no picture bytes")
            << (RawFrame("APIC", QByteArray("\0image/jpeg\0\x03\0", 14)) + title) << false;
        QByteArray oversized = RawFrame("APIC", QByteArray("\0image/jpeg\0\x03\0PIC", 17));
        // Byte 7 is the lowest of the four size bytes, so the frame now claims 127 bytes where 17
        // are left in the tag. The title stands in front because nothing after such a frame could
        // be found.
        oversized[7] = char(0x7F); // size far beyond the tag
        QTest::newRow("size beyond the tag") << (title + oversized) << false;
    }

    void otherPictures()
    {
        QFETCH(QByteArray, frames);
        QFETCH(bool, cover);
        const QString file = WithBytes(RawTag(3, frames) + m_audio);
        TID3v2 tag;
        QVERIFY(tag.ReadFromFile(file));
        // Holds for every row: whatever is wrong with the picture, the title must still be read.
        QCOMPARE(tag.Title(), QStringLiteral("T"));
        QCOMPARE(!tag.Picture().isEmpty(), cover);
        if (cover) {
            QCOMPARE(tag.Picture(), QByteArray("PIC"));
            QCOMPARE(tag.PictureMime(), QStringLiteral("image/png"));
        }
    }

    void emptyTagHasNoFrames()
    {
        const TID3v2 tag;
        // Without any text the tag is just the 10-byte header with size zero. No empty frames and
        // no padding are added.
        QCOMPARE(tag.BuildTag(), QByteArray("ID3\x03\x00\x00\x00\x00\x00\x00", 10));
    }
};

QTEST_GUILESS_MAIN(TestID3v2)
#include "tst_id3v2.moc"
