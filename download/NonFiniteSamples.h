// Decoded float samples that are no numbers (NaN, infinities) made silence:
// the resampler and the encoder would turn them into full-scale sound.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

// Zeroes every NaN or infinite sample of a float or double frame; other
// formats hold none. False when the frame could not be made writable.
bool SilenceNonFiniteSamples(AVFrame* frame);
