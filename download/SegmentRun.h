// RunSplit: a song encoded in several segments at once, each on its own
// thread, and the segments joined into one stream (SegmentPlan decides how
// many, Mp3Join finds the seams).
#pragma once

#include "Mp3Join.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A segment could not be found in the input by its timestamps; it is then
// decoded from the song's start.
class TNoSeek
{
};

// One prepared encoding pipeline, as RunSplit drives it.
class ISegmentEncoder
{
public:
    virtual ~ISegmentEncoder() = default;
    virtual int FrameSize() const = 0;
    virtual int64_t ExpectedSamples() const = 0;
    // Encodes the output samples [start, start + length) (length -1: to the
    // end) into packets timed from the segment's own start. With seek, the
    // input is entered near start; throws TNoSeek when it cannot be exactly.
    virtual void RunSegment(int64_t start, int64_t length, TPacketSpool& packets, bool seek) = 0;
    // Before RunSegment: the samples [from, to) of the segment (counted from
    // its own start; to -1: to the end) that the joined song takes from it,
    // from its cut to the next one. An encoder that measures its sound
    // measures these, so that the segments' measures add up to the song's.
    virtual void SetOwnStretch(int64_t from, int64_t to)
    {
        (void)from;
        (void)to;
    }
};

// Frames each later segment's encoder runs before its cut, so that its
// psychoacoustic state has settled by the seam; and frames the earlier one
// runs past the cut, so that a seam its bit reservoir can take is found.
constexpr int64_t KPrimingFrames = 16;
constexpr int64_t KMarginFrames = 48;

// Packets a segment keeps in memory at its start and at its end: the
// stretches a seam may fall in, with room for the bytes a seam moves. The
// rest waits on disk, so that memory stays flat whatever the song's length.
constexpr size_t KSpoolKeptFrames = size_t(KPrimingFrames + KMarginFrames + 32);

// Hands each packet of the joined stream, in order, to write.
using TJoinedStream = std::function<void(const std::function<void(AVPacket*)>& write)>;

// Encodes the song in count segments at once, first's on the calling thread
// and each later one on a pipeline of its own from makeEncoder, and hands the
// joined packets (times in samples of the song) to writeJoined. Each
// segment's packets beyond those it keeps in memory wait in a nameless file
// in the first of spoolFolders that takes one. False, with nothing written,
// when the streams could not be joined. A segment's error is rethrown once
// all have ended. segmentDone, when given, sees each segment's encoder (by the
// segment's index) once it has encoded its stretch, on that segment's thread.
bool RunSplit(ISegmentEncoder& first, int count,
              const std::function<std::unique_ptr<ISegmentEncoder>()>& makeEncoder,
              const std::function<void(const TJoinedStream&)>& writeJoined, const QStringList& spoolFolders,
              const std::function<void(size_t, ISegmentEncoder&)>& segmentDone = {});
