#include "TruePeakMeter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Four floats the compiler keeps in one vector register (SSE on x86-64).
using TFloat4 = float __attribute__((vector_size(16)));

TFloat4 Load4(const float* at)
{
    TFloat4 value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

TFloat4 Abs4(TFloat4 value)
{
    return value < 0 ? -value : value;
}

TFloat4 Max4(TFloat4 a, TFloat4 b)
{
    return a > b ? a : b;
}

float Largest(TFloat4 value)
{
    return std::max(std::max(value[0], value[1]), std::max(value[2], value[3]));
}

// Largest magnitude of samples [0, count).
float LargestMagnitude(const float* samples, int count)
{
    TFloat4 largest{0, 0, 0, 0};
    int i = 0;
    for (; i + 4 <= count; i += 4)
        largest = Max4(largest, Abs4(Load4(samples + i)));
    float result = Largest(largest);
    for (; i < count; ++i)
        result = std::max(result, std::abs(samples[i]));
    return result;
}

// Samples measured at a time: the window's length beyond its history.
constexpr int KChunk = 1024;
// Samples judged together whether they need interpolating. Not shorter than
// the history, so that a block's window lies within it and the block before.
constexpr int KBlock = 16;
static_assert(KBlock >= TTruePeakMeter::KTaps - 1);

} // namespace

int TTruePeakMeter::Oversampling(int sampleRate)
{
    if (sampleRate < 96000)
        return 4;
    if (sampleRate <= 192000)
        return 2;
    return 1;
}

TTruePeakMeter::TTruePeakMeter(int sampleRate)
    : FPhases(Oversampling(sampleRate)), FWindow(size_t(KTaps - 1 + KChunk), 0.0f)
{
    if (FPhases == 1) {
        FCoefficients[0][0] = 1;
        FGain = 1;
        return;
    }
    // A Kaiser-windowed sinc (beta 5) cut off at the input's Nyquist
    // frequency, FPhases * KTaps long, each phase scaled to a gain of one
    // at DC. Its phases interpolate a sine below 0.4 times the sample rate
    // to within 0.05 dB, besides what the oversampling itself misses
    // between its points.
    const int length = FPhases * KTaps;
    const double beta = 5.0;
    const double centre = (length - 1) / 2.0;
    const double windowScale = std::cyl_bessel_i(0.0, beta);
    std::vector<double> prototype(static_cast<size_t>(length));
    for (int m = 0; m < length; ++m) {
        const double t = (m - centre) / FPhases;
        const double sinc = std::sin(M_PI * t) / (M_PI * t);
        const double r = (m - centre) / (centre + 0.5);
        const double window =
            std::cyl_bessel_i(0.0, beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / windowScale;
        prototype[size_t(m)] = sinc * window;
    }
    FGain = 0;
    for (int p = 0; p < FPhases; ++p) {
        double sum = 0;
        for (int k = 0; k < KTaps; ++k)
            sum += prototype[size_t(k * FPhases + p)];
        double magnitude = 0;
        for (int k = 0; k < KTaps; ++k) {
            FCoefficients[size_t(p)][size_t(k)] = float(prototype[size_t(k * FPhases + p)] / sum);
            magnitude += std::abs(prototype[size_t(k * FPhases + p)] / sum);
        }
        // A hair above, so that float rounding cannot make the bound a lie.
        FGain = std::max(FGain, float(magnitude * 1.0001));
    }
    constexpr int half = KTaps / 2;
    for (int q = 0; q < FPhases / 2; ++q) {
        const std::array<float, KTaps>& taps = FCoefficients[size_t(q)];
        double outer = 0;
        for (int k = 0; k < half; ++k) {
            FSums[size_t(q)][size_t(k)] = (taps[size_t(k)] + taps[size_t(KTaps - 1 - k)]) / 2;
            FDifferences[size_t(q)][size_t(k)] = (taps[size_t(k)] - taps[size_t(KTaps - 1 - k)]) / 2;
            if (k < half - 2)
                outer += std::abs(taps[size_t(k)]) + std::abs(taps[size_t(KTaps - 1 - k)]);
        }
        FOuterGain = std::max(FOuterGain, float(outer * 1.0001));
    }
}

void TTruePeakMeter::Add(const float* samples, int count)
{
    constexpr int history = KTaps - 1;
    float* window = FWindow.data();
    while (count > 0) {
        const int n = std::min(count, KChunk);
        std::memcpy(window + history, samples, size_t(n) * sizeof(float));
        float before = LargestMagnitude(window, history);
        for (int start = 0; start < n; start += KBlock) {
            const int length = std::min(KBlock, n - start);
            float* block = window + history + start;
            const float largest = LargestMagnitude(block, length);
            FPeak = std::max(FPeak, largest);
            // Every value interpolated here is made of this block's samples
            // and the history before it, so none can exceed their largest
            // times FGain: where that is no more than the peak, it stays.
            if (std::max(before, largest) * FGain > FPeak)
                Interpolate(block, length, std::max(before, largest));
            before = largest;
        }
        std::memmove(window, window + n, size_t(history) * sizeof(float));
        samples += n;
        count -= n;
    }
}

void TTruePeakMeter::Prime(const float* samples, int count)
{
    constexpr int history = KTaps - 1;
    float* window = FWindow.data();
    const int keep = std::max(0, history - count);
    std::memmove(window, window + history - keep, size_t(keep) * sizeof(float));
    const int take = history - keep;
    std::memcpy(window + keep, samples + count - take, size_t(take) * sizeof(float));
}

// The interpolated values of samples at[0, count), whose history is before
// at, all of magnitude at most largestSample.
void TTruePeakMeter::Interpolate(const float* at, int count, float largestSample)
{
    if (FPhases == 4)
        InterpolatePhases<4>(at, count, largestSample);
    else if (FPhases == 2)
        InterpolatePhases<2>(at, count, largestSample);
}

// Four samples a step. The prototype is symmetric, so phase p weighs the
// samples as phase Phases-1-p does in reverse: with u and v the sums and
// differences of samples k and KTaps-1-k before the newest, the pair's two
// values are S + D and S - D, S weighing the u and D the v, and the larger
// magnitude of the two is |S| + |D|. The two centre pairs of samples are
// weighed first; the rest cannot change the result by more than
// FOuterGain times the largest sample, and are weighed only where that
// could lift a value above the peak.
template <int Phases> void TTruePeakMeter::InterpolatePhases(const float* at, int count, float largestSample)
{
    constexpr int pairs = Phases / 2;
    constexpr int half = KTaps / 2;
    const float outer = FOuterGain * largestSample;
    TFloat4 largest{0, 0, 0, 0};
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const float* newest = at + i;
        TFloat4 s[pairs];
        TFloat4 d[pairs];
        TFloat4 estimate{0, 0, 0, 0};
        const TFloat4 a = Load4(newest - (half - 2)), b = Load4(newest - (half + 1));
        const TFloat4 c = Load4(newest - (half - 1)), e = Load4(newest - half);
        const TFloat4 u0 = a + b, v0 = a - b, u1 = c + e, v1 = c - e;
#pragma GCC unroll 2
        for (int q = 0; q < pairs; ++q) {
            s[q] = u0 * FSums[size_t(q)][half - 2] + u1 * FSums[size_t(q)][half - 1];
            d[q] = v0 * FDifferences[size_t(q)][half - 2] + v1 * FDifferences[size_t(q)][half - 1];
            estimate = Max4(estimate, Abs4(s[q]) + Abs4(d[q]));
        }
        if (Largest(estimate) + outer <= std::max(FPeak, Largest(largest)))
            continue;
#pragma GCC unroll 4
        for (int k = 0; k < half - 2; ++k) {
            const TFloat4 near = Load4(newest - k), far = Load4(newest - (KTaps - 1 - k));
            const TFloat4 u = near + far, v = near - far;
#pragma GCC unroll 2
            for (int q = 0; q < pairs; ++q) {
                s[q] += u * FSums[size_t(q)][size_t(k)];
                d[q] += v * FDifferences[size_t(q)][size_t(k)];
            }
        }
#pragma GCC unroll 2
        for (int q = 0; q < pairs; ++q)
            largest = Max4(largest, Abs4(s[q]) + Abs4(d[q]));
    }
    float peak = Largest(largest);
    for (; i < count; ++i) {
        for (int p = 0; p < Phases; ++p) {
            float sum = 0;
            for (int k = 0; k < KTaps; ++k)
                sum += at[i - k] * FCoefficients[size_t(p)][size_t(k)];
            peak = std::max(peak, std::abs(sum));
        }
    }
    FPeak = std::max(FPeak, peak);
}
