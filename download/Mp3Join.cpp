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

// The frames of a segment held in memory, parsed; the spilled ones between
// its first and its last packets have none.
struct TParsed
{
    TMp3Segment* Segment = nullptr;
    std::vector<TFrameInfo> First;
    std::vector<TFrameInfo> Last;
    int64_t Count = 0;
    int64_t KeepFrom = 0;

    bool Parse(TMp3Segment& segment)
    {
        Segment = &segment;
        const TPacketSpool& spool = segment.Packets;
        Count = spool.Count();
        if (!spool.SpilledPassed())
            return false;
        for (int64_t i = 0; i < Count; ++i) {
            const AVPacket* packet = spool.InMemory(i);
            if (!packet) {
                i = Count - (spool.InMemoryCount() - int64_t(First.size())) - 1;
                continue;
            }
            TFrameInfo info;
            if (!ParseFrame(packet, info))
                return false;
            (int64_t(First.size()) == i ? First : Last).push_back(info);
        }
        return true;
    }
    // Frame i's packet and its figures, or false when it is not in memory.
    bool Frame(int64_t i, AVPacket*& packet, TFrameInfo& info) const
    {
        packet = Segment->Packets.InMemory(i);
        if (!packet)
            return false;
        if (i < int64_t(First.size()))
            info = First[size_t(i)];
        else
            info = Last[size_t(i - (Count - int64_t(Last.size())))];
        return true;
    }
};

// The last count payload bytes of packets [.., end) in order, or false when
// they hold fewer (or are not all in memory).
bool ReadTail(const TParsed& from, int64_t end, int count, std::vector<uint8_t>& bytes)
{
    bytes.assign(size_t(count), 0);
    int left = count;
    for (int64_t i = end; i-- > 0 && left > 0;) {
        AVPacket* packet = nullptr;
        TFrameInfo info;
        if (!from.Frame(i, packet, info))
            return false;
        const int payload = packet->size - info.PayloadOffset;
        const int take = std::min(left, payload);
        std::copy_n(packet->data + packet->size - take, take, bytes.begin() + (left - take));
        left -= take;
    }
    return left == 0;
}

// Writes bytes over the payload tail of the kept packets [to.KeepFrom, end).
bool WriteTail(TParsed& to, int64_t end, const std::vector<uint8_t>& bytes)
{
    int left = int(bytes.size());
    for (int64_t i = end; i-- > to.KeepFrom && left > 0;) {
        AVPacket* packet = nullptr;
        TFrameInfo info;
        if (!to.Frame(i, packet, info))
            return false;
        const int payload = packet->size - info.PayloadOffset;
        const int take = std::min(left, payload);
        if (take > 0) {
            if (av_packet_make_writable(packet) < 0)
                return false;
            std::copy_n(bytes.begin() + (left - take), take, packet->data + packet->size - take);
        }
        left -= take;
    }
    return left == 0;
}

} // namespace

TMp3Segment::TMp3Segment(const QStringList& spoolFolders, size_t keepFirst, size_t keepLast)
    : Packets(spoolFolders, keepFirst, keepLast, IsMp3Frame)
{
}

bool IsMp3Frame(const AVPacket* packet)
{
    TFrameInfo info;
    return ParseFrame(packet, info);
}

bool JoinMp3Segments(std::vector<TMp3Segment>& segments)
{
    std::vector<TParsed> parsed(segments.size());
    for (size_t s = 0; s < segments.size(); ++s)
        if (!parsed[s].Parse(segments[s]))
            return false;
    std::vector<int64_t> keepTo(segments.size());
    for (size_t s = 0; s < segments.size(); ++s)
        keepTo[s] = parsed[s].Count;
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
            if (l <= 0 || e <= earlier.KeepFrom || e + 4 >= earlier.Count || l >= later.Count)
                break;
            AVPacket* packet = nullptr;
            TFrameInfo laterInfo, earlierInfo;
            if (!later.Frame(l, packet, laterInfo) || !earlier.Frame(e, packet, earlierInfo))
                return false;
            const int needed = laterInfo.MainDataBegin;
            if (needed > earlierInfo.MainDataBegin)
                continue;
            std::vector<uint8_t> bytes;
            if (!ReadTail(later, l, needed, bytes) || !WriteTail(earlier, e, bytes))
                return false;
            keepTo[s - 1] = e;
            later.KeepFrom = l;
            joined = true;
        }
        if (!joined)
            return false;
    }
    for (size_t s = 0; s < segments.size(); ++s) {
        segments[s].KeepFrom = parsed[s].KeepFrom;
        segments[s].KeepTo = keepTo[s];
    }
    return true;
}
