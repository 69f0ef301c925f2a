// Random misbehaviour of the media answers, for soak runs: switched on with
// /admin/media?chaos=P&seed=S, each media answer then misbehaves with a
// probability of P percent, in one of these ways (picked at random):
//
//   cut      the body stops after a random part of it and the connection closes
//   stall    the body pauses for one to three seconds at a random place
//   error    503 with an error page
//   expire   the expire status (as an expired stream address)
//
// chaos=0 ends it. /admin/stats then counts each kind ("chaos_cut=N", ...).
#pragma once

#include <httplib.h>

#include <cstddef>
#include <mutex>
#include <random>
#include <string>

struct TChaosFault
{
    enum EKind
    {
        KNone,
        KCut,
        KStall,
        KError,
        KExpire
    };
    EKind Kind = KNone;
    size_t At = 0; // body bytes before the cut or the stall
    int StallMs = 0;
};

class TMediaChaos
{
public:
    // Applies the switches of an /admin/media request; the answer's lines.
    std::string Configure(const httplib::Request& request);
    std::string Stats() const;
    // The misbehaviour of the next answer, whose body holds length bytes.
    TChaosFault Next(size_t length);

private:
    mutable std::mutex FLock;
    int FPercent = 0;
    std::mt19937_64 FRandom{1};
    long long FCounts[5] = {};
};
