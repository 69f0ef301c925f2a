// TTruePeakMeter: the true peak of one channel, the largest magnitude of its
// samples oversampled (4x below 96 kHz, 2x up to 192 kHz, none above) by a
// polyphase FIR of fixed length. Stretches whose samples cannot lift the
// interpolated signal above the peak found so far are not interpolated.
#pragma once

#include <array>
#include <vector>

class TTruePeakMeter
{
public:
    explicit TTruePeakMeter(int sampleRate);

    void Add(const float* samples, int count);
    // Samples before the ones measured: they become the history the first
    // measured ones are interpolated with, instead of silence.
    void Prime(const float* samples, int count);
    // Linear, 1.0 = full scale; never below the largest sample.
    float Peak() const { return FPeak; }

    // How many values the meter looks at per sample at this rate.
    static int Oversampling(int sampleRate);

    // Taps of each phase; the history a sample needs is one less.
    static constexpr int KTaps = 12;
    static constexpr int KMaxPhases = 4;

private:
    void Interpolate(const float* at, int count, float largestSample);
    template <int Phases> void InterpolatePhases(const float* at, int count, float largestSample);

    int FPhases = 1;
    // FCoefficients[p][k] weighs the sample k places before the newest.
    std::array<std::array<float, KTaps>, KMaxPhases> FCoefficients{};
    // The largest sum of a phase's coefficients' magnitudes: no interpolated
    // value exceeds it times the largest sample it is made of.
    float FGain = 1;
    // Phase q and its mirror Phases-1-q as halved sums and differences of
    // the coefficients of samples k and KTaps-1-k before the newest.
    std::array<std::array<float, KTaps / 2>, KMaxPhases / 2> FSums{};
    std::array<std::array<float, KTaps / 2>, KMaxPhases / 2> FDifferences{};
    // What the samples outside the two centre pairs add at most, per unit
    // of the largest of them.
    float FOuterGain = 0;
    float FPeak = 0;
    // KTaps - 1 samples of history, then the samples being measured.
    std::vector<float> FWindow;
};
