#include "NonFiniteSamples.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace {

template <typename T> bool AnyNonFinite(const uint8_t* data, int count)
{
    const T* samples = reinterpret_cast<const T*>(data);
    return std::any_of(samples, samples + count, [](T s) { return !std::isfinite(s); });
}

template <typename T> void Silence(uint8_t* data, int count)
{
    T* samples = reinterpret_cast<T*>(data);
    std::replace_if(
        samples, samples + count, [](T s) { return !std::isfinite(s); }, T(0));
}

template <typename T> bool SilenceOf(AVFrame* frame, bool planar)
{
    const int channels = frame->ch_layout.nb_channels;
    const int planes = planar ? channels : 1;
    const int count = planar ? frame->nb_samples : frame->nb_samples * channels;
    bool found = false;
    for (int p = 0; p < planes && !found; ++p)
        found = AnyNonFinite<T>(frame->extended_data[p], count);
    if (!found)
        return true;
    // Only a frame that needs it is copied out of a buffer it may share.
    if (av_frame_make_writable(frame) < 0)
        return false;
    for (int p = 0; p < planes; ++p)
        Silence<T>(frame->extended_data[p], count);
    return true;
}

} // namespace

bool SilenceNonFiniteSamples(AVFrame* frame)
{
    const AVSampleFormat format = AVSampleFormat(frame->format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_FLT:
        return SilenceOf<float>(frame, planar);
    case AV_SAMPLE_FMT_DBL:
        return SilenceOf<double>(frame, planar);
    default:
        return true;
    }
}
