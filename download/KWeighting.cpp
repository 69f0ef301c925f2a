/*
 * Filters audio through a shelf and a high pass, carrying each channel's four state values from
 * one call to the next. The constructor designs both stages in double and derives four matrices
 * that advance a channel by four samples at once. Filter hands channels in pairs to FilterSide,
 * which applies the matrices and leaves the last few samples to Step. Both paths share FStates, so
 * a signal can be cut into calls of any length.
 */
#include "KWeighting.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using TFloat4 = float __attribute__((vector_size(16)));
using TDoubleBiquad = TKWeighting::TBiquad;

TFloat4 Load4(const float* at)
{
    TFloat4 value;
    // Copied rather than cast, since the sample pointers need not be aligned to 16 bytes.
    std::memcpy(&value, at, sizeof value);
    return value;
}

void Store4(float* at, TFloat4 value)
{
    std::memcpy(at, &value, sizeof value);
}

TFloat4 Column(const std::array<float, 4>& column)
{
    return Load4(column.data());
}

// One sample through a stage in double, for working out the four-sample step.
double StepStage(const TDoubleBiquad& c, double* state, double x)
{
    // y comes first because both updates feed it back; state[0] must then take the old state[1]
    // before that is overwritten.
    const double y = c[0] * x + state[0];
    state[0] = c[1] * x - c[3] * y + state[1];
    state[1] = c[2] * x - c[4] * y;
    return y;
}

} // namespace

TKWeighting::TBiquad TKWeighting::Shelf(int sampleRate)
{
    // The shelf's analogue prototype: +4 dB above about 1682 Hz.
    const double f0 = 1681.974450955533;
    const double gainDb = 3.999843853973347;
    const double q = 0.7071752369554196;
    const double k = std::tan(M_PI * f0 / sampleRate);
    const double vh = std::pow(10.0, gainDb / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    // Dividing by a0 makes the leading feedback coefficient 1, as the step functions assume. The
    // gain is 1 at zero frequency and vh, about 1.585, at half the sample rate.
    return {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
            2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

TKWeighting::TBiquad TKWeighting::HighPass(int sampleRate)
{
    // The high pass's: about 38 Hz, Q one half.
    const double f0 = 38.13547087602444;
    const double q = 0.5003270373238773;
    const double k = std::tan(M_PI * f0 / sampleRate);
    const double a0 = 1.0 + k / q + k * k;
    // The numerator sums to zero, so a constant offset is filtered out. It is left undivided by
    // a0, unlike the shelf's.
    return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

// A negative count becomes zero states; cast to size_t directly it would ask for a huge vector.
TKWeighting::TKWeighting(int sampleRate, int channels) : FStates(size_t(std::max(channels, 0)))
{
    const TBiquad shelf = Shelf(sampleRate);
    const TBiquad highPass = HighPass(sampleRate);
    for (size_t i = 0; i < 5; ++i) {
        FShelf[i] = float(shelf[i]);
        FHighPass[i] = float(highPass[i]);
    }
    // The four-sample step is linear in the state and the inputs: its
    // matrices are the responses to each unit state and each unit input.
    auto run = [&](const std::array<double, 4>& start, const std::array<double, 4>& inputs,
                   std::array<float, 4>& outputs, std::array<float, 4>& end) {
        std::array<double, 4> state = start;
        // Runs in double and rounds only the finished responses to float, so rounding does not
        // build up across the four samples.
        for (size_t i = 0; i < 4; ++i) {
            const double shelved = StepStage(shelf, state.data(), inputs[i]);
            outputs[i] = float(StepStage(highPass, state.data() + 2, shelved));
        }
        for (size_t i = 0; i < 4; ++i)
            end[i] = float(state[i]);
    };
    for (size_t j = 0; j < 4; ++j) {
        std::array<double, 4> unit{};
        unit[j] = 1;
        // Column j is the response to a single 1 at place j. For example, FInputToOutput[3] is
        // zero in its first three rows, as the fourth input cannot affect earlier outputs.
        run(unit, {}, FToOutput[j], FToState[j]);
        run({}, unit, FInputToOutput[j], FInputToState[j]);
    }
}

float TKWeighting::Step(TState& state, float x) const
{
    const float shelved = FShelf[0] * x + state[0];
    state[0] = FShelf[1] * x - FShelf[3] * shelved + state[1];
    state[1] = FShelf[2] * x - FShelf[4] * shelved;
    const float y = FHighPass[0] * shelved + state[2];
    state[2] = FHighPass[1] * shelved - FHighPass[3] * y + state[3];
    state[3] = FHighPass[2] * shelved - FHighPass[4] * y;
    return y;
}

void TKWeighting::Filter(const float* const* in, float* const* out, int count)
{
    const int channels = int(FStates.size());
    int c = 0;
    // Five channels run as two pairs and a single one.
    for (; c + 2 <= channels; c += 2) {
        TState* states[] = {&FStates[size_t(c)], &FStates[size_t(c) + 1]};
        FilterSide<2>(states, in + c, out + c, count);
    }
    if (c < channels) {
        TState* states[] = {&FStates[size_t(c)]};
        FilterSide<1>(states, in + c, out + c, count);
    }
}

template <int Channels>
void TKWeighting::FilterSide(TState* const* states, const float* const* in, float* const* out,
                             int count) const
{
    const TFloat4 so0 = Column(FToOutput[0]), so1 = Column(FToOutput[1]), so2 = Column(FToOutput[2]),
                  so3 = Column(FToOutput[3]);
    const TFloat4 io0 = Column(FInputToOutput[0]), io1 = Column(FInputToOutput[1]),
                  io2 = Column(FInputToOutput[2]), io3 = Column(FInputToOutput[3]);
    const TFloat4 ss0 = Column(FToState[0]), ss1 = Column(FToState[1]), ss2 = Column(FToState[2]),
                  ss3 = Column(FToState[3]);
    const TFloat4 is0 = Column(FInputToState[0]), is1 = Column(FInputToState[1]),
                  is2 = Column(FInputToState[2]), is3 = Column(FInputToState[3]);
    TFloat4 state[Channels];
    for (int c = 0; c < Channels; ++c)
        state[c] = Column(*states[c]);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
#pragma GCC unroll 2
        for (int c = 0; c < Channels; ++c) {
            const TFloat4 x = Load4(in[c] + i);
            // The state from before this step: the outputs and the next state are both computed
            // from it.
            const TFloat4 s = state[c];
            // The inputs' part does not wait for the state.
            const TFloat4 fromInput = (io0 * x[0] + io1 * x[1]) + (io2 * x[2] + io3 * x[3]);
            const TFloat4 toState = (is0 * x[0] + is1 * x[1]) + (is2 * x[2] + is3 * x[3]);
            Store4(out[c] + i, fromInput + ((so0 * s[0] + so1 * s[1]) + (so2 * s[2] + so3 * s[3])));
            state[c] = toState + ((ss0 * s[0] + ss1 * s[1]) + (ss2 * s[2] + ss3 * s[3]));
        }
    }
    for (int c = 0; c < Channels; ++c) {
        // The state goes back before the tail, because Step continues from the stored values. With
        // a count of 1023, 255 vector steps cover 1020 samples and Step does the last three.
        Store4(states[c]->data(), state[c]);
        for (int j = i; j < count; ++j)
            out[c][j] = Step(*states[c], in[c][j]);
    }
}
