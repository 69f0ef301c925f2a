// Even loudness: what a conversion measures of a song and what follows from
// it, the ReplayGain 2.0 values written into the tag, the gain that levels
// the song and the levelling of its samples. No library types here; the
// measuring is LoudnessMeter's.
#pragma once

#include <QString>

#include <cstdint>

// What a conversion does about loudness. The numbers are the setting's.
enum class TLoudnessMode
{
    Off = 0,   // nothing measured, nothing written
    Tag = 1,   // measured while converting, written as ReplayGain tags
    Level = 2, // measured first, the song scaled to KLevelTarget, then tagged
};

// The setting's word for a mode ("off", "tag", "level") and back; false for
// a word that names none.
QString LoudnessModeName(TLoudnessMode mode);
bool ParseLoudnessMode(const QString& name, TLoudnessMode& mode);
// A stored number as a mode; anything unknown is the default, Tag.
TLoudnessMode LoudnessModeFromNumber(int value);

// What the written file's audio measures: integrated loudness (EBU R128, in
// LUFS) and true peak (linear, 1.0 = full scale). Measured is false when
// nothing was measured or the song is silence throughout.
struct TLoudness
{
    bool Measured = false;
    double Integrated = 0;
    double TruePeak = 0;
};

namespace Loudness {

// ReplayGain 2.0's reference level: a song's gain brings it there.
inline constexpr double KReplayGainReference = -18.0;
// Where levelling puts a song, and the true peak it never passes.
inline constexpr double KLevelTarget = -14.0;
inline constexpr double KLevelCeiling = -1.0;
// Kept free below the ceiling for what the MP3 encoder adds to the peaks.
inline constexpr double KEncoderHeadroom = 1.0;

// The gain a player applies, in dB: reference less loudness.
double TrackGain(const TLoudness& loudness);
// "-6.52 dB" and "0.988553", as players read them.
QString TrackGainText(const TLoudness& loudness);
QString TrackPeakText(const TLoudness& loudness);

// The gain in dB that levels a song of this loudness: to KLevelTarget, less
// when the true peak would then pass KLevelCeiling (less the headroom).
double LevelGain(const TLoudness& measured);
// The loudness of the same song scaled by gainDb.
TLoudness Scaled(const TLoudness& measured, double gainDb);

// How the samples to be levelled lie: their type, and one plane per channel
// or every channel interleaved in one.
enum class TSampleType
{
    Int16,
    Int32,
    Float,
    Double,
};
struct TSampleLayout
{
    TSampleType Type = TSampleType::Float;
    bool Planar = false;
    int Channels = 0;
};

// Where levelling changes the song: multiplies samples [offset, offset +
// count) of every channel of data by factor (a gain of LevelGain's as
// 10^(dB/20)); integer samples are held at their type's limits.
void ScaleSamples(uint8_t* const* data, int offset, int count, const TSampleLayout& layout, double factor);

} // namespace Loudness
