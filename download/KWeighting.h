// TKWeighting: the K-weighting loudness filter (a high shelf of +4 dB above
// about 1.7 kHz, then a high pass at about 38 Hz) of a song's channels,
// designed for any sample rate from its analogue prototypes by the bilinear
// transform. Runs four samples a step, so that the recursion costs one
// chain of vector operations per four samples instead of one per sample,
// and two channels side by side, so that each one's chain fills the other's
// waits.
#pragma once

#include <array>
#include <vector>

class TKWeighting
{
public:
    TKWeighting(int sampleRate, int channels);

    // The K-weighted samples of in[c][0, count) into out[c] for every
    // channel c, continuing the samples filtered before.
    void Filter(const float* const* in, float* const* out, int count);

    // Both stages' coefficients, b0 b1 b2 a1 a2 (a0 = 1), at this rate.
    using TBiquad = std::array<double, 5>;
    static TBiquad Shelf(int sampleRate);
    static TBiquad HighPass(int sampleRate);

private:
    using TState = std::array<float, 4>;
    // One sample through both stages (transposed direct form II; the state
    // is the shelf's two values, then the high pass's).
    float Step(TState& state, float x) const;
    template <int Channels>
    void FilterSide(TState* const* states, const float* const* in, float* const* out, int count) const;

    std::array<float, 5> FShelf{};
    std::array<float, 5> FHighPass{};
    std::vector<TState> FStates;
    // Four samples at once: the outputs are FToOutput (by state) and
    // FInputToOutput (by input) applied to the state and the four inputs,
    // the next state FToState and FInputToState. Columns, each four floats.
    std::array<std::array<float, 4>, 4> FToOutput{};
    std::array<std::array<float, 4>, 4> FInputToOutput{};
    std::array<std::array<float, 4>, 4> FToState{};
    std::array<std::array<float, 4>, 4> FInputToState{};
};
