#include "SegmentPlan.h"

#include <algorithm>

int CoresForConversion(const TConversionLoad& load)
{
    const bool alone = load.Running == 0 && load.Waiting == 0 && !load.OtherTasksActive;
    return alone ? std::max(1, load.Cores) : 1;
}

// Below two minutes the set-up of a second encoder and its priming eat most
// of what it saves. Longer songs take a segment per core down to half a
// minute each: each seam costs some 64 frames (1.7 s) of extra encoding, a
// twentieth of such a segment, and a later segment enters the input by
// seeking, so more segments do not mean more decoding.
int SegmentCount(const TSegmentQuery& query)
{
    if (query.Cores < 2 || !query.Joinable || query.Vbr || query.Samples < 0 || query.SampleRate <= 0)
        return 1;
    const int64_t minute = int64_t(query.SampleRate) * 60;
    if (query.Samples < 2 * minute)
        return 1;
    return int(std::clamp<int64_t>(query.Samples / (minute / 2), 1, query.Cores));
}
