// A long song encoded by several encoders at once, each a segment, joined
// into one MP3: decoded with the FFmpeg libraries it must hold the same
// number of samples as a one-encoder conversion, and around each seam differ
// from it no more than elsewhere in the song, without a click.
#include "AudioTranscoder.h"
#include "FFEncoder.h"
#include "HermeticEnv.h"
#include "KTDebugLog.h"
#include "MediaFixtures.h"
#include "StartConversion.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace MediaFixtures;

namespace {

constexpr int KRate = 44100;
constexpr int KFrame = 1152;
constexpr int KWindow = 4 * KFrame;

// The program's own settings for a song: stereo, 44,100 Hz, 192 kbit/s.
TOutputOptions Mp3Options(const QString& outFile, int segments, int seconds)
{
    return MakeOutputOptions(outFile, QStringLiteral("mp3"), seconds, 192, segments);
}

// The left channel of a decoded MP3, encoder delay and padding removed as
// the file's own header tells.
bool DecodeLeft(const QString& path, std::vector<float>& samples)
{
    samples.clear();
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return false;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> inGuard(
        in, [](AVFormatContext* c) { avformat_close_input(&c); });
    if (avformat_find_stream_info(in, nullptr) < 0)
        return false;
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return false;
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> dec(
        avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
    if (!dec || avcodec_parameters_to_context(dec.get(), in->streams[stream]->codecpar) < 0)
        return false;
    dec->pkt_timebase = in->streams[stream]->time_base;
    if (avcodec_open2(dec.get(), codec, nullptr) < 0)
        return false;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool ok = true;
    auto drain = [&] {
        while (avcodec_receive_frame(dec.get(), frame) == 0) {
            if (frame->format != AV_SAMPLE_FMT_FLTP)
                ok = false;
            else
                samples.insert(samples.end(), reinterpret_cast<const float*>(frame->extended_data[0]),
                               reinterpret_cast<const float*>(frame->extended_data[0]) + frame->nb_samples);
            av_frame_unref(frame);
        }
    };
    while (ok && av_read_frame(in, packet) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(dec.get(), packet) >= 0)
            drain();
        av_packet_unref(packet);
    }
    avcodec_send_packet(dec.get(), nullptr);
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    return ok;
}

// A field of this process's status in KiB ("VmRSS:", "VmHWM:"); -1 when absent.
qint64 StatusKiB(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Starts the peak of resident memory afresh from what is resident now.
bool ResetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

struct TWindow
{
    int64_t Start = 0; // in samples
    double Sdr = 0;    // signal to difference, dB
    double Peak = 0;   // largest sample of the difference
};

// Windows where the two decodings differ at all; identical ones say nothing
// of how a second encoder's result compares.
std::vector<TWindow> DifferingWindows(const std::vector<float>& one, const std::vector<float>& joined)
{
    std::vector<TWindow> windows;
    for (size_t start = 0; start + KWindow <= std::min(one.size(), joined.size()); start += KWindow) {
        double signal = 0, difference = 0, peak = 0;
        for (size_t i = start; i < start + KWindow; ++i) {
            const double d = double(joined[i]) - double(one[i]);
            signal += double(one[i]) * one[i];
            difference += d * d;
            peak = std::max(peak, std::abs(d));
        }
        if (difference > 0)
            windows.push_back({int64_t(start), 10 * std::log10(signal / difference), peak});
    }
    return windows;
}

// The lag (in samples, within maxLag either way) at which joined best
// matches one over [start, start + length): 0 when the segment after a seam
// took up the song at its exact sample.
int BestLag(const std::vector<float>& one, const std::vector<float>& joined, size_t start, size_t length,
            int maxLag)
{
    int best = 0;
    double bestSum = -1e300;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double sum = 0;
        for (size_t i = start; i < start + length; ++i)
            sum += double(one[i]) * joined[size_t(int64_t(i) + lag)];
        if (sum > bestSum) {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

} // namespace

class TestSegmentedConversion : public QObject
{
    Q_OBJECT

private:
    TTerminateInfo Convert(const QString& inFile, const TOutputOptions& output)
    {
        QFile::remove(output.FileName);
        std::atomic<bool> cancel{false};
        return ConvertAudio(TInputOptions{inFile, QString()}, output, cancel);
    }

    std::unique_ptr<HermeticEnv> m_env;
    QString m_dir;
    QString m_song;
    QStringList m_sources; // file names in m_dir

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<HermeticEnv>();
        m_dir = m_env->Root() + QLatin1String("/media");
        QVERIFY(QDir().mkpath(m_dir));
        QVERIFY(TFFEncoder::LoadAVLib(QString()));
        // Music-like: a tone over pink noise keeps the encoder's bit
        // reservoir busy, as real songs do. The site's two kinds of media (AAC
        // in MP4, Opus in WebM), AAC at the other common rate, and an MP3:
        // later segments enter the first two by seeking, the others are
        // decoded from their start; the result must not tell.
        const struct
        {
            const char* Name;
            int Rate;
            QStringList Codec;
        } sources[] = {
            {"song.m4a",
             44100,
             {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k")}},
            {"song48.m4a",
             48000,
             {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k")}},
            {"song.webm",
             48000,
             {QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-b:a"),
              QStringLiteral("96k")}},
            // WebM's clock counts milliseconds, which Opus frames of 2.5 ms
            // do not fill: their timestamps round.
            {"short-frames.webm",
             48000,
             {QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-b:a"),
              QStringLiteral("96k"), QStringLiteral("-frame_duration"), QStringLiteral("2.5")}},
            {"song.mp3",
             44100,
             {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
              QStringLiteral("128k")}},
        };
        for (const auto& source : sources) {
            const QString rate = QString::number(source.Rate);
            QStringList args{
                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=frequency=440:sample_rate=%1:duration=190").arg(rate),
                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                // A fixed seed: the same noise every run, so the seam figures do not move from run to run.
                QStringLiteral("anoisesrc=color=pink:sample_rate=%1:amplitude=0.2:duration=190:seed=7")
                    .arg(rate),
                QStringLiteral("-filter_complex"),
                QStringLiteral("[0][1]amix=inputs=2,aformat=channel_layouts=stereo")};
            args << source.Codec;
            const QString song = m_dir + QLatin1Char('/') + QLatin1String(source.Name);
            QString error;
            QVERIFY2(Make(song, args, &error), qPrintable(error));
            m_sources << QLatin1String(source.Name);
        }
        m_song = m_dir + QLatin1String("/song.m4a");
    }

    // Two and three segments; the time limit holds as in a one-encoder run.
    void joinedLikeOneEncoder_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("segments");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("seconds");
        // Whether the later segments enter the input by seeking rather than
        // decoding it from its start.
        QTest::addColumn<bool>("seeks");
        QTest::newRow("two segments") << "song.m4a" << 2 << 0 << 190 << true;
        QTest::newRow("three segments, within a time limit") << "song.m4a" << 3 << 185 << 185 << true;
        QTest::newRow("AAC at 48 kHz, resampled") << "song48.m4a" << 2 << 0 << 190 << true;
        QTest::newRow("Opus in WebM") << "song.webm" << 3 << 0 << 190 << true;
        QTest::newRow("Opus in WebM, six segments") << "song.webm" << 6 << 0 << 190 << true;
        QTest::newRow("Opus in WebM, a clock that rounds") << "short-frames.webm" << 2 << 0 << 190 << false;
        QTest::newRow("MP3") << "song.mp3" << 2 << 0 << 190 << false;
    }
    void joinedLikeOneEncoder()
    {
        QFETCH(QString, source);
        QFETCH(int, segments);
        QFETCH(int, limit);
        QFETCH(int, seconds);
        QFETCH(bool, seeks);
        const QString song = m_dir + QLatin1Char('/') + source;
        const QString one = m_dir + QLatin1String("/one.mp3");
        const QString joined = m_dir + QLatin1String("/joined.mp3");
        TTerminateInfo info = Convert(song, Mp3Options(one, 1, limit));
        QVERIFY2(info.Finished, qPrintable(info.ExceptionMsg));
        // The converter notes each segment it cannot enter by seeking.
        const QString log = m_env->Root() + QLatin1String("/debug.log");
        QFile::remove(log);
        KTDebugLog::SetFileName(log);
        KTDebugLog::SetActive(true);
        info = Convert(song, Mp3Options(joined, segments, limit));
        KTDebugLog::SetActive(false);
        QVERIFY2(info.Finished, qPrintable(info.ExceptionMsg));
        QFile logFile(log);
        const QByteArray logged = logFile.open(QIODevice::ReadOnly) ? logFile.readAll() : QByteArray();
        QCOMPARE(logged.count("decoded from the start"), seeks ? 0 : segments - 1);
        QVERIFY(OtherFiles(m_dir,
                           m_sources + QStringList{QStringLiteral("one.mp3"), QStringLiteral("joined.mp3")})
                    .isEmpty());

        std::vector<float> a, b;
        QVERIFY(DecodeLeft(one, a));
        QVERIFY(DecodeLeft(joined, b));
        // The one-encoder run itself may differ from the song's length by
        // less than a frame (the input's last frame, the encoder's padding).
        QVERIFY2(std::abs(int64_t(a.size()) - int64_t(seconds) * KRate) < KFrame,
                 qPrintable(QString::number(a.size())));
        QCOMPARE(b.size(), a.size());

        // Each later segment takes over at the first frame after its nominal
        // cut where the streams can be joined; the audio before the first
        // seam is the first encoder's, identical to the one-encoder run's.
        const std::vector<TWindow> windows = DifferingWindows(a, b);
        QVERIFY(!windows.empty());
        const int64_t frames = int64_t(a.size() + 1105) / KFrame;
        std::vector<int64_t> seams;
        for (int s = 1; s < segments; ++s) {
            const int64_t cut = frames * s / segments * KFrame;
            // The seam: the first differing window at or after the cut.
            auto it = std::find_if(windows.begin(), windows.end(),
                                   [&](const TWindow& w) { return w.Start + KWindow > cut - 2 * KFrame; });
            QVERIFY(it != windows.end());
            QVERIFY2(it->Start < cut + 48 * KFrame, "no seam near the cut");
            seams.push_back(it->Start);
        }
        QVERIFY2(windows.front().Start + KWindow > seams.front() - 2 * KFrame,
                 "the first segment differs from a one-encoder run");
        // After each seam the sound is the song's at the very sample: a
        // segment that entered the input a sample early or late would match
        // best a sample off.
        for (const int64_t seam : seams) {
            const size_t from = size_t(seam + 2 * KWindow);
            QVERIFY(from + KRate + 8 <= a.size());
            QCOMPARE(BestLag(a, b, from, KRate, 8), 0);
        }

        // Around a seam: from the window before it to a few frames after,
        // where a damaged reservoir or a misplaced frame would show.
        auto nearSeam = [&](const TWindow& w) {
            return std::any_of(seams.begin(), seams.end(), [&](int64_t seam) {
                return w.Start >= seam - KWindow && w.Start < seam + 6 * KWindow;
            });
        };
        double worstSdrElsewhere = 1e9, worstPeakElsewhere = 0;
        double worstSdrAtSeams = 1e9, worstPeakAtSeams = 0;
        int elsewhere = 0;
        for (const TWindow& w : windows) {
            if (nearSeam(w)) {
                worstSdrAtSeams = std::min(worstSdrAtSeams, w.Sdr);
                worstPeakAtSeams = std::max(worstPeakAtSeams, w.Peak);
            } else {
                worstSdrElsewhere = std::min(worstSdrElsewhere, w.Sdr);
                worstPeakElsewhere = std::max(worstPeakElsewhere, w.Peak);
                ++elsewhere;
            }
        }
        QVERIFY2(elsewhere > 100, "too little of the song re-encoded to compare with");
        const QByteArray figures = QStringLiteral("signal to difference: seams %1 dB, elsewhere %2 dB; "
                                                  "peak difference: seams %3, elsewhere %4")
                                       .arg(worstSdrAtSeams, 0, 'f', 1)
                                       .arg(worstSdrElsewhere, 0, 'f', 1)
                                       .arg(worstPeakAtSeams, 0, 'f', 4)
                                       .arg(worstPeakElsewhere, 0, 'f', 4)
                                       .toUtf8();
        // The seams' worst windows are compared with the rest's worst, both
        // maxima of quantisation noise: they land within a dB and a few per
        // cent of each other either way. A click or a broken frame at a seam
        // costs many dB and multiplies the peak, far beyond this margin.
        constexpr double KSdrMarginDb = 1.5;
        constexpr double KPeakMargin = 1.25;
        QVERIFY2(worstSdrAtSeams >= worstSdrElsewhere - KSdrMarginDb, figures.constData());
        QVERIFY2(worstPeakAtSeams <= worstPeakElsewhere * KPeakMargin, figures.constData());
        // Two encodings of the same sound differ by their quantisation noise,
        // far below the song; a lost or doubled frame would not.
        QVERIFY2(worstSdrElsewhere > 20, figures.constData());
    }

    // Stopping stops every segment's encoder; nothing is left behind.
    void stoppedWhileSegmentsRun()
    {
        const QString target = m_dir + QLatin1String("/stopped.mp3");
        TFFEncoder encoder;
        std::vector<TTerminateInfo> reports;
        encoder.SetOnTerminate(
            [&reports](TFFEncoder*, const TTerminateInfo& info) { reports.push_back(info); });
        QCOMPARE(encoder.AddTask(m_song, TInputOptions{m_song, QString()}), 0);
        QVERIFY(encoder.SetOutputFile(0, target, Mp3Options(target, 2, 0)));
        QVERIFY(encoder.Start(0));
        QTest::qWait(300);
        encoder.Stop();
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), size_t(1), 60000);
        QVERIFY(!reports.front().Finished);
        QVERIFY(!reports.front().Exception);
        encoder.WaitForWorker();
        QVERIFY(!QFile::exists(target));
        QVERIFY(OtherFiles(m_dir,
                           m_sources + QStringList{QStringLiteral("one.mp3"), QStringLiteral("joined.mp3")})
                    .isEmpty());
    }

    // A download cut short, its index intact at the file's start: the later
    // segment's place lies beyond the data; the song must fail as a whole
    // rather than pass with its end missing.
    void songCutShortFails()
    {
        const QString cut = m_dir + QLatin1String("/cut.m4a");
        QString error;
        QVERIFY2(Make(cut,
                      {QStringLiteral("-i"), m_song, QStringLiteral("-c"), QStringLiteral("copy"),
                       QStringLiteral("-movflags"), QStringLiteral("+faststart")},
                      &error),
                 qPrintable(error));
        QFile file(cut);
        QVERIFY(file.resize(file.size() * 4 / 10));
        const QString target = m_dir + QLatin1String("/cut.mp3");
        const TTerminateInfo info = Convert(cut, Mp3Options(target, 2, 0));
        QVERIFY(!info.Finished);
        QVERIFY(info.Exception);
        QVERIFY2(info.ExceptionMsg.contains(QLatin1String("incomplete")), qPrintable(info.ExceptionMsg));
        QVERIFY(!QFile::exists(target));
        QVERIFY(QFile::remove(cut));
        QVERIFY(OtherFiles(m_dir,
                           m_sources + QStringList{QStringLiteral("one.mp3"), QStringLiteral("joined.mp3")})
                    .isEmpty());
    }

    // Half an hour at 320 kbit/s in four segments is some 70 MB of frames:
    // they wait on disk, not in memory, so the conversion's peak stays well
    // below the song's size.
    void longSongTakesFlatMemory()
    {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
        // A checker's shadow memory grows with what the threads touch, not with what they keep.
        QSKIP("resident memory says nothing under a sanitizer");
#endif
        const QString song = m_dir + QLatin1String("/long.m4a");
        const QString target = m_dir + QLatin1String("/long.mp3");
        const auto remove = qScopeGuard([&] {
            QFile::remove(song);
            QFile::remove(target);
        });
        QString error;
        QVERIFY2(
            Make(song,
                 {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440:sample_rate=8000:duration=1800"), QStringLiteral("-c:a"),
                  QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("16k")},
                 &error),
            qPrintable(error));
        QVERIFY(ResetPeakMemory());
        const qint64 before = StatusKiB("VmRSS:");
        const TTerminateInfo info =
            Convert(song, MakeOutputOptions(target, QStringLiteral("mp3"), 0, 320, 4));
        QVERIFY2(info.Finished, qPrintable(info.ExceptionMsg));
        const qint64 peak = StatusKiB("VmHWM:");
        const qint64 encoded = QFileInfo(target).size() / 1024;
        const QByteArray figures = QStringLiteral("resident before %1 KiB, peak %2 KiB, song %3 KiB")
                                       .arg(before)
                                       .arg(peak)
                                       .arg(encoded)
                                       .toUtf8();
        QVERIFY2(before > 0 && peak >= before && encoded > 60 * 1024, figures.constData());
        // Four pipelines' own buffers take some 35 MB here, the same for any
        // length; the frames held in memory would add the whole song.
        QVERIFY2(peak - before < encoded * 3 / 4, figures.constData());
    }

    // A song too short to be worth a second encoder is encoded whole.
    void shortSongEncodedWhole()
    {
        const QString one = m_dir + QLatin1String("/short-one.mp3");
        const QString asked = m_dir + QLatin1String("/short-asked.mp3");
        QVERIFY(Convert(m_song, Mp3Options(one, 1, 100)).Finished);
        QVERIFY(Convert(m_song, Mp3Options(asked, 2, 100)).Finished);
        QFile a(one), b(asked);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QVERIFY(a.readAll() == b.readAll());
    }
};

QTEST_GUILESS_MAIN(TestSegmentedConversion)
#include "tst_segmentedconversion.moc"
