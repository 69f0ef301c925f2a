// Even loudness: what the converter measures while it converts, written as
// ReplayGain tags, against the ffmpeg tool's EBU R128 filter on the same
// source; levelled songs measured again after encoding. The tags are read
// back by mutagen, a reader of its own.
#include "AudioTranscoder.h"
#include "HermeticEnv.h"
#include "Loudness.h"
#include "MediaFixtures.h"
#include "SongTags.h"
#include "StartConversion.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace MediaFixtures;

namespace {

// What the ffmpeg tool's ebur128 filter says of a file: integrated loudness
// in LUFS (its per-frame value, three decimals) and true peak in dBTP. The
// file is measured as the stereo the program makes of it: a mono source
// becomes two channels of -3 dB each, of the same loudness and a lower peak.
struct TR128
{
    bool Ok = false;
    double Integrated = 0;
    double TruePeakDb = 0;
    QString Error;
};

TR128 MeasureWithFfmpeg(const QString& path)
{
    TR128 result;
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-nostats"),
                   QStringLiteral("-i"), path, QStringLiteral("-af"),
                   QStringLiteral("aformat=channel_layouts=stereo,ebur128=peak=true:metadata=1,"
                                  "ametadata=print:key=lavfi.r128.I:file=-"),
                   QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    if (!process.waitForFinished(300000) || process.exitCode() != 0) {
        result.Error = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    const QRegularExpression integrated(QStringLiteral("lavfi\\.r128\\.I=(-?[0-9.]+)"));
    auto matches = integrated.globalMatch(out);
    bool found = false;
    while (matches.hasNext()) {
        result.Integrated = matches.next().captured(1).toDouble();
        found = true;
    }
    // The summary's true peak, the largest of all channels.
    const QRegularExpression peak(QStringLiteral("True peak:\\s*\\n\\s*Peak:\\s*(-?[0-9.]+|-inf) dBFS"));
    const QRegularExpressionMatch peakMatch = peak.match(err);
    if (!found || !peakMatch.hasMatch()) {
        result.Error = QStringLiteral("no measurement in: ") + err.right(600);
        return result;
    }
    result.TruePeakDb = peakMatch.captured(1).toDouble();
    result.Ok = true;
    return result;
}

// The ReplayGain frames as mutagen reads them ("" when absent).
struct TGainTags
{
    bool Ok = false;
    QString Gain;
    QString Peak;
    QString Error;
};

TGainTags ReadWithMutagen(const QString& path)
{
    const QString script =
        QStringLiteral("import sys\n"
                       "from mutagen.id3 import ID3\n"
                       "tags = ID3(sys.argv[1])\n"
                       "for key in ('TXXX:REPLAYGAIN_TRACK_GAIN', 'TXXX:REPLAYGAIN_TRACK_PEAK'):\n"
                       "    frame = tags.get(key)\n"
                       "    print(frame.text[0] if frame else '')\n");
    TGainTags result;
    QProcess process;
    // Debian's own interpreter, whose packages hold mutagen.
    process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        result.Error = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    if (lines.size() < 2) {
        result.Error = QStringLiteral("mutagen printed too little");
        return result;
    }
    result.Gain = lines.at(0);
    result.Peak = lines.at(1);
    result.Ok = true;
    return result;
}

// "-6.52 dB" as a number; NaN when it is not of that form.
double GainValue(const QString& text)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^(-?[0-9]+\\.[0-9]{2}) dB$")).match(text);
    return match.hasMatch() ? match.captured(1).toDouble() : std::nan("");
}

double ToDb(double linear)
{
    return 20.0 * std::log10(linear);
}

// A mono 32-bit float WAV file of these samples at 44.1 kHz, written by hand:
// the ffmpeg tool will not make one of NaN and infinities.
QByteArray FloatWav(const std::vector<float>& samples)
{
    QByteArray wav;
    auto le32 = [&wav](quint32 v) {
        for (int shift = 0; shift < 32; shift += 8)
            wav.append(char(v >> shift));
    };
    auto le16 = [&wav](quint16 v) {
        wav.append(char(v));
        wav.append(char(v >> 8));
    };
    const quint32 rate = 44100;
    const quint32 bytes = quint32(samples.size() * sizeof(float));
    wav.append("RIFF");
    le32(36 + bytes);
    wav.append("WAVEfmt ");
    le32(16);
    le16(3); // IEEE float
    le16(1);
    le32(rate);
    le32(rate * 4);
    le16(4);
    le16(32);
    wav.append("data");
    le32(bytes);
    wav.append(reinterpret_cast<const char*>(samples.data()), qsizetype(bytes));
    return wav;
}

// The largest sample magnitude of a file decoded by the ffmpeg tool; NaN
// when it cannot be decoded or holds a sample that is no number.
double LargestSample(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-i"), path,
                   QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-")});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return std::nan("");
    const QByteArray raw = process.readAllStandardOutput();
    double largest = 0;
    for (qsizetype i = 0; i + 4 <= raw.size(); i += 4) {
        float sample = 0;
        std::memcpy(&sample, raw.constData() + i, sizeof sample);
        if (!std::isfinite(sample))
            return std::nan("");
        largest = std::max(largest, double(std::abs(sample)));
    }
    return largest;
}

// Samples of one type laid out as planes (channel after channel) or
// interleaved, levelled, and read back as doubles in the same order.
template <typename T>
QList<double> ScaledAs(const QList<double>& samples, const Loudness::TSampleLayout& layout, int offset,
                       int count, double factor)
{
    std::vector<T> buffer;
    for (const double sample : samples)
        buffer.push_back(T(sample));
    const int perChannel = int(buffer.size()) / layout.Channels;
    std::vector<uint8_t*> planes;
    const int planeCount = layout.Planar ? layout.Channels : 1;
    for (int c = 0; c < planeCount; ++c)
        planes.push_back(reinterpret_cast<uint8_t*>(buffer.data() + ptrdiff_t(c) * perChannel));
    Loudness::ScaleSamples(planes.data(), offset, count, layout, factor);
    QList<double> result;
    for (const T sample : buffer)
        result.append(double(sample));
    return result;
}

} // namespace

class TestLoudness : public QObject
{
    Q_OBJECT

    std::unique_ptr<HermeticEnv> m_env;
    QString m_dir;

    // Converts source into an MP3 in the given mode and tags it afterwards
    // as the program does; the MP3's path.
    QString Convert(const QString& source, const QString& name, TLoudnessMode mode, int segments,
                    TLoudness& loudness)
    {
        const QString out = m_dir + QLatin1Char('/') + name + QLatin1String(".mp3");
        const std::atomic<bool> cancel{false};
        TInputOptions input;
        input.FileName = source;
        const TTerminateInfo info = ConvertAudio(
            input, MakeOutputOptions(out, QStringLiteral("mp3"), 0, 192, segments, mode), cancel);
        if (!info.Finished) {
            qWarning("conversion failed: %s", qPrintable(info.ExceptionMsg));
            return QString();
        }
        loudness = info.Loudness;
        if (!WriteSongTags(out, name, QStringLiteral("Artist"), QStringLiteral("Album")))
            return QString();
        return out;
    }

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<HermeticEnv>();
        m_dir = m_env->Root() + QLatin1String("/loudness");
        QVERIFY(QDir().mkpath(m_dir));
    }

    void sources_data()
    {
        QTest::addColumn<QStringList>("make");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("segments");

        const QString lavfi = QStringLiteral("lavfi");
        // Mono syllables of voice-band noise with pauses the gate must leave
        // out; levelled, its peaks hold it below the target.
        QTest::newRow("quiet speech")
            << QStringList{"-f",
                           lavfi,
                           "-i",
                           "anoisesrc=color=pink:amplitude=0.3:sample_rate=44100:duration=20:seed=3",
                           "-af",
                           "bandpass=f=700:width_type=o:w=2,"
                           "volume='if(gt(sin(2*PI*0.6*t),-0.3),0.55+0.45*sin(2*PI*4*t),0)':eval=frame",
                           "-c:a",
                           "pcm_s16le"}
            << "wav" << 1;
        QTest::newRow("loud pop-like noise")
            << QStringList{"-f",
                           lavfi,
                           "-i",
                           "anoisesrc=color=pink:amplitude=0.5:sample_rate=44100:duration=20:seed=7",
                           "-f",
                           lavfi,
                           "-i",
                           "aevalsrc=0.6*sin(2*PI*55*t)*exp(-8*mod(t\\,0.5)):s=44100:d=20",
                           "-filter_complex",
                           "[0][1]amix=inputs=2:normalize=0,aformat=channel_layouts=stereo",
                           "-c:a",
                           "aac",
                           "-b:a",
                           "192k",
                           "-f",
                           "mp4"}
            << "m4a" << 1;
        QTest::newRow("sine at -20 dBFS")
            << QStringList{"-f",   lavfi,
                           "-i",   "aevalsrc=0.1*sin(2*PI*997*t)|0.1*sin(2*PI*997*t):s=44100:d=15",
                           "-c:a", "pcm_s16le"}
            << "wav" << 1;
        QTest::newRow("48 kHz source")
            << QStringList{"-f",
                           lavfi,
                           "-i",
                           "aevalsrc=0.2*sin(2*PI*330*t)+0.1*sin(2*PI*495*t)*(1+sin(2*PI*0.5*t))"
                           "|0.15*sin(2*PI*440*t)+0.1*sin(2*PI*660*t):s=48000:d=20",
                           "-c:a",
                           "aac",
                           "-b:a",
                           "160k",
                           "-f",
                           "mp4"}
            << "m4a" << 1;
        // Louder for its first 100 seconds, 6 dB quieter after (not so quiet
        // that the gate leaves it out): segments measured apart, or one
        // segment taken for the song, would be a dB or more off.
        QTest::newRow("long song converted in segments")
            << QStringList{"-f",
                           lavfi,
                           "-i",
                           "aevalsrc=(0.15+0.15*lt(t\\,100))*sin(2*PI*220*t)*(0.7+0.3*sin(2*PI*3*t))"
                           "|(0.15+0.15*lt(t\\,100))*sin(2*PI*277*t):s=44100:d=150",
                           "-c:a",
                           "aac",
                           "-b:a",
                           "128k",
                           "-f",
                           "mp4"}
            << "m4a" << 4;
    }

    // Tag only: the gain and peak written are the source's, as the ffmpeg
    // tool measures them.
    void sources()
    {
        QFETCH(QStringList, make);
        QFETCH(QString, extension);
        QFETCH(int, segments);
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), '_');
        const QString source = m_dir + QLatin1Char('/') + name + QLatin1Char('.') + extension;
        QString error;
        QVERIFY2(Make(source, make, &error), qPrintable(error));
        const TR128 reference = MeasureWithFfmpeg(source);
        QVERIFY2(reference.Ok, qPrintable(reference.Error));

        TLoudness loudness;
        const QString mp3 =
            Convert(source, name + QLatin1String("-tag"), TLoudnessMode::Tag, segments, loudness);
        QVERIFY(!mp3.isEmpty());
        const TGainTags tags = ReadWithMutagen(mp3);
        QVERIFY2(tags.Ok, qPrintable(tags.Error));
        const double gain = GainValue(tags.Gain);
        QVERIFY2(!std::isnan(gain), qPrintable(tags.Gain));
        const double expectedGain = Loudness::KReplayGainReference - reference.Integrated;
        QVERIFY2(std::abs(gain - expectedGain) <= 0.1,
                 qPrintable(QStringLiteral("gain %1, ffmpeg %2").arg(gain).arg(expectedGain)));
        bool isNumber = false;
        const double peak = tags.Peak.toDouble(&isNumber);
        QVERIFY2(isNumber && peak > 0, qPrintable(tags.Peak));
        QVERIFY2(
            std::abs(ToDb(peak) - reference.TruePeakDb) <= 0.1,
            qPrintable(QStringLiteral("peak %1 dB, ffmpeg %2").arg(ToDb(peak)).arg(reference.TruePeakDb)));
    }

    void levelled_data() { sources_data(); }

    // Level the audio: the MP3 itself measures -14 LUFS unless its true peak
    // would pass -1 dBTP, and its tag tells the MP3's own loudness.
    void levelled()
    {
        QFETCH(QStringList, make);
        QFETCH(QString, extension);
        QFETCH(int, segments);
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), '_');
        const QString source = m_dir + QLatin1Char('/') + name + QLatin1String("-level.") + extension;
        QString error;
        QVERIFY2(Make(source, make, &error), qPrintable(error));
        const TR128 before = MeasureWithFfmpeg(source);
        QVERIFY2(before.Ok, qPrintable(before.Error));

        TLoudness loudness;
        const QString mp3 =
            Convert(source, name + QLatin1String("-level"), TLoudnessMode::Level, segments, loudness);
        QVERIFY(!mp3.isEmpty());
        const TR128 after = MeasureWithFfmpeg(mp3);
        QVERIFY2(after.Ok, qPrintable(after.Error));

        // Where the peak allows it, the target; else as loud as the ceiling
        // lets it be.
        const double peakRoom = Loudness::KLevelCeiling - Loudness::KEncoderHeadroom - before.TruePeakDb;
        const double expected = std::min(Loudness::KLevelTarget, before.Integrated + peakRoom);
        QVERIFY2(std::abs(after.Integrated - expected) <= 0.5,
                 qPrintable(
                     QStringLiteral("levelled to %1 LUFS, expected %2").arg(after.Integrated).arg(expected)));
        QVERIFY2(after.TruePeakDb <= Loudness::KLevelCeiling,
                 qPrintable(QStringLiteral("true peak %1 dBTP").arg(after.TruePeakDb)));

        // The tag tells the levelled samples' loudness, which the encoder
        // may shift a little (the MP3 measured above).
        const TGainTags tags = ReadWithMutagen(mp3);
        QVERIFY2(tags.Ok, qPrintable(tags.Error));
        const double gain = GainValue(tags.Gain);
        QVERIFY2(std::abs(gain - (Loudness::KReplayGainReference - expected)) <= 0.1,
                 qPrintable(QStringLiteral("gain %1 for %2 LUFS").arg(tags.Gain).arg(expected)));
    }

    // Nothing is written when nothing was measured: the option off, or a
    // song of silence, which has no loudness to tell.
    void nothingToTell_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("mode");
        QTest::newRow("loudness off")
            << "aevalsrc=0.1*sin(2*PI*997*t):s=44100:d=3" << int(TLoudnessMode::Off);
        QTest::newRow("silence, tag only") << "anullsrc=r=44100:cl=stereo:d=3" << int(TLoudnessMode::Tag);
        QTest::newRow("silence, levelled") << "anullsrc=r=44100:cl=stereo:d=3" << int(TLoudnessMode::Level);
    }

    void nothingToTell()
    {
        QFETCH(QString, source);
        QFETCH(int, mode);
        const QString name = QString::fromLatin1(QTest::currentDataTag())
                                 .remove(QLatin1Char(','))
                                 .replace(QLatin1Char(' '), '_');
        const QString file = m_dir + QLatin1Char('/') + name + QLatin1String(".wav");
        QString error;
        QVERIFY2(Make(file, {"-f", "lavfi", "-i", source, "-t", "3"}, &error), qPrintable(error));
        TLoudness loudness;
        const QString mp3 = Convert(file, name, TLoudnessMode(mode), 1, loudness);
        QVERIFY(!mp3.isEmpty());
        QCOMPARE(loudness.Measured, false);
        const TGainTags tags = ReadWithMutagen(mp3);
        QVERIFY2(tags.Ok, qPrintable(tags.Error));
        QCOMPARE(tags.Gain, QString());
        QCOMPARE(tags.Peak, QString());
        // The song itself is converted all the same.
        QVERIFY(Probe(mp3).Duration > 2.5);
    }

    // Samples that are no numbers are silence: never full-scale sound, nor
    // a peak above the tone's own in the tags.
    void nonFiniteSamples_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("ceiling"); // the largest sample the MP3 may hold
        const double levelCeiling = std::pow(10.0, Loudness::KLevelCeiling / 20);
        QTest::newRow("all NaN, tag only") << "nan" << int(TLoudnessMode::Tag) << 0.001;
        QTest::newRow("all NaN, levelled") << "nan" << int(TLoudnessMode::Level) << 0.001;
        // The mono tone of 0.25 is two channels of 0.18 each.
        QTest::newRow("a tone with NaN and infinities, tag only")
            << "tone" << int(TLoudnessMode::Tag) << 0.25;
        QTest::newRow("a tone with NaN and infinities, levelled")
            << "tone" << int(TLoudnessMode::Level) << levelCeiling;
    }

    void nonFiniteSamples()
    {
        QFETCH(QString, kind);
        QFETCH(int, mode);
        QFETCH(double, ceiling);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        std::vector<float> samples(44100 * 3, nan);
        if (kind == QLatin1String("tone")) {
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = i % 97 == 0   ? nan
                             : i % 89 == 0 ? inf
                             : i % 83 == 0 ? -inf
                                           : float(0.25 * std::sin(2 * M_PI * 440 * double(i) / 44100));
        }
        const QString name = QStringLiteral("nonfinite-%1-%2").arg(kind).arg(mode);
        const QString file = m_dir + QLatin1Char('/') + name + QLatin1String(".wav");
        HermeticEnv::WriteFile(file, FloatWav(samples));
        TLoudness loudness;
        const QString mp3 = Convert(file, name, TLoudnessMode(mode), 1, loudness);
        QVERIFY(!mp3.isEmpty());
        const double largest = LargestSample(mp3);
        const TGainTags tags = ReadWithMutagen(mp3);
        QVERIFY2(tags.Ok, qPrintable(tags.Error));
        QVERIFY2(largest < ceiling, qPrintable(QString::number(largest)));
        if (kind == QLatin1String("nan"))
            return;
        QVERIFY2(largest > 0.05, qPrintable(QString::number(largest)));
        bool isNumber = false;
        const double peak = tags.Peak.toDouble(&isNumber);
        QVERIFY2(isNumber && peak < ceiling, qPrintable(tags.Peak));
    }

    // Tones whose peaks fall halfway between their samples, which the
    // samples miss by 3 dB: the written peak is the tone's own. (The ffmpeg
    // tool's filter reads these 0.6 dB high, so the tone is the reference.)
    // A mono source is converted to two channels of -3 dB each.
    void peakBetweenSamples_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<double>("expectedPeak");
        QTest::newRow("stereo, fs/4 at 45 degrees")
            << "aevalsrc=0.5*sin(2*PI*11025*t+PI/4)|0.5*sin(2*PI*11025*t+PI/4):s=44100:d=5" << 0.5;
        QTest::newRow("mono, fs/4 at 45 degrees")
            << "aevalsrc=0.8*sin(2*PI*11025*t+PI/4):s=44100:d=5" << 0.8 * M_SQRT1_2;
    }

    void peakBetweenSamples()
    {
        QFETCH(QString, source);
        QFETCH(double, expectedPeak);
        const QString name = QString::fromLatin1(QTest::currentDataTag())
                                 .remove(QLatin1Char(','))
                                 .replace(QLatin1Char(' '), '_')
                                 .replace(QLatin1Char('/'), '_');
        const QString file = m_dir + QLatin1Char('/') + name + QLatin1String(".wav");
        QString error;
        QVERIFY2(Make(file, {"-f", "lavfi", "-i", source, "-c:a", "pcm_f32le"}, &error), qPrintable(error));
        TLoudness loudness;
        const QString mp3 = Convert(file, name, TLoudnessMode::Tag, 1, loudness);
        QVERIFY(!mp3.isEmpty());
        const TGainTags tags = ReadWithMutagen(mp3);
        QVERIFY2(tags.Ok, qPrintable(tags.Error));
        bool isNumber = false;
        const double peak = tags.Peak.toDouble(&isNumber);
        QVERIFY2(isNumber && std::abs(ToDb(peak / expectedPeak)) <= 0.1,
                 qPrintable(QStringLiteral("peak %1, expected %2").arg(tags.Peak).arg(expectedPeak)));
        // The loudness is still the ffmpeg tool's.
        const TR128 reference = MeasureWithFfmpeg(file);
        QVERIFY2(reference.Ok, qPrintable(reference.Error));
        const double gain = GainValue(tags.Gain);
        QVERIFY2(
            std::abs(gain - (Loudness::KReplayGainReference - reference.Integrated)) <= 0.1,
            qPrintable(QStringLiteral("gain %1, ffmpeg %2 LUFS").arg(tags.Gain).arg(reference.Integrated)));
    }

    // Songs shorter than one 400 ms block have no loudness to tell: they are
    // converted whole, untagged and unlevelled; one just long enough is
    // measured as the ffmpeg tool measures it.
    void shortSongs_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("mode");
        QTest::newRow("0.3 s, tag only") << 0.3 << int(TLoudnessMode::Tag);
        QTest::newRow("0.3 s, levelled") << 0.3 << int(TLoudnessMode::Level);
        QTest::newRow("0.5 s, tag only") << 0.5 << int(TLoudnessMode::Tag);
    }

    void shortSongs()
    {
        QFETCH(double, seconds);
        QFETCH(int, mode);
        const QString name = QString::fromLatin1(QTest::currentDataTag())
                                 .remove(QLatin1Char(','))
                                 .replace(QLatin1Char(' '), '_');
        const QString file = m_dir + QLatin1Char('/') + name + QLatin1String(".wav");
        QString error;
        QVERIFY2(Make(file,
                      {"-f", "lavfi", "-i",
                       QStringLiteral("aevalsrc=0.3*sin(2*PI*1000*t)|0.3*sin(2*PI*1000*t):s=44100:d=%1")
                           .arg(seconds),
                       "-c:a", "pcm_s16le"},
                      &error),
                 qPrintable(error));
        TLoudness loudness;
        const QString mp3 = Convert(file, name, TLoudnessMode(mode), 1, loudness);
        QVERIFY(!mp3.isEmpty());
        QVERIFY(Probe(mp3).Duration > seconds - 0.05);
        const TGainTags tags = ReadWithMutagen(mp3);
        QVERIFY2(tags.Ok, qPrintable(tags.Error));
        if (seconds < 0.4) {
            QCOMPARE(loudness.Measured, false);
            QCOMPARE(tags.Gain, QString());
            QCOMPARE(tags.Peak, QString());
            return;
        }
        const TR128 reference = MeasureWithFfmpeg(file);
        QVERIFY2(reference.Ok, qPrintable(reference.Error));
        const double gain = GainValue(tags.Gain);
        QVERIFY2(
            std::abs(gain - (Loudness::KReplayGainReference - reference.Integrated)) <= 0.1,
            qPrintable(QStringLiteral("gain %1, ffmpeg %2 LUFS").arg(tags.Gain).arg(reference.Integrated)));
    }
    // Levelling scales only the stretch it is given, in every channel of
    // either layout; integer samples stop at their type's limits rather
    // than wrap round.
    void scaledSamples_data()
    {
        using Loudness::TSampleType;
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("planar");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QList<double>>("samples");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QList<double>>("expected");
        QTest::newRow("16-bit halved, rounded")
            << int(TSampleType::Int16) << false << 1 << QList<double>{1000, -1001, 3} << 0 << 3 << 0.5
            << QList<double>{500, -501, 2};
        QTest::newRow("16-bit held at its limits")
            << int(TSampleType::Int16) << false << 1 << QList<double>{20000, -20000, 100} << 0 << 3 << 2.0
            << QList<double>{32767, -32768, 200};
        QTest::newRow("32-bit held at its limits")
            << int(TSampleType::Int32) << false << 1 << QList<double>{2000000000, -2000000000} << 0 << 2
            << 1.5 << QList<double>{2147483647, -2147483648.0};
        QTest::newRow("float not held") << int(TSampleType::Float) << false << 1 << QList<double>{0.75, -0.5}
                                        << 0 << 2 << 2.0 << QList<double>{1.5, -1.0};
        QTest::newRow("double") << int(TSampleType::Double) << false << 1 << QList<double>{0.25, -0.125} << 0
                                << 2 << 0.5 << QList<double>{0.125, -0.0625};
        // Two channels of three samples each: only samples 1 and 2 of each.
        QTest::newRow("interleaved stretch")
            << int(TSampleType::Int16) << false << 2 << QList<double>{10, 20, 30, 40, 50, 60} << 1 << 2 << 2.0
            << QList<double>{10, 20, 60, 80, 100, 120};
        QTest::newRow("planar stretch")
            << int(TSampleType::Float) << true << 2 << QList<double>{1, 2, 3, 4, 5, 6} << 1 << 1 << 3.0
            << QList<double>{1, 6, 3, 4, 15, 6};
        QTest::newRow("no samples") << int(TSampleType::Int16) << false << 1 << QList<double>{7, 8} << 0 << 0
                                    << 4.0 << QList<double>{7, 8};
    }

    void scaledSamples()
    {
        QFETCH(int, type);
        QFETCH(bool, planar);
        QFETCH(int, channels);
        QFETCH(QList<double>, samples);
        QFETCH(int, offset);
        QFETCH(int, count);
        QFETCH(double, factor);
        QFETCH(QList<double>, expected);
        const Loudness::TSampleLayout layout{Loudness::TSampleType(type), planar, channels};
        QList<double> scaled;
        switch (layout.Type) {
        case Loudness::TSampleType::Int16:
            scaled = ScaledAs<int16_t>(samples, layout, offset, count, factor);
            break;
        case Loudness::TSampleType::Int32:
            scaled = ScaledAs<int32_t>(samples, layout, offset, count, factor);
            break;
        case Loudness::TSampleType::Float:
            scaled = ScaledAs<float>(samples, layout, offset, count, factor);
            break;
        case Loudness::TSampleType::Double:
            scaled = ScaledAs<double>(samples, layout, offset, count, factor);
            break;
        }
        QCOMPARE(scaled, expected);
    }
};

QTEST_GUILESS_MAIN(TestLoudness)
#include "tst_loudness.moc"
