// Joining MP3 streams that separate encoders wrote for consecutive stretches
// of one song into the stream one encoder would have written.
//
// Each later segment's encoder started on input a whole number of frames
// before its nominal cut, so its frame i covers the same sound as frame
// FirstFrame + i of the song. A seam is a frame at or after the cut whose
// back-pointer into the bit reservoir (main_data_begin) reaches no further
// than the earlier stream left free there: the bytes it refers to are copied
// into that free tail, so no kept frame refers to bits of a dropped one.
#pragma once

#include "AVSupport.h"

#include <cstdint>
#include <vector>

using TPacketPtr = std::unique_ptr<AVPacket, AVSupport::TPacketCloser>;

struct TMp3Segment
{
    int64_t FirstFrame = 0; // the song's frame the segment's first packet covers
    int64_t Cut = 0;        // the frame from which on the segment should take over
    std::vector<TPacketPtr> Packets;
};

// Ordered packets of the joined stream (owned by segments, whose tail bytes
// may have been rewritten); empty when some packet is not an MPEG audio
// layer III frame or no seam was found within the earlier segment's margin.
std::vector<AVPacket*> JoinMp3Segments(std::vector<TMp3Segment>& segments);
