// The tag readers over damaged files: every truncation of a tagged file and
// thousands of random corruptions, plus hand-made hostile headers. Nothing
// may crash or read outside the file; results stay within their bounds.
// Worth running in the AddressSanitizer build (-DTW_ASAN=ON).
#include "HermeticEnv.h"
#include "ID3v1.h"
#include "ID3v2.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <memory>

namespace {

// Packs the low 28 bits, seven to a byte, highest first, so no byte has its top bit set. 300
// becomes 0, 0, 2, 44, since 2 * 128 + 44 = 300.
QByteArray Syncsafe(quint32 size)
{
    const char bytes[4] = {char((size >> 21) & 0x7F), char((size >> 14) & 0x7F), char((size >> 7) & 0x7F),
                           char(size & 0x7F)};
    return QByteArray(bytes, 4);
}

// Version 2.3 frame sizes are plain big-endian, not syncsafe, so they can claim up to 4 GiB. The
// last two bytes are the flags, and id must point to at least four characters.
QByteArray FrameHeader(const char* id, quint32 size)
{
    const char bytes[6] = {char(size >> 24), char(size >> 16), char(size >> 8), char(size), 0, 0};
    return QByteArray(id, 4) + QByteArray(bytes, 6);
}

} // namespace

class TestID3Robustness : public QObject
{
    Q_OBJECT

    std::unique_ptr<HermeticEnv> m_env;
    // The intact file: v2 tag, 3000 audio bytes, v1 tag. Tests damage copies and leave this one
    // alone.
    QByteArray m_tagged;
    // Length of the v2 tag at the front, its 10-byte header included.
    int m_tagSize = 0;
    QString m_file;

    // Reads both tags of bytes; false when a result broke its bounds.
    bool ReadAll(const QByteArray& bytes, const char* what)
    {
        // The bytes stay on disk after the call, and callers go on to save over this same file.
        HermeticEnv::WriteFile(m_file, bytes);
        TID3v2 v2;
        // Damage is no reason for a failed read: even an empty file has to give true here.
        if (!v2.ReadFromFile(m_file)) {
            qWarning("%s: v2 read failed", what);
            return false;
        }
        if (v2.Size() < 0 || v2.Size() > bytes.size()) {
            qWarning("%s: v2 size %d of %lld", what, v2.Size(), qlonglong(bytes.size()));
            return false;
        }
        // The length counts UTF-16 units, so a character beyond the BMP counts twice.
        for (const QString& text : {v2.Title(), v2.Artist(), v2.Album(), v2.Year(), v2.Genre(), v2.Comment()})
            if (text.size() > TID3v2::KMaxFrameRead) {
                qWarning("%s: v2 text too long", what);
                return false;
            }
        TID3v1 v1;
        if (!v1.ReadFromFile(m_file))
            return false;
        // The v1 text fields are 30 bytes wide with one character per byte, and the year has four.
        for (const QString& text : {v1.Title(), v1.Artist(), v1.Album(), v1.Comment()})
            if (text.size() > 30)
                return false;
        return v1.Year().size() <= 4;
    }

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<HermeticEnv>();
        m_file = m_env->Root() + QLatin1String("/damaged.mp3");
        QByteArray audio;
        // The fixed seed gives the same audio on every run, so a failing round can be repeated.
        QRandomGenerator audioBytes(7);
        for (int i = 0; i < 3000; ++i)
            audio += char(audioBytes.bounded(256));
        // Saving needs an existing file, so the audio is written before either tag.
        HermeticEnv::WriteFile(m_file, audio);
        TID3v2 v2;
        // Characters outside Latin-1 force a UTF-16 frame, so cuts can also fall inside a two-byte
        // unit.
        v2.SetTitle(QStringLiteral("Title – 夏"));
        v2.SetArtist(QStringLiteral("Artist"));
        v2.SetAlbum(QStringLiteral("Album"));
        v2.SetTrack(9);
        v2.SetYear(QStringLiteral("2011"));
        v2.SetGenre(QStringLiteral("(13)Pop"));
        v2.SetComment(QStringLiteral("Comment ✓"));
        QVERIFY(v2.SaveToFile(m_file));
        TID3v1 v1;
        v1.SetTitle(QStringLiteral("Title"));
        v1.SetComment(QStringLiteral("c"));
        v1.SetTrack(9);
        QVERIFY(v1.SaveToFile(m_file));
        m_tagged = HermeticEnv::ReadFile(m_file);
        m_tagSize = v2.BuildTag().size();

        // The intact file reads back whole, so the damage below starts from a
        // file the readers understand.
        TID3v2 check;
        QVERIFY(check.ReadFromFile(m_file));
        QCOMPARE(check.Size(), m_tagSize);
        QCOMPARE(check.Comment(), QStringLiteral("Comment ✓"));
    }

    void everyTruncation()
    {
        // Starts at the empty file and runs 64 bytes past the tag, so the cut also passes the
        // exact end of the tag.
        for (int length = 0; length <= m_tagSize + 64; ++length)
            QVERIFY2(ReadAll(m_tagged.left(length), "truncated"), qPrintable(QString::number(length)));
        // Cuts of 1 to 127 leave part of the 128-byte v1 tag, 128 removes it exactly, and 129 and
        // 130 reach into the audio.
        for (int cut = 1; cut <= 130; ++cut)
            QVERIFY2(ReadAll(m_tagged.left(m_tagged.size() - cut), "tail cut"),
                     qPrintable(QString::number(cut)));
        // A tag cut inside its frames still gives what lies before the cut.
        HermeticEnv::WriteFile(m_file, m_tagged.left(m_tagSize - 1));
        TID3v2 v2;
        QVERIFY(v2.ReadFromFile(m_file));
        // One missing byte is enough: the header then claims more than the file holds, and the
        // size is reported as 0.
        QCOMPARE(v2.Size(), 0);
    }

    void randomCorruption()
    {
        // All damage comes from this one sequence, so an added or reordered draw changes every
        // later round.
        QRandomGenerator random(20261215);
        for (int round = 0; round < 3000; ++round) {
            QByteArray bytes = m_tagged;
            const int flips = 1 + random.bounded(8);
            for (int i = 0; i < flips; ++i) {
                // Mostly inside the tags, where the sizes and identifiers are.
                const int at = random.bounded(4) == 0 ? int(bytes.size()) - 1 - random.bounded(128)
                                                      : random.bounded(m_tagSize + 16);
                // 0xFF gets extra weight because a valid syncsafe byte never has its top bit set,
                // and in a frame size it gives huge values.
                bytes[at] = random.bounded(3) == 0 ? char(0xFF) : char(random.bounded(256));
            }
            // The new length is 0 to size - 1, so an empty file can occur and damage near the end
            // may be cut off again.
            if (random.bounded(5) == 0)
                bytes.truncate(random.bounded(int(bytes.size())));
            QVERIFY2(ReadAll(bytes, "corrupt"), qPrintable(QString::number(round)));
            // Saving over the damage must work and give a readable tag.
            if (round % 50 == 0) {
                TID3v2 v2;
                // The result needs no check, as ReadAll has just read the same file with success.
                v2.ReadFromFile(m_file);
                v2.SetTitle(QStringLiteral("Fixed"));
                QVERIFY(v2.SaveToFile(m_file));
                TID3v2 again;
                QVERIFY(again.ReadFromFile(m_file));
                QCOMPARE(again.Title(), QStringLiteral("Fixed"));
            }
        }
    }

    void hostileHeaders_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The explicit length keeps the two zero bytes, at which a plain C string would end.
        const QByteArray v23("ID3\x03\x00\x00", 6);
        const QByteArray tail(300, 'a');
        // 0x0FFFFFFF is the largest size four syncsafe bytes can hold; the file has 310 bytes.
        QTest::newRow("tag size far beyond the file") << (v23 + Syncsafe(0x0FFFFFFF) + tail);
        QTest::newRow("size bytes with the top bit set") << (v23 + QByteArray(4, char(0xFF)) + tail);
        QTest::newRow("frame size beyond the tag")
            << (v23 + Syncsafe(30) + FrameHeader("TIT2", 0xFFFFFFF0u) + QByteArray(20, 'x') + tail);
        // Adding the 10 header bytes to 0x7FFFFFFF would overflow a signed 32-bit sum.
        QTest::newRow("frame size beyond the file")
            << (v23 + Syncsafe(40) + FrameHeader("TIT2", 0x7FFFFFFFu) + QByteArray(30, 'x'));
        // Ten bare headers fill the 100 bytes. A walk that advanced by the frame size alone would
        // never end.
        QTest::newRow("only zero-size frames")
            << (v23 + Syncsafe(100) + FrameHeader("TIT2", 0).repeated(10) + tail);
        // The first frame takes 11 of the 14 bytes, and the 3 left are too few for another header.
        QTest::newRow("frame header crossing the tag's end")
            << (v23 + Syncsafe(14) + FrameHeader("TIT2", 1) + QByteArray(1, '\0') + tail);
        QTest::newRow("one-byte text frame") << (v23 + Syncsafe(11) + FrameHeader("TIT2", 1) + '\1' + tail);
        // After the byte order mark come three bytes, one and a half UTF-16 units.
        QTest::newRow("UTF-16 of odd length")
            << (v23 + Syncsafe(16) + FrameHeader("TIT2", 6) + QByteArray("\1\xFF\xFEx\0y", 6) + tail);
        QTest::newRow("comment without terminator")
            << (v23 + Syncsafe(20) + FrameHeader("COMM", 10) + QByteArray("\1engabcdef", 10) + tail);
        QTest::newRow("zero tag size") << (v23 + Syncsafe(0) + tail);
        QTest::newRow("header only") << (v23 + Syncsafe(0));
        QTest::newRow("three letters") << QByteArray("ID3");
        QTest::newRow("version 4") << (QByteArray("ID3\x04\x00\x00", 6) + Syncsafe(15) +
                                       FrameHeader("TIT2", 5) + QByteArray("\3Song", 5) + tail);
        QTest::newRow("empty file") << QByteArray();
        // 3 + 125 bytes make exactly 128, with every text byte and the genre at 0xFF.
        QTest::newRow("exactly a v1 tag") << (QByteArray("TAG") + QByteArray(125, char(0xFF)));
    }

    void hostileHeaders()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(ReadAll(bytes, QTest::currentDataTag()));
        // Saving over it keeps every byte after what counts as the old tag.
        TID3v2 v2;
        // This object has not read the file, so the save has to find the extent of the old tag by
        // itself.
        v2.SetTitle(QStringLiteral("T"));
        QVERIFY(v2.SaveToFile(m_file));
        const QByteArray saved = HermeticEnv::ReadFile(m_file);
        const QByteArray newTag = v2.BuildTag();
        QVERIFY(saved.startsWith(newTag));
        // Testing for a suffix fits each row, whether the old tag counted as its claimed size or
        // as nothing.
        QVERIFY(bytes.endsWith(saved.mid(newTag.size())));
    }
};

QTEST_GUILESS_MAIN(TestID3Robustness)
#include "tst_id3robustness.moc"
