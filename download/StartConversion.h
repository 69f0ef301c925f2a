// Starting a conversion of a downloaded media file into the song's file.
#pragma once

#include "FFEncoder.h"
#include "uMDDef.h"

// The bit rate that asks for LAME's best variable-bit-rate quality (V0)
// instead of a constant rate; stored as such in the "Bitrate" task line.
inline constexpr int KBitrateBestVbr = 0;

// Output options for OutFile: stereo, 44,100 Hz, no video, Long seconds at
// most (0: all), Bitrate kbit/s (KBitrateBestVbr: VBR V0). ConvertType "mp3"/"aac" names the encoder;
// anything else leaves the choice to the format OutFile's extension names.
// Segments: how many cores may encode a long song at once. Loudness: whether
// the song's loudness is measured, or the song levelled.
TOutputOptions MakeOutputOptions(const QString& OutFile, const QString& ConvertType, int Long, int Bitrate,
                                 int Segments = 1, TLoudnessMode Loudness = TLoudnessMode::Off);

// Creates an encoder (a child of aOwner, so it cannot outlive the handler's
// object) and starts converting InFile into OutFile; OnTerminate reports the
// end. Returns the encoder, or nullptr when nothing was started: then no event
// follows, and when the MP3 encoder is missing the user was told through
// showMessage ("MsgBox.AVLibLoadFailed").
TFFEncoder* StartConversion(const QString& InFile, const QString& OutFile, const QString& ConvertType,
                            TFFEncoder::TTerminateEvent OnTerminate, int Long, int Bitrate, QObject* aOwner,
                            const TShowMessage& showMessage, int Segments = 1,
                            TLoudnessMode Loudness = TLoudnessMode::Off,
                            const std::vector<TTrackOutput>& Tracks = {});
