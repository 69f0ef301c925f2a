#include "SegmentPlan.h"

#include <algorithm>

int CoresForConversion(const TConversionLoad& load)
{
    const bool alone = load.Running == 0 && load.Waiting == 0 && !load.OtherTasksActive;
    return alone ? std::max(1, load.Cores) : 1;
}

// Below two minutes the set-up of a second encoder and its priming eat most
// of what it saves; each segment gets at least a minute.
int SegmentCount(const TSegmentQuery& query)
{
    if (query.Cores < 2 || !query.Joinable || query.Vbr || query.Samples < 0 || query.SampleRate <= 0)
        return 1;
    const int64_t minute = int64_t(query.SampleRate) * 60;
    if (query.Samples < 2 * minute)
        return 1;
    return int(std::clamp<int64_t>(query.Samples / minute, 1, query.Cores));
}
