// The true peak of sampled tones whose peaks fall between their samples,
// against the tone's own amplitude; and the same meter fed in pieces of any
// size, which must find what it finds in one go.
#include "TruePeakMeter.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A tone: amplitude * sin(2 pi cycles n + phase), samples n from 0.
std::vector<float> Tone(double cyclesPerSample, double phaseDegrees, double amplitude, int samples)
{
    std::vector<float> tone(static_cast<size_t>(samples));
    for (int n = 0; n < samples; ++n)
        tone[size_t(n)] =
            float(amplitude * std::sin(2.0 * M_PI * cyclesPerSample * n + phaseDegrees * M_PI / 180.0));
    return tone;
}

float SamplePeak(const std::vector<float>& samples)
{
    float peak = 0;
    for (const float sample : samples)
        peak = std::max(peak, std::abs(sample));
    return peak;
}

float Measure(int rate, const std::vector<float>& samples, const std::vector<int>& pieces)
{
    TTruePeakMeter meter(rate);
    size_t at = 0;
    for (size_t i = 0; at < samples.size(); ++i) {
        const size_t piece = pieces.empty() ? samples.size() : size_t(pieces[i % pieces.size()]);
        const size_t take = std::min(piece, samples.size() - at);
        meter.Add(samples.data() + at, int(take));
        at += take;
    }
    return meter.Peak();
}

double Db(double ratio)
{
    return 20.0 * std::log10(ratio);
}

} // namespace

class TestTruePeakMeter : public QObject
{
    Q_OBJECT

private slots:
    void tones_data()
    {
        QTest::addColumn<int>("rate");
        // A half-second tone of this amplitude at 1 kHz before the tone
        // measured; 0 for none.
        QTest::addColumn<double>("leadAmplitude");
        QTest::addColumn<double>("cyclesPerSample");
        QTest::addColumn<double>("phase");
        QTest::addColumn<double>("amplitude");
        // How far below its true peak the tone's largest sample lies.
        QTest::addColumn<double>("sampleShortfallDb");
        // Values per sample the measure looks at: 4 below 96 kHz, 2 from
        // there to 192 kHz.
        QTest::addColumn<int>("oversampling");

        // A quarter of the rate at 45 degrees: every sample at 0.707 of
        // the peak, which lies halfway between two of them.
        QTest::newRow("fs/4 at 45 degrees, 44.1 kHz") << 44100 << 0.0 << 0.25 << 45.0 << 0.5 << 3.01 << 4;
        QTest::newRow("fs/4 at 45 degrees, 48 kHz") << 48000 << 0.0 << 0.25 << 45.0 << 0.5 << 3.01 << 4;
        QTest::newRow("fs/4 at 45 degrees, 88.2 kHz") << 88200 << 0.0 << 0.25 << 45.0 << 0.9 << 3.01 << 4;
        QTest::newRow("fs/4 at 45 degrees, 96 kHz") << 96000 << 0.0 << 0.25 << 45.0 << 0.5 << 3.01 << 2;
        QTest::newRow("fs/8 at 22.5 degrees, 96 kHz") << 96000 << 0.0 << 0.125 << 22.5 << 0.5 << 0.69 << 2;
        QTest::newRow("fs/8 at 22.5 degrees, 192 kHz") << 192000 << 0.0 << 0.125 << 22.5 << 0.5 << 0.69 << 2;
        QTest::newRow("fs/8 at 22.5 degrees, 44.1 kHz") << 44100 << 0.0 << 0.125 << 22.5 << 0.7 << 0.69 << 4;
        QTest::newRow("full scale, fs/4 at 45 degrees") << 44100 << 0.0 << 0.25 << 45.0 << 1.0 << 3.01 << 4;
        // Its samples stay below the louder tone before it; its true peak
        // does not.
        QTest::newRow("after a louder sample peak") << 44100 << 0.45 << 0.25 << 45.0 << 0.6 << 3.01 << 4;
        QTest::newRow("a low tone, peaks on its samples")
            << 44100 << 0.0 << 1000.0 / 44100 << 0.0 << 0.8 << 0.0 << 4;
    }

    void tones()
    {
        QFETCH(int, rate);
        QFETCH(double, leadAmplitude);
        QFETCH(double, cyclesPerSample);
        QFETCH(double, phase);
        QFETCH(double, amplitude);
        QFETCH(double, sampleShortfallDb);
        QFETCH(int, oversampling);

        std::vector<float> samples = Tone(1000.0 / rate, 0, leadAmplitude, leadAmplitude > 0 ? rate / 2 : 0);
        const std::vector<float> tone = Tone(cyclesPerSample, phase, amplitude, rate / 10);
        samples.insert(samples.end(), tone.begin(), tone.end());
        QVERIFY(std::abs(Db(SamplePeak(tone) / amplitude) + sampleShortfallDb) < 0.05);

        // The values looked at lie 1/oversampling of a sample apart: the
        // peak may fall halfway between two, and no interpolation finds
        // more than is there.
        const double expected = std::max(leadAmplitude, amplitude);
        const double gridShortfallDb = -Db(std::cos(M_PI * cyclesPerSample / oversampling));
        const float peak = Measure(rate, samples, {});
        QVERIFY2(Db(peak / expected) <= 0.1 && Db(peak / expected) >= -gridShortfallDb - 0.1,
                 qPrintable(QStringLiteral("true peak %1, expected %2 less at most %3 dB")
                                .arg(peak)
                                .arg(expected)
                                .arg(gridShortfallDb)));
        // Any way of handing the samples over finds the same peak.
        for (const std::vector<int>& pieces :
             {std::vector<int>{1}, {3, 7}, {16}, {17, 1000}, {4096}, {5, 11, 12, 13, 2000}}) {
            const float again = Measure(rate, samples, pieces);
            QVERIFY2(std::abs(again - peak) <= 1e-6f * peak,
                     qPrintable(QStringLiteral("%1 in pieces of %2 and more, %3 at once")
                                    .arg(again)
                                    .arg(pieces.front())
                                    .arg(peak)));
        }
    }

    // A stretch that starts loud, measured after the samples before it
    // were primed, finds the tone's peak; from silence, its sudden start
    // rings above the tone.
    void primed()
    {
        const std::vector<float> samples = Tone(1000.0 / 44100, 0, 0.8, 44100);
        const int cut = 22050 + 11; // near a peak: the tone starts loud
        TTruePeakMeter primed(44100);
        primed.Prime(samples.data(), cut);
        primed.Add(samples.data() + cut, 44100 - cut);
        TTruePeakMeter cold(44100);
        cold.Add(samples.data() + cut, 44100 - cut);
        QVERIFY2(std::abs(Db(primed.Peak() / 0.8)) <= 0.05, qPrintable(QString::number(primed.Peak())));
        QVERIFY2(Db(cold.Peak() / 0.8) > 0.3, qPrintable(QString::number(cold.Peak())));
        // Primed a few samples at a time, the history is the same.
        TTruePeakMeter piecewise(44100);
        for (int at = 0; at < cut; at += 5)
            piecewise.Prime(samples.data() + at, std::min(5, cut - at));
        piecewise.Add(samples.data() + cut, 44100 - cut);
        QCOMPARE(piecewise.Peak(), primed.Peak());
    }

    // A lone sample, silence, and songs shorter than the filter: never
    // below the largest sample, never far above it, zero for silence.
    void fewSamples_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("amplitude");
        QTest::newRow("silence") << 4410 << 0.0;
        QTest::newRow("one sample") << 1 << 0.5;
        QTest::newRow("five samples") << 5 << 0.5;
        QTest::newRow("as many samples as taps") << TTruePeakMeter::KTaps << 0.5;
        QTest::newRow("one more") << TTruePeakMeter::KTaps + 1 << 0.5;
    }

    void fewSamples()
    {
        QFETCH(int, count);
        QFETCH(double, amplitude);
        const std::vector<float> samples = Tone(0.25, 45, amplitude, count);
        const float samplePeak = SamplePeak(samples);
        const float peak = Measure(44100, samples, {});
        if (amplitude == 0) {
            QCOMPARE(peak, 0.0f);
            return;
        }
        QVERIFY2(peak >= samplePeak && peak <= 2 * samplePeak,
                 qPrintable(QStringLiteral("true peak %1 of samples up to %2").arg(peak).arg(samplePeak)));
    }

    // A lone full-scale sample in silence: its interpolated neighbours are
    // smaller, and the peak is the sample's.
    void impulse()
    {
        std::vector<float> samples(1000, 0.0f);
        samples[500] = -0.75f;
        QCOMPARE(Measure(44100, samples, {}), 0.75f);
    }
};

QTEST_GUILESS_MAIN(TestTruePeakMeter)
#include "tst_truepeakmeter.moc"
