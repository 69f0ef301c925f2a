#include "LoudnessMeter.h"

#include "AVSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace {

// Samples of one channel as floats of full scale 1.0: a plane, or every
// channels-th of interleaved samples.
template <typename T> void ToFloat(const T* samples, int stride, int count, float* out)
{
    if constexpr (std::is_floating_point_v<T>) {
        for (int i = 0; i < count; ++i)
            out[i] = float(samples[ptrdiff_t(i) * stride]);
    } else {
        // The minimum is negated as a double, since its negation does not fit T. For 16 bits the
        // scale is 1/32768, so -32768 becomes -1.0 and 32767 stays just below 1.
        const float scale = float(1.0 / -double(std::numeric_limits<T>::min()));
        for (int i = 0; i < count; ++i)
            out[i] = float(samples[ptrdiff_t(i) * stride]) * scale;
    }
}

using TFloat4 = float __attribute__((vector_size(16)));

double SumOfSquares(const float* samples, int count)
{
    TFloat4 sum{0, 0, 0, 0};
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        TFloat4 value;
        std::memcpy(&value, samples + i, sizeof value);
        sum += value * value;
    }
    // The four lanes are added in double, as are the up to three samples left over.
    double result = double(sum[0]) + double(sum[1]) + double(sum[2]) + double(sum[3]);
    for (; i < count; ++i)
        result += double(samples[i]) * samples[i];
    return result;
}

// A channel's share of the loudness: none for the low-frequency effects,
// +1.5 dB for the surround channels, else one.
double ChannelWeight(const AVChannelLayout& layout, int index)
{
    switch (av_channel_layout_channel_from_index(&layout, unsigned(index))) {
    case AV_CHAN_LOW_FREQUENCY:
    case AV_CHAN_LOW_FREQUENCY_2:
        return 0.0;
    case AV_CHAN_SIDE_LEFT:
    case AV_CHAN_SIDE_RIGHT:
    case AV_CHAN_BACK_LEFT:
    case AV_CHAN_BACK_RIGHT:
        return 1.41;
    default:
        return 1.0;
    }
}

// Blocks quieter than -70 LUFS are left out of a song's loudness, as are
// those 10 LU below the mean of the rest.
const double KAbsoluteGate = std::pow(10.0, (-70.0 + 0.691) / 10.0);
// Ten LU as a ratio of energies, because blocks are kept as mean squares and not in decibels.
constexpr double KRelativeGate = 0.1;

// Samples converted and filtered at a time.
constexpr int KChunk = 1024;

} // namespace

// A hop is a tenth of a second, rounded to whole samples: 4410 at 44100 Hz, 1103 at 11025 Hz.
TLoudnessMeter::TLoudnessMeter(int channels, int sampleRate, AVSampleFormat format)
    : FFormat(format), FChannels(channels), FHopLength((sampleRate + 5) / 10), FFilter(sampleRate, channels)
{
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_DBL:
        break;
    default:
        AVSupport::Fail(QStringLiteral("The loudness of %1 samples cannot be measured.")
                            .arg(QLatin1String(av_get_sample_fmt_name(format))));
    }
    // The upper bound matches the fixed pointer arrays in WeighChunk. FFilter is already built by
    // now, so its constructor has to cope with the values refused here.
    if (channels <= 0 || channels > AV_NUM_DATA_POINTERS || sampleRate <= 0)
        AVSupport::Fail(QStringLiteral("The loudness of this audio cannot be measured."));
    AVChannelLayout layout{};
    // Only a channel count is known here, so the weights follow FFmpeg's default layout for that
    // count.
    av_channel_layout_default(&layout, channels);
    for (int c = 0; c < channels; ++c) {
        FWeights.push_back(ChannelWeight(layout, c));
        FPeaks.emplace_back(sampleRate);
    }
    av_channel_layout_uninit(&layout);
    FConverted.resize(size_t(KChunk) * size_t(channels));
    FWeighted.resize(size_t(KChunk) * size_t(channels));
}

const float* TLoudnessMeter::Samples(uint8_t* const* data, int channel, int offset, int count)
{
    const bool planar = av_sample_fmt_is_planar(FFormat);
    const int stride = planar ? 1 : FChannels;
    // Index of the first sample wanted, counted in samples and not bytes. In interleaved stereo,
    // offset 10 of channel 1 is 21.
    const ptrdiff_t first = planar ? offset : ptrdiff_t(offset) * FChannels + channel;
    const uint8_t* base = data[planar ? channel : 0];
    // Each channel has its own KChunk floats here, so count must not exceed KChunk and one
    // channel's samples survive the conversion of the next.
    float* out = FConverted.data() + ptrdiff_t(channel) * KChunk;
    switch (av_get_packed_sample_fmt(FFormat)) {
    case AV_SAMPLE_FMT_S16:
        ToFloat(reinterpret_cast<const int16_t*>(base) + first, stride, count, out);
        break;
    case AV_SAMPLE_FMT_S32:
        ToFloat(reinterpret_cast<const int32_t*>(base) + first, stride, count, out);
        break;
    case AV_SAMPLE_FMT_FLT:
        // The encoder's usual format: measured where it lies.
        if (planar)
            return reinterpret_cast<const float*>(base) + first;
        ToFloat(reinterpret_cast<const float*>(base) + first, stride, count, out);
        break;
    default:
        ToFloat(reinterpret_cast<const double*>(base) + first, stride, count, out);
        break;
    }
    return out;
}

void TLoudnessMeter::WeighChunk(uint8_t* const* data, int offset, int count, bool measurePeaks)
{
    const float* samples[AV_NUM_DATA_POINTERS];
    float* weighted[AV_NUM_DATA_POINTERS];
    for (int c = 0; c < FChannels; ++c) {
        samples[c] = Samples(data, c, offset, count);
        weighted[c] = FWeighted.data() + ptrdiff_t(c) * KChunk;
        // Each chunk goes to the peak meters and the filter exactly once and in order, since both
        // continue from the samples before.
        if (measurePeaks)
            FPeaks[size_t(c)].Add(samples[c], count);
        else
            FPeaks[size_t(c)].Prime(samples[c], count);
    }
    FFilter.Filter(samples, weighted, count);
}

void TLoudnessMeter::Add(uint8_t* const* data, int offset, int count)
{
    while (count > 0) {
        const int n = std::min(count, KChunk);
        WeighChunk(data, offset, n, true);
        for (int at = 0; at < n;) {
            // Stops at the end of the chunk or of the hop, whichever is nearer. With hops of 4410,
            // the fifth chunk gives 314 samples to the first hop and 710 to the second.
            const int take = std::min(n - at, FHopLength - FHopFill);
            // A channel of weight zero adds no energy, though its peak still counts.
            for (int c = 0; c < FChannels; ++c)
                if (FWeights[size_t(c)] != 0)
                    FHopEnergy += FWeights[size_t(c)] *
                                  SumOfSquares(FWeighted.data() + ptrdiff_t(c) * KChunk + at, take);
            FHopFill += take;
            at += take;
            if (FHopFill == FHopLength)
                EndHop();
        }
        offset += n;
        count -= n;
    }
}

void TLoudnessMeter::Prime(uint8_t* const* data, int offset, int count)
{
    while (count > 0) {
        const int n = std::min(count, KChunk);
        // Hop energy and fill stay as they are; only the filter and peak meters move on.
        WeighChunk(data, offset, n, false);
        offset += n;
        count -= n;
    }
}

// A block is the four latest hops: one ends with every hop from the fourth on.
void TLoudnessMeter::EndHop()
{
    if (++FHops >= 4) {
        // The mean square over four hops, each channel's share already weighted. Blocks overlap by
        // three hops, so seven hops give four blocks.
        const double block =
            (FRecentHops[0] + FRecentHops[1] + FRecentHops[2] + FHopEnergy) / (4.0 * double(FHopLength));
        if (block > KAbsoluteGate)
            FBlocks.push_back(block);
    }
    // Shifted even when no block was formed, as the first three hops are needed by the fourth.
    // Samples of a hop that is not full reach no block.
    FRecentHops = {FRecentHops[1], FRecentHops[2], FHopEnergy};
    FHopEnergy = 0;
    FHopFill = 0;
}

TLoudness TLoudnessMeter::Combine(const std::vector<const TLoudnessMeter*>& meters)
{
    TLoudness result;
    double peak = 0;
    double sum = 0;
    size_t blocks = 0;
    for (const TLoudnessMeter* meter : meters) {
        // Null entries are skipped, here and in the second pass.
        if (!meter)
            continue;
        for (const TTruePeakMeter& channel : meter->FPeaks)
            peak = std::max(peak, double(channel.Peak()));
        for (const double block : meter->FBlocks)
            sum += block;
        blocks += meter->FBlocks.size();
    }
    // Without a block above the absolute gate the default result is returned, so Measured stays
    // false and the peak found is dropped. This also keeps the division below from dividing by
    // zero.
    if (blocks == 0)
        return result;
    // Taken from the mean over all the meters, so it needs a complete first pass; a gate for each
    // meter would judge quiet parts differently.
    const double relativeGate = sum / double(blocks) * KRelativeGate;
    double gatedSum = 0;
    size_t gated = 0;
    for (const TLoudnessMeter* meter : meters) {
        if (!meter)
            continue;
        // The loudest block is at least the mean, so it passes a gate at a tenth of it and gated
        // cannot be zero.
        for (const double block : meter->FBlocks)
            if (block >= relativeGate) {
                gatedSum += block;
                ++gated;
            }
    }
    result.Measured = true;
    result.Integrated = -0.691 + 10.0 * std::log10(gatedSum / double(gated));
    result.TruePeak = peak;
    return result;
}
