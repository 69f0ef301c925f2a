#include "Loudness.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>

QString LoudnessModeName(TLoudnessMode mode)
{
    switch (mode) {
    case TLoudnessMode::Off:
        return QStringLiteral("off");
    case TLoudnessMode::Level:
        return QStringLiteral("level");
    case TLoudnessMode::Tag:
        break;
    }
    // Outside the switch, so a value that is no enumerator also gets a word.
    return QStringLiteral("tag");
}

bool ParseLoudnessMode(const QString& name, TLoudnessMode& mode)
{
    // Compares with LoudnessModeName's own words, so reading and writing cannot drift apart. On
    // failure mode is left untouched.
    for (const TLoudnessMode candidate : {TLoudnessMode::Off, TLoudnessMode::Tag, TLoudnessMode::Level})
        if (name.compare(LoudnessModeName(candidate), Qt::CaseInsensitive) == 0) {
            mode = candidate;
            return true;
        }
    return false;
}

TLoudnessMode LoudnessModeFromNumber(int value)
{
    switch (value) {
    case int(TLoudnessMode::Off):
        return TLoudnessMode::Off;
    case int(TLoudnessMode::Level):
        return TLoudnessMode::Level;
    default:
        return TLoudnessMode::Tag;
    }
}

namespace {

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

namespace Loudness {

double TrackGain(const TLoudness& loudness)
{
    return KReplayGainReference - loudness.Integrated;
}

QString TrackGainText(const TLoudness& loudness)
{
    // Rounded first, so that a tiny negative gain is not written "-0.00".
    const double gain = std::round(TrackGain(loudness) * 100.0) / 100.0;
    return QString::asprintf("%.2f dB", gain == 0.0 ? 0.0 : gain);
}

QString TrackPeakText(const TLoudness& loudness)
{
    return QString::asprintf("%.6f", loudness.TruePeak);
}

double LevelGain(const TLoudness& measured)
{
    if (!measured.Measured)
        return 0;
    const double toTarget = KLevelTarget - measured.Integrated;
    // A peak of zero has no logarithm and sets no limit.
    if (measured.TruePeak <= 0)
        return toTarget;
    const double peakDb = 20.0 * std::log10(measured.TruePeak);
    // At -20 LUFS and a peak of 0.5 (-6.02 dB), the target asks for +6 dB but the ceiling allows
    // -1 - 1 + 6.02 = 4.02 dB, which wins.
    const double toCeiling = KLevelCeiling - KEncoderHeadroom - peakDb;
    return std::min(toTarget, toCeiling);
}

TLoudness Scaled(const TLoudness& measured, double gainDb)
{
    TLoudness scaled = measured;
    if (!measured.Measured)
        return scaled;
    scaled.Integrated += gainDb;
    // Decibels add to the loudness but multiply the linear peak: +6.02 dB about doubles it.
    scaled.TruePeak *= std::pow(10.0, gainDb / 20.0);
    return scaled;
}

void ScaleSamples(uint8_t* const* data, int offset, int count, const TSampleLayout& layout, double factor)
{
    if (count <= 0 || factor == 1.0)
        return;
    switch (layout.Type) {
    case TSampleType::Int16:
        return ScalePlanes<int16_t>(data, layout.Planar, layout.Channels, offset, count, factor);
    case TSampleType::Int32:
        return ScalePlanes<int32_t>(data, layout.Planar, layout.Channels, offset, count, factor);
    case TSampleType::Float:
        return ScalePlanes<float>(data, layout.Planar, layout.Channels, offset, count, factor);
    case TSampleType::Double:
        return ScalePlanes<double>(data, layout.Planar, layout.Channels, offset, count, factor);
    }
}

} // namespace Loudness
