// The loudness meter on samples made here, in every layout the encoder may
// get them: a 1 kHz sine at full scale on one channel measures -3.01 LUFS
// (the measure's own calibration), each channel more adds its share; the
// gates leave out what is too quiet; songs too short for one 400 ms block
// have no loudness; meters of a song's stretches combine as one.
#include "LoudnessMeter.h"

#include <QTest>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Samples of channels tones (amplitudes[c] * sin(2 pi 1000 t)) laid out in
// format, fed to the meter in pieces of the given sizes, taken in turn.
class TSamples
{
public:
    TSamples(AVSampleFormat format, int channels, int rate)
        : FFormat(format), FChannels(channels), FRate(rate)
    {
        FPlanes.resize(av_sample_fmt_is_planar(format) ? size_t(channels) : 1);
    }

    void AddTone(const std::vector<double>& amplitudes, double seconds)
    {
        const int count = int(std::lround(seconds * FRate));
        const int bytes = av_get_bytes_per_sample(FFormat);
        const bool planar = av_sample_fmt_is_planar(FFormat);
        for (int n = 0; n < count; ++n, ++FCount) {
            const double phase = std::sin(2.0 * M_PI * 1000.0 * double(FCount) / FRate);
            for (int c = 0; c < FChannels; ++c) {
                std::vector<uint8_t>& plane = FPlanes[planar ? size_t(c) : 0];
                const size_t at = plane.size();
                plane.resize(at + size_t(bytes));
                Put(plane.data() + at, amplitudes[size_t(c)] * phase);
            }
        }
    }

    void Feed(TLoudnessMeter& meter, const std::vector<int>& pieces, int from = 0, int to = -1)
    {
        if (to < 0)
            to = int(FCount);
        std::vector<uint8_t*> data;
        for (std::vector<uint8_t>& plane : FPlanes)
            data.push_back(plane.data());
        for (size_t i = 0; from < to; ++i) {
            const int take = std::min(pieces[i % pieces.size()], to - from);
            meter.Add(data.data(), from, take);
            from += take;
        }
    }

    void Prime(TLoudnessMeter& meter, int from, int to)
    {
        std::vector<uint8_t*> data;
        for (std::vector<uint8_t>& plane : FPlanes)
            data.push_back(plane.data());
        meter.Prime(data.data(), from, to - from);
    }

    int Count() const { return int(FCount); }

private:
    void Put(uint8_t* at, double value) const
    {
        switch (av_get_packed_sample_fmt(FFormat)) {
        case AV_SAMPLE_FMT_S16: {
            const int16_t sample = int16_t(std::lround(value * 32767));
            std::memcpy(at, &sample, sizeof sample);
            break;
        }
        case AV_SAMPLE_FMT_S32: {
            const int32_t sample = int32_t(std::llround(value * 2147483647.0));
            std::memcpy(at, &sample, sizeof sample);
            break;
        }
        case AV_SAMPLE_FMT_FLT: {
            const float sample = float(value);
            std::memcpy(at, &sample, sizeof sample);
            break;
        }
        default:
            std::memcpy(at, &value, sizeof value);
            break;
        }
    }

    const AVSampleFormat FFormat;
    const int FChannels;
    const int FRate;
    int64_t FCount = 0;
    std::vector<std::vector<uint8_t>> FPlanes;
};

double Db(double ratio)
{
    return 20.0 * std::log10(ratio);
}

// What BS.1770 says a 1 kHz sine of these amplitudes measures.
double SineLoudness(const std::vector<double>& amplitudes)
{
    double power = 0;
    for (const double amplitude : amplitudes)
        power += amplitude * amplitude;
    return -3.01 + 10.0 * std::log10(power);
}

} // namespace

class TestLoudnessMeter : public QObject
{
    Q_OBJECT

private slots:
    void calibration_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("rate");
        QTest::addColumn<std::vector<double>>("amplitudes");

        QTest::newRow("mono, 48 kHz, float planes")
            << int(AV_SAMPLE_FMT_FLTP) << 48000 << std::vector<double>{1.0};
        QTest::newRow("stereo, 44.1 kHz, float planes")
            << int(AV_SAMPLE_FMT_FLTP) << 44100 << std::vector<double>{0.5, 0.5};
        QTest::newRow("stereo, 44.1 kHz, 32-bit planes")
            << int(AV_SAMPLE_FMT_S32P) << 44100 << std::vector<double>{0.9, 0.1};
        QTest::newRow("stereo, 44.1 kHz, 16-bit interleaved")
            << int(AV_SAMPLE_FMT_S16) << 44100 << std::vector<double>{0.25, 0.5};
        QTest::newRow("stereo, 48 kHz, double interleaved")
            << int(AV_SAMPLE_FMT_DBL) << 48000 << std::vector<double>{0.1, 0.1};
        QTest::newRow("mono, 96 kHz, 16-bit planes")
            << int(AV_SAMPLE_FMT_S16P) << 96000 << std::vector<double>{0.1};
        QTest::newRow("stereo, 22.05 kHz, float interleaved")
            << int(AV_SAMPLE_FMT_FLT) << 22050 << std::vector<double>{0.3, 0.6};
    }

    void calibration()
    {
        QFETCH(int, format);
        QFETCH(int, rate);
        QFETCH(std::vector<double>, amplitudes);
        const int channels = int(amplitudes.size());
        TSamples samples(AVSampleFormat(format), channels, rate);
        samples.AddTone(amplitudes, 5.05);
        TLoudnessMeter meter(channels, rate, AVSampleFormat(format));
        // Pieces that fall across 100 ms hops and the meter's own chunks.
        samples.Feed(meter, {1000, 333, 4410, 1, 2047});
        const TLoudness loudness = meter.Result();
        QVERIFY(loudness.Measured);
        const double expected = SineLoudness(amplitudes);
        QVERIFY2(std::abs(loudness.Integrated - expected) <= 0.05,
                 qPrintable(QStringLiteral("%1 LUFS, expected %2").arg(loudness.Integrated).arg(expected)));
        const double peak = *std::max_element(amplitudes.begin(), amplitudes.end());
        QVERIFY2(std::abs(Db(loudness.TruePeak / peak)) <= 0.1,
                 qPrintable(QStringLiteral("true peak %1, expected %2").arg(loudness.TruePeak).arg(peak)));
    }

    // Stretches of a song one after another, and what the song measures.
    void gates_data()
    {
        QTest::addColumn<std::vector<double>>("amplitudes");
        QTest::addColumn<std::vector<double>>("seconds");
        QTest::addColumn<bool>("measured");
        QTest::addColumn<double>("expected");

        // -63 LUFS passes the absolute gate but not the relative one. The
        // three blocks across a change of level count by their mean (a
        // minute's stretches keep that below 0.02 dB).
        QTest::newRow("a near-silent half left out")
            << std::vector<double>{0.1, 0.001} << std::vector<double>{60, 60} << true << SineLoudness({0.1});
        QTest::newRow("silence left out") << std::vector<double>{0.0, 0.2, 0.0}
                                          << std::vector<double>{3, 60, 3} << true << SineLoudness({0.2});
        // Within 10 LU of each other: both count, by their time.
        QTest::newRow("two levels both counted")
            << std::vector<double>{0.2, 0.1} << std::vector<double>{10, 10} << true
            << -3.01 + 10.0 * std::log10((0.2 * 0.2 + 0.1 * 0.1) / 2);
        QTest::newRow("quieter than -70 LUFS throughout")
            << std::vector<double>{0.0002} << std::vector<double>{5} << false << 0.0;
        QTest::newRow("silence throughout")
            << std::vector<double>{0.0} << std::vector<double>{5} << false << 0.0;
        QTest::newRow("0.3 s, shorter than a block")
            << std::vector<double>{0.5} << std::vector<double>{0.3} << false << 0.0;
        QTest::newRow("0.39 s") << std::vector<double>{0.5} << std::vector<double>{0.39} << false << 0.0;
        QTest::newRow("0.4 s, one block")
            << std::vector<double>{0.5} << std::vector<double>{0.4} << true << SineLoudness({0.5});
    }

    void gates()
    {
        QFETCH(std::vector<double>, amplitudes);
        QFETCH(std::vector<double>, seconds);
        QFETCH(bool, measured);
        QFETCH(double, expected);
        TSamples samples(AV_SAMPLE_FMT_FLTP, 1, 44100);
        for (size_t i = 0; i < amplitudes.size(); ++i)
            samples.AddTone({amplitudes[i]}, seconds[i]);
        TLoudnessMeter meter(1, 44100, AV_SAMPLE_FMT_FLTP);
        samples.Feed(meter, {1024});
        const TLoudness loudness = meter.Result();
        QCOMPARE(loudness.Measured, measured);
        if (measured)
            QVERIFY2(
                std::abs(loudness.Integrated - expected) <= 0.05,
                qPrintable(QStringLiteral("%1 LUFS, expected %2").arg(loudness.Integrated).arg(expected)));
    }

    // A song measured in stretches by meters of their own, as a segmented
    // conversion does, each led in by the samples before its cut: its
    // blocks gated together give the whole song's loudness (less the few
    // blocks across the cuts), not any one stretch's, and the same peak.
    void combined()
    {
        TSamples samples(AV_SAMPLE_FMT_FLTP, 2, 44100);
        samples.AddTone({0.4, 0.4}, 10);
        samples.AddTone({0.1, 0.1}, 10);
        samples.AddTone({0.3, 0.3}, 10);
        TLoudnessMeter whole(2, 44100, AV_SAMPLE_FMT_FLTP);
        samples.Feed(whole, {4096});
        const TLoudness wholeLoudness = whole.Result();

        const std::vector<int> cuts{0, 300000, 700001, samples.Count()};
        std::vector<std::unique_ptr<TLoudnessMeter>> meters;
        std::vector<const TLoudnessMeter*> parts;
        for (size_t i = 0; i + 1 < cuts.size(); ++i) {
            meters.push_back(std::make_unique<TLoudnessMeter>(2, 44100, AV_SAMPLE_FMT_FLTP));
            samples.Prime(*meters.back(), std::max(0, cuts[i] - 18432), cuts[i]);
            samples.Feed(*meters.back(), {4096}, cuts[i], cuts[i + 1]);
            parts.push_back(meters.back().get());
        }
        const TLoudness combined = TLoudnessMeter::Combine(parts);
        QVERIFY(combined.Measured);
        QVERIFY2(std::abs(combined.Integrated - wholeLoudness.Integrated) <= 0.05,
                 qPrintable(QStringLiteral("combined %1, whole %2")
                                .arg(combined.Integrated)
                                .arg(wholeLoudness.Integrated)));
        QVERIFY2(
            std::abs(combined.TruePeak - wholeLoudness.TruePeak) <= 1e-6,
            qPrintable(
                QStringLiteral("combined %1, whole %2").arg(combined.TruePeak).arg(wholeLoudness.TruePeak)));
        for (const TLoudnessMeter* part : parts)
            QVERIFY(std::abs(part->Result().Integrated - wholeLoudness.Integrated) > 0.5);
    }
};

QTEST_GUILESS_MAIN(TestLoudnessMeter)
#include "tst_loudnessmeter.moc"
