// When one song is encoded in segments on several cores at once. Both halves
// of the decision meet here: how many cores a conversion starting now may
// take (the session's business: other work that will want a core soon), and
// whether its song and output allow a joined encoding (the converter's).
#pragma once

#include <cstdint>

// What the session knows when a conversion is about to start.
struct TConversionLoad
{
    int Cores = 1;                 // conversions allowed at once (the machine's cores)
    int Running = 0;               // cores the running conversions hold
    int Waiting = 0;               // conversions queued behind this one
    bool OtherTasksActive = false; // a task resolving, downloading or ready to start
};

// Cores a conversion starting now may take: every core only when it runs
// alone and no other task is under way, whose end would want a core while
// this one holds them all; otherwise one.
int CoresForConversion(const TConversionLoad& load);

// What the converter knows once it has opened the song.
struct TSegmentQuery
{
    int Cores = 1;         // cores the conversion was given
    bool Joinable = false; // MP3 frames of a fixed size from the LAME encoder
    bool Vbr = false;      // a quality-driven bit rate: its frames' sizes do not fit a seam
    int64_t Samples = -1;  // output samples the song will have; -1 when unknown
    int SampleRate = 0;    // of the output
};

// How many segments to encode at once: 1 unless the song is longer than two
// minutes, the output is joinable constant-rate MP3 and more than one core
// was given; then one per core, each at least half a minute long.
int SegmentCount(const TSegmentQuery& query);
inline bool ShouldSegment(const TSegmentQuery& query)
{
    return SegmentCount(query) > 1;
}
