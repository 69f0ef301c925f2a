// TLoudnessMeter: EBU R128 integrated loudness (K-weighted, gated 400 ms
// blocks every 100 ms) and true peak of the samples a conversion hands to its
// encoder, in one pass over them as they are. One meter per stretch of the
// song; the meters of a song's segments are combined as one.
#pragma once

#include "KWeighting.h"
#include "Loudness.h"
#include "TruePeakMeter.h"

#include <array>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/samplefmt.h>
}

class TLoudnessMeter
{
public:
    // Raises AVSupport::TConvertError when the meter cannot be set up.
    TLoudnessMeter(int channels, int sampleRate, AVSampleFormat format);
    TLoudnessMeter(const TLoudnessMeter&) = delete;
    TLoudnessMeter& operator=(const TLoudnessMeter&) = delete;

    // Samples [offset, offset + count) of data, laid out as the format says
    // (one plane per channel, or one interleaved).
    void Add(uint8_t* const* data, int offset, int count);
    // Samples just before the first measured, laid out alike: the filters
    // start from them, as they would in a run over the whole song, and not
    // from silence.
    void Prime(uint8_t* const* data, int offset, int count);

    // The loudness of the meters' samples as if measured in one run (their
    // blocks gated together); not Measured when no 400 ms block passes the
    // absolute gate (silence, or a song shorter than a block).
    static TLoudness Combine(const std::vector<const TLoudnessMeter*>& meters);
    TLoudness Result() const { return Combine({this}); }

private:
    const float* Samples(uint8_t* const* data, int channel, int offset, int count);
    // K-weights samples [offset, offset + count) (at most one chunk) into
    // FWeighted, and measures their true peak or only primes its filter.
    void WeighChunk(uint8_t* const* data, int offset, int count, bool measurePeaks);
    void EndHop();

    const AVSampleFormat FFormat;
    const int FChannels;
    const int FHopLength; // samples in 100 ms
    std::vector<double> FWeights;
    std::vector<TTruePeakMeter> FPeaks;
    TKWeighting FFilter;
    // The channels' samples as floats (where they are not already), and
    // K-weighted.
    std::vector<float> FConverted;
    std::vector<float> FWeighted;
    // The hop being filled: its channels' weighted sums of squares so far,
    // and how many samples it has; the last three complete hops' sums.
    double FHopEnergy = 0;
    int FHopFill = 0;
    std::array<double, 3> FRecentHops{};
    int64_t FHops = 0;
    // The mean square of every 400 ms block loud enough to pass the
    // absolute gate.
    std::vector<double> FBlocks;
};
