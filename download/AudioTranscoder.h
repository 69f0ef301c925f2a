// ConvertAudio: decodes the best audio stream of one media file and encodes it
// into a new audio file, packet by packet, so memory stays flat whatever the
// input's length. Runs on the caller's thread; the caller may cancel it.
// Here is the conversion's plan: the level pass, the segments or tracks, the
// loudness tags and the naming of the result; the passes themselves are
// FFPipeline's.
#pragma once

#include "FFOptions.h"

#include <atomic>

// The output is written under a temporary name beside output.FileName and
// renamed when complete; on failure or cancellation no file is left under the
// final name. TaskIndex of the result is left at -1 for the caller to fill.
TTerminateInfo ConvertAudio(const TInputOptions& input, const TOutputOptions& output,
                            const std::atomic<bool>& cancel);
