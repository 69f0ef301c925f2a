/*
 * Decides for each media answer whether it misbehaves and how, drawing from one seeded generator.
 * The methods share a lock, so draws from parallel answers do not mix, and a seed repeats its
 * faults for the same percentage and the same sequence of body lengths.
 */
#include "MediaChaos.h"

#include <algorithm>

std::string TMediaChaos::Configure(const httplib::Request& request)
{
    std::lock_guard<std::mutex> guard(FLock);
    if (request.has_param("reset")) {
        FPercent = 0;
        std::fill(std::begin(FCounts), std::end(FCounts), 0);
    }
    try {
        if (request.has_param("chaos"))
            FPercent = std::clamp(std::stoi(request.get_param_value("chaos")), 0, 100);
        if (request.has_param("seed"))
            FRandom.seed(std::stoull(request.get_param_value("seed")));
    } catch (...) {
    }
    return "chaos=" + std::to_string(FPercent) + "\n";
}

std::string TMediaChaos::Stats() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return "chaos_cut=" + std::to_string(FCounts[TChaosFault::KCut]) +
           "\nchaos_stall=" + std::to_string(FCounts[TChaosFault::KStall]) +
           "\nchaos_error=" + std::to_string(FCounts[TChaosFault::KError]) +
           "\nchaos_expire=" + std::to_string(FCounts[TChaosFault::KExpire]) + "\n";
}

TChaosFault TMediaChaos::Next(size_t length)
{
    std::lock_guard<std::mutex> guard(FLock);
    TChaosFault fault;
    if (FPercent <= 0 || int(FRandom() % 100) >= FPercent)
        return fault;
    fault.Kind = TChaosFault::EKind(1 + FRandom() % 4);
    // A cut or stall needs a byte on either side of it, so a one-byte body gets the error instead.
    if ((fault.Kind == TChaosFault::KCut || fault.Kind == TChaosFault::KStall) && length < 2)
        fault.Kind = TChaosFault::KError;
    // Lies within 1 to length - 1: for 10 bytes the draw is 0 to 8 and At is 1 to 9.
    if (length >= 2)
        fault.At = 1 + size_t(FRandom() % (length - 1));
    fault.StallMs = 1000 + int(FRandom() % 2000);
    ++FCounts[fault.Kind];
    return fault;
}
