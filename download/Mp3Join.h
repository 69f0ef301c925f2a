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

#include "PacketSpool.h"

#include <cstdint>
#include <vector>

struct TMp3Segment
{
    TMp3Segment(const QStringList& spoolFolders, size_t keepFirst, size_t keepLast);

    int64_t FirstFrame = 0; // the song's frame the segment's first packet covers
    int64_t Cut = 0;        // the frame from which on the segment should take over
    TPacketSpool Packets;
    // After JoinMp3Segments: the segment's packets [KeepFrom, KeepTo) make its
    // part of the joined stream.
    int64_t KeepFrom = 0;
    int64_t KeepTo = 0;
};

// An MPEG audio layer III frame.
bool IsMp3Frame(const AVPacket* packet);

// Finds the seams, rewriting the tail bytes of the packets before each (all
// held in memory), and sets each segment's kept packets. False when some
// packet is not an MPEG audio layer III frame or no seam was found within
// the earlier segment's margin (or among the packets in memory).
bool JoinMp3Segments(std::vector<TMp3Segment>& segments);
