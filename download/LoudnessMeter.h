// TLoudnessMeter: EBU R128 integrated loudness and true peak of the samples a
// conversion hands to its encoder, on libebur128. One meter per stretch of
// the song; the meters of a song's segments are combined as one.
#pragma once

#include "Loudness.h"

#include <cstdint>
#include <vector>

#include <ebur128.h>

extern "C" {
#include <libavutil/samplefmt.h>
}

class TLoudnessMeter
{
public:
    // Raises AVSupport::TConvertError when the meter cannot be set up.
    TLoudnessMeter(int channels, int sampleRate, AVSampleFormat format);
    ~TLoudnessMeter();
    TLoudnessMeter(const TLoudnessMeter&) = delete;
    TLoudnessMeter& operator=(const TLoudnessMeter&) = delete;

    // Samples [offset, offset + count) of data, laid out as the format says
    // (one plane per channel, or one interleaved).
    void Add(uint8_t* const* data, int offset, int count);

    // The loudness of the meters' samples as if measured in one run (their
    // blocks gated together); not Measured for silence or no samples.
    static TLoudness Combine(const std::vector<const TLoudnessMeter*>& meters);
    TLoudness Result() const { return Combine({this}); }

private:
    ebur128_state* FState = nullptr;
    const AVSampleFormat FFormat;
    const int FChannels;
    std::vector<float> FInterleaved;
};

// Multiplies samples [offset, offset + count) of data by factor; integer
// samples are held at their format's limits.
void ScaleSamples(uint8_t* const* data, int offset, int count, AVSampleFormat format, int channels,
                  double factor);
