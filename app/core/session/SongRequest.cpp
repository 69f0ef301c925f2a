#include "SongRequest.h"

#include "StartConversion.h"

#include <iterator>

namespace {

// Index 4, "best (VBR)", came after the four constant rates, so that a saved
// "MusicBitrate" keeps its meaning.
constexpr int kBitrates[] = {64, 128, 192, 320, KBitrateBestVbr};
constexpr int kBitrateCount = int(std::size(kBitrates));

} // namespace

int BitrateFromIndex(int index)
{
    return IsBitrateIndex(index) ? kBitrates[index] : 0;
}

int IndexFromBitrate(int bitrate)
{
    for (int i = 0; i < kBitrateCount; ++i) {
        if (kBitrates[i] == bitrate)
            return i;
    }
    return -1;
}

bool IsBitrateIndex(int index)
{
    return index >= 0 && index < kBitrateCount;
}
