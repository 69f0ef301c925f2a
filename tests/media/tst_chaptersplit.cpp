// A song cut into its chapters' tracks: the chapters a media file carries
// (written by the ffmpeg tool from an FFMETADATA file), and the tracks the
// converter makes of them, judged by readers of their own: the ffmpeg tool
// decodes each track (honouring its encoder delay and padding) and measures
// its loudness, mutagen reads the tags and the encoder's gapless header.
#include "AudioTranscoder.h"
#include "HermeticEnv.h"
#include "MediaChapters.h"
#include "MediaFixtures.h"
#include "StartConversion.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <cmath>

using namespace MediaFixtures;

namespace {

struct TFixtureChapter
{
    double Seconds;
    int Frequency;
    double Amplitude;
    QString Title;
};

// Three parts of different tones and levels, of lengths that fall between
// encoder frames, and a title a file name could not hold as it is.
const QList<TFixtureChapter> kSections{
    {2.3, 330, 0.10, QStringLiteral("Overture")},
    {1.7, 550, 0.40, QStringLiteral("Night / Day: \"Vol. 2\"")},
    {3.1, 880, 0.20, QStringLiteral("Coda")},
};
constexpr int kRate = 44100;

// Decoded stereo 16-bit samples of a file, by the ffmpeg tool; -1 when it
// cannot decode it.
qint64 DecodedSamples(const QString& path, const QString& filter = QString())
{
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-i"), path};
    if (!filter.isEmpty())
        args << QStringLiteral("-af") << filter;
    args << QStringLiteral("-ac") << QStringLiteral("2") << QStringLiteral("-ar") << QString::number(kRate)
         << QStringLiteral("-f") << QStringLiteral("s16le") << QStringLiteral("-");
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), args);
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return -1;
    return process.readAllStandardOutput().size() / 4;
}

// Integrated loudness by the ffmpeg tool's ebur128 filter, after filter.
double R128(const QString& path, const QString& filter = QString())
{
    QProcess process;
    const QString chain = (filter.isEmpty() ? QString() : filter + QLatin1Char(',')) +
                          QStringLiteral("aformat=channel_layouts=stereo,ebur128=peak=true");
    process.start(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-nostats"),
                   QStringLiteral("-i"), path, QStringLiteral("-af"), chain, QStringLiteral("-f"),
                   QStringLiteral("null"), QStringLiteral("-")});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return std::nan("");
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Integrated loudness:\\s*\\n\\s*I:\\s*(-?[0-9.]+) LUFS"))
            .match(err);
    return m.hasMatch() ? m.captured(1).toDouble() : std::nan("");
}

// What mutagen reads of a track: its ReplayGain frames, and the encoder's
// gapless header (the LAME tag of the first frame: the delay and padding it
// names and the frames it counts).
QJsonObject ReadTrack(const QString& path)
{
    const QString script =
        QStringLiteral("import json, struct, sys\n"
                       "from mutagen.id3 import ID3\n"
                       "path = sys.argv[1]\n"
                       "tags = ID3(path)\n"
                       "out = {}\n"
                       "for key in ('TRACK_GAIN', 'TRACK_PEAK', 'ALBUM_GAIN', 'ALBUM_PEAK'):\n"
                       "    frame = tags.get('TXXX:REPLAYGAIN_' + key)\n"
                       "    out[key] = frame.text[0] if frame else ''\n"
                       "data = open(path, 'rb').read()\n"
                       "start = 0\n"
                       "if data[:3] == b'ID3':\n"
                       "    size = data[6:10]\n"
                       "    start = 10 + ((size[0] << 21) | (size[1] << 14) | (size[2] << 7) | size[3])\n"
                       "for magic in (b'Info', b'Xing'):\n"
                       "    at = data.find(magic, start, start + 200)\n"
                       "    if at >= 0:\n"
                       "        break\n"
                       "flags = struct.unpack('>I', data[at + 4:at + 8])[0]\n"
                       "pos = at + 8\n"
                       "frames = None\n"
                       "if flags & 1:\n"
                       "    frames = struct.unpack('>I', data[pos:pos + 4])[0]\n"
                       "    pos += 4\n"
                       "if flags & 2: pos += 4\n"
                       "if flags & 4: pos += 100\n"
                       "if flags & 8: pos += 4\n"
                       "word = int.from_bytes(data[pos + 21:pos + 24], 'big')\n"
                       "out['frames'] = frames\n"
                       "out['delay'] = word >> 12\n"
                       "out['padding'] = word & 0xfff\n"
                       "print(json.dumps(out))\n");
    QProcess process;
    // Debian's own interpreter, whose packages hold mutagen.
    process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning("mutagen: %s", process.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

double GainValue(const QString& text)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^(-?[0-9]+\\.[0-9]{2}) dB$")).match(text);
    return match.hasMatch() ? match.captured(1).toDouble() : std::nan("");
}

} // namespace

class TestChapterSplit : public QObject
{
    Q_OBJECT

    std::unique_ptr<HermeticEnv> m_env;
    QString m_dir;
    QString m_source; // AAC in MP4 with the parts as chapters

    QString Path(const QString& name) const { return m_dir + QLatin1Char('/') + name; }

    // The source's chapters cut as the program cuts them, into name-N.mp3.
    TTerminateInfo Split(const QString& name, const std::vector<int64_t>& cuts, QStringList& files,
                         TLoudnessMode mode = TLoudnessMode::Tag)
    {
        TOutputOptions output =
            MakeOutputOptions(Path(name + QLatin1String("-1.mp3")), QStringLiteral("mp3"), 0, 192, 1, mode);
        files.clear();
        for (size_t i = 0; i < cuts.size(); ++i) {
            files << Path(QStringLiteral("%1-%2.mp3").arg(name).arg(i + 1));
            output.Tracks.push_back({files.last(), cuts[i]});
        }
        TInputOptions input;
        input.FileName = m_source;
        const std::atomic<bool> cancel{false};
        return ConvertAudio(input, output, cancel);
    }

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<HermeticEnv>();
        m_dir = m_env->Root() + QStringLiteral("/chapters");
        QVERIFY(QDir().mkpath(m_dir));
        // The parts one after another, and an FFMETADATA file naming them.
        QStringList args;
        QString filter;
        QString metadata = QStringLiteral(";FFMETADATA1\ntitle=Whole Album\n");
        double at = 0;
        for (int i = 0; i < kSections.size(); ++i) {
            const TFixtureChapter& part = kSections[i];
            args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                 << QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3")
                        .arg(part.Frequency)
                        .arg(kRate)
                        .arg(part.Seconds);
            filter += QStringLiteral("[%1:a]volume=%2[p%1];").arg(i).arg(part.Amplitude);
            QString title = part.Title;
            title.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
            for (const QChar special : {QLatin1Char('='), QLatin1Char(';'), QLatin1Char('#')})
                title.replace(special, QLatin1Char('\\') + QString(special));
            metadata += QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\ntitle=%3\n")
                            .arg(qRound64(at * 1000))
                            .arg(qRound64((at + part.Seconds) * 1000))
                            .arg(title);
            at += part.Seconds;
        }
        for (int i = 0; i < kSections.size(); ++i)
            filter += QStringLiteral("[p%1]").arg(i);
        filter += QStringLiteral("concat=n=%1:v=0:a=1[out]").arg(kSections.size());
        const QString metaFile = Path(QStringLiteral("chapters.txt"));
        QFile meta(metaFile);
        QVERIFY(meta.open(QIODevice::WriteOnly));
        meta.write(metadata.toUtf8());
        meta.close();
        const int metaInput = int(kSections.size());
        args << QStringLiteral("-f") << QStringLiteral("ffmetadata") << QStringLiteral("-i") << metaFile
             << QStringLiteral("-filter_complex") << filter << QStringLiteral("-map")
             << QStringLiteral("[out]") << QStringLiteral("-map_metadata") << QString::number(metaInput)
             << QStringLiteral("-map_chapters") << QString::number(metaInput) << QStringLiteral("-ac")
             << QStringLiteral("2") << QStringLiteral("-c:a") << QStringLiteral("aac")
             << QStringLiteral("-b:a") << QStringLiteral("128k");
        m_source = Path(QStringLiteral("album.m4a"));
        QString error;
        QVERIFY2(Make(m_source, args, &error), qPrintable(error));
    }

    void cleanupTestCase() { m_env.reset(); }

    // The file's own chapters, as written, with the title whole.
    void readsTheMediaFilesChapters()
    {
        const TChapterList chapters = ReadMediaChapters(m_source);
        QCOMPARE(chapters.size(), kSections.size());
        double at = 0;
        for (int i = 0; i < kSections.size(); ++i) {
            QCOMPARE(chapters[i].Title, kSections[i].Title);
            QVERIFY2(std::abs(chapters[i].Start - at) < 0.002,
                     qPrintable(QString::number(chapters[i].Start)));
            at += kSections[i].Seconds;
        }
        QVERIFY(std::abs(chapters.last().End - at) < 0.05);
        // A file without chapters (or none at all) has nothing to split.
        QString error;
        const QString plain = Path(QStringLiteral("plain.m4a"));
        QVERIFY2(
            Make(plain, Tone(1, kRate) + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac")}, &error),
            qPrintable(error));
        QVERIFY(ReadMediaChapters(plain).isEmpty());
        QVERIFY(ReadMediaChapters(Path(QStringLiteral("missing.m4a"))).isEmpty());
    }

    // Each track exact to the sample and gapless: decoded, it is its
    // chapter's samples, and the tracks add up to the source's samples; its
    // header's delay and padding account for every frame it holds.
    void tracksAreExactAndGapless()
    {
        const TChapterList chapters = ReadMediaChapters(m_source);
        QCOMPARE(chapters.size(), kSections.size());
        const std::vector<int64_t> cuts = ChapterCuts(chapters, kRate);
        QStringList files;
        const TTerminateInfo info = Split(QStringLiteral("exact"), cuts, files);
        QVERIFY2(info.Finished, qPrintable(info.ExceptionMsg));
        const qint64 total = DecodedSamples(m_source);
        QVERIFY(total > 0);
        qint64 sum = 0;
        for (int i = 0; i < files.size(); ++i) {
            const qint64 expected = (i + 1 < files.size() ? cuts[size_t(i) + 1] : total) - cuts[size_t(i)];
            const qint64 decoded = DecodedSamples(files[i]);
            QCOMPARE(decoded, expected);
            sum += decoded;
            const QJsonObject track = ReadTrack(files[i]);
            QVERIFY2(!track.isEmpty(), qPrintable(files[i]));
            const qint64 frames = track.value(QLatin1String("frames")).toInteger();
            const qint64 delay = track.value(QLatin1String("delay")).toInteger();
            const qint64 padding = track.value(QLatin1String("padding")).toInteger();
            // The frames hold the encoder's delay, the track and the padding
            // of its last frame, nothing else.
            QVERIFY2(delay > 0 && padding >= 0 && padding < 1152 + 529, qPrintable(QString::number(padding)));
            QCOMPARE(frames * 1152, delay + expected + padding);
        }
        QCOMPARE(sum, total);
        QVERIFY(OtherFiles(m_dir, {}).filter(QStringLiteral(".part")).isEmpty());
    }

    // Each track's own gain, and the album's across them, as the ffmpeg tool
    // measures the same stretches of the source and the source whole.
    void trackAndAlbumGains()
    {
        const std::vector<int64_t> cuts = ChapterCuts(ReadMediaChapters(m_source), kRate);
        QStringList files;
        const TTerminateInfo info = Split(QStringLiteral("gain"), cuts, files);
        QVERIFY2(info.Finished, qPrintable(info.ExceptionMsg));
        QCOMPARE(info.TrackLoudness.size(), size_t(kSections.size()));
        const double album = R128(m_source);
        QVERIFY(std::isfinite(album));
        QString albumGain;
        QList<double> trackGains;
        for (int i = 0; i < files.size(); ++i) {
            const QJsonObject tags = ReadTrack(files[i]);
            const double gain = GainValue(tags.value(QLatin1String("TRACK_GAIN")).toString());
            const QString end =
                i + 1 < files.size() ? QStringLiteral(":end_sample=%1").arg(cuts[size_t(i) + 1]) : QString();
            const double own =
                R128(m_source, QStringLiteral("atrim=start_sample=%1%2").arg(cuts[size_t(i)]).arg(end));
            QVERIFY2(
                std::abs(gain - (-18.0 - own)) < 0.15,
                qPrintable(QStringLiteral("track %1: %2 dB against %3 LUFS").arg(i + 1).arg(gain).arg(own)));
            QVERIFY(tags.value(QLatin1String("TRACK_PEAK")).toString().toDouble() > 0);
            trackGains << gain;
            // One album gain and peak, the same in every track.
            if (i == 0)
                albumGain = tags.value(QLatin1String("ALBUM_GAIN")).toString();
            QCOMPARE(tags.value(QLatin1String("ALBUM_GAIN")).toString(), albumGain);
            QVERIFY(tags.value(QLatin1String("ALBUM_PEAK")).toString().toDouble() >=
                    tags.value(QLatin1String("TRACK_PEAK")).toString().toDouble());
        }
        QVERIFY2(std::abs(GainValue(albumGain) - (-18.0 - album)) < 0.3,
                 qPrintable(QStringLiteral("album %1 against %2 LUFS").arg(albumGain).arg(album)));
        // The parts differ by 6 to 12 dB: an album gain that were one
        // track's would show here.
        for (const double gain : std::as_const(trackGains))
            QVERIFY(std::abs(gain - GainValue(albumGain)) > 1.0);
    }

    // Levelled as an album: one gain for every track, so the tracks keep
    // the loudness they have against each other.
    void levelledAsAnAlbum()
    {
        const std::vector<int64_t> cuts = ChapterCuts(ReadMediaChapters(m_source), kRate);
        QStringList tagged, levelled;
        const TTerminateInfo tag = Split(QStringLiteral("tagged"), cuts, tagged);
        const TTerminateInfo level = Split(QStringLiteral("levelled"), cuts, levelled, TLoudnessMode::Level);
        QVERIFY2(tag.Finished && level.Finished, qPrintable(tag.ExceptionMsg + level.ExceptionMsg));
        QCOMPARE(level.TrackLoudness.size(), tag.TrackLoudness.size());
        const double shift = level.AlbumLoudness.Integrated - tag.AlbumLoudness.Integrated;
        QVERIFY2(shift > 1.0, qPrintable(QString::number(shift)));
        for (size_t i = 0; i < tag.TrackLoudness.size(); ++i) {
            const double trackShift = level.TrackLoudness[i].Integrated - tag.TrackLoudness[i].Integrated;
            QVERIFY2(std::abs(trackShift - shift) < 0.1,
                     qPrintable(QStringLiteral("track %1 moved %2 dB, the album %3 dB")
                                    .arg(i + 1)
                                    .arg(trackShift)
                                    .arg(shift)));
        }
    }

    // Chapters beyond the sound, or out of order, fail the whole split
    // with a reason, and leave no track and no temporary behind.
    void badCutsFailCleanly_data()
    {
        QTest::addColumn<QList<qint64>>("cuts");
        QTest::addColumn<QString>("reason");
        QTest::newRow("past the end")
            << QList<qint64>{0, 44100, 20 * 44100} << QStringLiteral("past the end");
        QTest::newRow("a cut before the one before")
            << QList<qint64>{0, 44100, 0} << QStringLiteral("not in order");
        QTest::newRow("not from the start") << QList<qint64>{100, 44100} << QStringLiteral("not in order");
    }
    void badCutsFailCleanly()
    {
        QFETCH(QList<qint64>, cuts);
        QFETCH(QString, reason);
        const QStringList before = OtherFiles(m_dir, {});
        QStringList files;
        const TTerminateInfo info =
            Split(QStringLiteral("bad"), std::vector<int64_t>(cuts.begin(), cuts.end()), files);
        QVERIFY(!info.Finished);
        QVERIFY2(info.ExceptionMsg.contains(reason), qPrintable(info.ExceptionMsg));
        QCOMPARE(OtherFiles(m_dir, {}), before);
    }
};

QTEST_GUILESS_MAIN(TestChapterSplit)
#include "tst_chaptersplit.moc"
