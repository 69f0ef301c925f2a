// The records a conversion is described and reported with.
#pragma once

#include "Loudness.h"

#include <QString>

#include <cstdint>
#include <vector>

// One track of a song cut at its chapters: the output samples from
// StartSample up to the next track's start (the last: to the song's end).
struct TTrackOutput
{
    QString FileName;
    int64_t StartSample = 0;
};

// Where a conversion reads from. An empty ForceFormat lets the input be probed.
struct TInputOptions
{
    QString FileName;
    QString ForceFormat;
};

// What a conversion writes. Zero (or empty) keeps the input's value or the
// encoder's own default; times are in microseconds, bit rates in bits per second.
struct TOutputOptions
{
    QString FileName;
    QString FileExt;
    QString AudioCodec;
    int AudioChannels = 0;
    int AudioSampleRate = 0;
    int AudioBitrate = 0;
    // LAME's variable-bit-rate quality, 0 (best) to 9; -1 keeps the constant
    // AudioBitrate. A variable-rate stream is always encoded whole.
    int AudioVbrQuality = -1;
    bool DisableVideo = false;
    int VideoBitrate = 0;
    int64_t TimeStart = 0;
    int64_t TimeLength = 0;
    // Up to this many cores may encode one long song at once, each a segment
    // of it, joined into one stream as a single encoder would have written it.
    int Segments = 1;
    // Whether the song's loudness is measured (and reported), or also levelled.
    TLoudnessMode Loudness = TLoudnessMode::Off;
    // Two or more: the song is cut into these tracks, each a file of its own
    // with its own encoder delay and padding, their samples adding up to the
    // song's; the first starts at sample 0 and FileName is its file. Time
    // limits and segments do not apply; levelling takes one gain for all.
    std::vector<TTrackOutput> Tracks;
};

// How one task of an encoder ended.
struct TTerminateInfo
{
    int TaskIndex = -1;
    bool Finished = false;
    bool Exception = false;
    QString ExceptionMsg;
    // The written audio's loudness, when the output options asked for it.
    TLoudness Loudness;
    // A song cut into tracks: each track's loudness and that of all of them.
    std::vector<TLoudness> TrackLoudness;
    TLoudness AlbumLoudness;
};
