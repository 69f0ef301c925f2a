/*
 * Parses every packet's header first, then searches each neighbouring pair of segments for a frame
 * where the later stream can replace the earlier one. A seam copies the reservoir bytes the later
 * frame needs over the earlier stream's last payloads and narrows the KeepFrom to KeepTo ranges on
 * both sides. Pairs must go in song order, since each raises the KeepFrom that bounds the next
 * pair's search and writes.
 */
#include "Mp3Join.h"

#include <algorithm>

namespace {

struct TFrameInfo
{
    int PayloadOffset = 0; // header, checksum and side information
    int MainDataBegin = 0; // bytes of earlier payload the frame's main data starts in
};

bool ParseFrame(const AVPacket* packet, TFrameInfo& info)
{
    const uint8_t* d = packet->data;
    if (!d || packet->size < 4 || d[0] != 0xFF || (d[1] & 0xE0) != 0xE0)
        return false;
    const int version = (d[1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int layer = (d[1] >> 1) & 3;   // 1 layer III
    if (layer != 1 || version == 1)
        return false;
    const bool mpeg1 = version == 3;
    const bool checksum = !(d[1] & 1);
    const bool mono = (d[3] >> 6) == 3;
    // A cleared protection bit means a two-byte checksum follows the header, so an MPEG-1 stereo
    // payload starts at 4 + 2 + 32 = 38 with it and at 36 without.
    const int sideStart = 4 + (checksum ? 2 : 0);
    const int side = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    if (packet->size < sideStart + side)
        return false;
    const uint8_t* s = d + sideStart;
    // MPEG-1 stores nine bits (0x12, 0x80 gives 36 + 1 = 37), the other versions eight, so the
    // pointer reaches back at most 511 or 255 bytes.
    info.MainDataBegin = mpeg1 ? (s[0] << 1) | (s[1] >> 7) : s[0];
    info.PayloadOffset = sideStart + side;
    return true;
}

struct TParsed
{
    TMp3Segment* Segment = nullptr;
    std::vector<TFrameInfo> Frames;
    size_t KeepFrom = 0;
    size_t KeepTo = 0;
};

// The last count payload bytes of packets [.., end) in order, or false when
// they hold fewer.
bool ReadTail(const TParsed& from, size_t end, int count, std::vector<uint8_t>& bytes)
{
    bytes.assign(size_t(count), 0);
    int left = count;
    // Fills bytes from its end: for a count of 500 and a last payload of 300, those land at 200 to
    // 499 and earlier packets supply the first 200. Headers and side information are left out
    // because the reservoir runs through payloads only.
    for (size_t i = end; i-- > 0 && left > 0;) {
        const AVPacket* packet = from.Segment->Packets[i].get();
        const int payload = packet->size - from.Frames[i].PayloadOffset;
        const int take = std::min(left, payload);
        std::copy_n(packet->data + packet->size - take, take, bytes.begin() + (left - take));
        left -= take;
    }
    return left == 0;
}

// Writes bytes over the payload tail of the kept packets [from.KeepFrom, end).
bool WriteTail(TParsed& to, size_t end, const std::vector<uint8_t>& bytes)
{
    int left = int(bytes.size());
    // Stops at KeepFrom, as bytes written into a dropped packet would never reach the joined
    // stream.
    for (size_t i = end; i-- > to.KeepFrom && left > 0;) {
        AVPacket* packet = to.Segment->Packets[i].get();
        const int payload = packet->size - to.Frames[i].PayloadOffset;
        const int take = std::min(left, payload);
        if (take > 0) {
            // The data may be shared with another reference, and this call may move it, so
            // packet->data is used for the copy only afterwards.
            if (av_packet_make_writable(packet) < 0)
                return false;
            std::copy_n(bytes.begin() + (left - take), take, packet->data + packet->size - take);
        }
        left -= take;
    }
    return left == 0;
}

} // namespace

std::vector<AVPacket*> JoinMp3Segments(std::vector<TMp3Segment>& segments)
{
    std::vector<TParsed> parsed(segments.size());
    for (size_t s = 0; s < segments.size(); ++s) {
        parsed[s].Segment = &segments[s];
        for (const TPacketPtr& packet : segments[s].Packets) {
            TFrameInfo info;
            if (!ParseFrame(packet.get(), info))
                return {};
            parsed[s].Frames.push_back(info);
        }
        parsed[s].KeepTo = segments[s].Packets.size();
    }
    for (size_t s = 1; s < parsed.size(); ++s) {
        TParsed& earlier = parsed[s - 1];
        TParsed& later = parsed[s];
        const int64_t earlierFirst = earlier.Segment->FirstFrame;
        const int64_t laterFirst = later.Segment->FirstFrame;
        bool joined = false;
        for (int64_t frame = later.Segment->Cut; !joined; ++frame) {
            const int64_t e = frame - earlierFirst;
            const int64_t l = frame - laterFirst;
            // The earlier stream's last frames were shaped by the end of its
            // input, not by the song: a seam keeps clear of them.
            if (l <= 0 || e <= int64_t(earlier.KeepFrom) || e + 4 >= int64_t(earlier.Frames.size()) ||
                l >= int64_t(later.Frames.size()))
                break;
            const int needed = later.Frames[size_t(l)].MainDataBegin;
            // The payload this back-pointer spans belongs to no frame before e, so it is free once
            // e is dropped. If it spans 120 bytes, a later frame needing 80 fits; one needing 200
            // moves the search on by a frame.
            if (needed > earlier.Frames[size_t(e)].MainDataBegin)
                continue;
            std::vector<uint8_t> bytes;
            if (!ReadTail(later, size_t(l), needed, bytes) || !WriteTail(earlier, size_t(e), bytes))
                return {};
            earlier.KeepTo = size_t(e);
            later.KeepFrom = size_t(l);
            joined = true;
        }
        if (!joined)
            return {};
    }
    std::vector<AVPacket*> kept;
    for (const TParsed& p : parsed)
        for (size_t i = p.KeepFrom; i < p.KeepTo; ++i)
            kept.push_back(p.Segment->Packets[i].get());
    return kept;
}
