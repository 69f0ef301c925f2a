#include "LoudnessMeter.h"

#include "AVSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Sample i of channel c as a float of full scale 1.0.
template <typename T> float AsFloat(T value)
{
    if constexpr (std::is_floating_point_v<T>)
        return float(value);
    else
        return float(double(value) / -double(std::numeric_limits<T>::min()));
}

template <typename T>
void Interleave(uint8_t* const* data, bool planar, int channels, int offset, int count, float* out)
{
    if (planar) {
        for (int c = 0; c < channels; ++c) {
            const T* plane = reinterpret_cast<const T*>(data[c]) + offset;
            for (int i = 0; i < count; ++i)
                out[ptrdiff_t(i) * channels + c] = AsFloat(plane[i]);
        }
        return;
    }
    const T* packed = reinterpret_cast<const T*>(data[0]) + ptrdiff_t(offset) * channels;
    const ptrdiff_t total = ptrdiff_t(count) * channels;
    for (ptrdiff_t i = 0; i < total; ++i)
        out[i] = AsFloat(packed[i]);
}

template <typename T> void Scale(T* samples, ptrdiff_t count, double factor)
{
    for (ptrdiff_t i = 0; i < count; ++i) {
        if constexpr (std::is_floating_point_v<T>) {
            samples[i] = T(samples[i] * factor);
        } else {
            const double scaled = std::round(double(samples[i]) * factor);
            samples[i] = T(std::clamp(scaled, double(std::numeric_limits<T>::min()),
                                      double(std::numeric_limits<T>::max())));
        }
    }
}

template <typename T>
void ScalePlanes(uint8_t* const* data, bool planar, int channels, int offset, int count, double factor)
{
    if (planar) {
        for (int c = 0; c < channels; ++c)
            Scale(reinterpret_cast<T*>(data[c]) + offset, count, factor);
        return;
    }
    Scale(reinterpret_cast<T*>(data[0]) + ptrdiff_t(offset) * channels, ptrdiff_t(count) * channels, factor);
}

} // namespace

TLoudnessMeter::TLoudnessMeter(int channels, int sampleRate, AVSampleFormat format)
    : FFormat(format), FChannels(channels)
{
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_DBL:
        break;
    default:
        AVSupport::Fail(QStringLiteral("The loudness of %1 samples cannot be measured.")
                            .arg(QLatin1String(av_get_sample_fmt_name(format))));
    }
    if (channels <= 0 || sampleRate <= 0)
        AVSupport::Fail(QStringLiteral("The loudness of this audio cannot be measured."));
    FState = ebur128_init(unsigned(channels), static_cast<unsigned long>(sampleRate),
                          EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    if (!FState)
        AVSupport::Fail(QStringLiteral("Out of memory."));
}

TLoudnessMeter::~TLoudnessMeter()
{
    ebur128_destroy(&FState);
}

void TLoudnessMeter::Add(uint8_t* const* data, int offset, int count)
{
    if (count <= 0)
        return;
    const size_t needed = size_t(count) * size_t(FChannels);
    if (FInterleaved.size() < needed)
        FInterleaved.resize(needed);
    const bool planar = av_sample_fmt_is_planar(FFormat);
    float* out = FInterleaved.data();
    switch (av_get_packed_sample_fmt(FFormat)) {
    case AV_SAMPLE_FMT_S16:
        Interleave<int16_t>(data, planar, FChannels, offset, count, out);
        break;
    case AV_SAMPLE_FMT_S32:
        Interleave<int32_t>(data, planar, FChannels, offset, count, out);
        break;
    case AV_SAMPLE_FMT_FLT:
        Interleave<float>(data, planar, FChannels, offset, count, out);
        break;
    default:
        Interleave<double>(data, planar, FChannels, offset, count, out);
        break;
    }
    if (ebur128_add_frames_float(FState, out, size_t(count)) != EBUR128_SUCCESS)
        AVSupport::Fail(QStringLiteral("Out of memory."));
}

TLoudness TLoudnessMeter::Combine(const std::vector<const TLoudnessMeter*>& meters)
{
    TLoudness result;
    std::vector<ebur128_state*> states;
    double peak = 0;
    for (const TLoudnessMeter* meter : meters) {
        if (!meter)
            continue;
        states.push_back(meter->FState);
        for (int c = 0; c < meter->FChannels; ++c) {
            double channelPeak = 0;
            if (ebur128_true_peak(meter->FState, unsigned(c), &channelPeak) == EBUR128_SUCCESS)
                peak = std::max(peak, channelPeak);
        }
    }
    double integrated = -HUGE_VAL;
    if (states.empty() ||
        ebur128_loudness_global_multiple(states.data(), states.size(), &integrated) != EBUR128_SUCCESS ||
        !std::isfinite(integrated))
        return result;
    result.Measured = true;
    result.Integrated = integrated;
    result.TruePeak = peak;
    return result;
}

void ScaleSamples(uint8_t* const* data, int offset, int count, AVSampleFormat format, int channels,
                  double factor)
{
    if (count <= 0 || factor == 1.0)
        return;
    const bool planar = av_sample_fmt_is_planar(format);
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_S16:
        ScalePlanes<int16_t>(data, planar, channels, offset, count, factor);
        break;
    case AV_SAMPLE_FMT_S32:
        ScalePlanes<int32_t>(data, planar, channels, offset, count, factor);
        break;
    case AV_SAMPLE_FMT_FLT:
        ScalePlanes<float>(data, planar, channels, offset, count, factor);
        break;
    case AV_SAMPLE_FMT_DBL:
        ScalePlanes<double>(data, planar, channels, offset, count, factor);
        break;
    default:
        AVSupport::Fail(QStringLiteral("The audio of %1 samples cannot be levelled.")
                            .arg(QLatin1String(av_get_sample_fmt_name(format))));
    }
}
