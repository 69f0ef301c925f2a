#include "StartConversion.h"

#include "KTUtils.h"

#include <memory>

TOutputOptions MakeOutputOptions(const QString& OutFile, const QString& ConvertType, int Long, int Bitrate,
                                 int Segments, TLoudnessMode Loudness)
{
    TOutputOptions options;
    options.FileName = OutFile;
    options.FileExt = QLatin1Char('.') + ConvertType;
    options.DisableVideo = true;
    options.AudioChannels = 2;
    options.AudioSampleRate = 44100;
    options.TimeStart = 0;
    // Widened before the multiplication: 3000 seconds make 3,000,000,000, which no longer fits a
    // 32-bit int.
    options.TimeLength = int64_t(Long) * 1000000;
    if (ConvertType == QLatin1String("aac"))
        options.AudioCodec = QStringLiteral("libfaac");
    else if (ConvertType == QLatin1String("mp3"))
        options.AudioCodec = QStringLiteral("libmp3lame");
    options.VideoBitrate = 200000;
    options.AudioBitrate = Bitrate * 1000;
    // Zero or a negative count still encodes as one segment.
    options.Segments = qMax(1, Segments);
    options.Loudness = Loudness;
    // At any other rate AudioVbrQuality keeps the default of TOutputOptions.
    if (Bitrate == KBitrateBestVbr) {
        options.AudioBitrate = 0;
        options.AudioVbrQuality = 0;
    }
    return options;
}

TFFEncoder* StartConversion(const QString& InFile, const QString& OutFile, const QString& ConvertType,
                            TFFEncoder::TTerminateEvent OnTerminate, int Long, int Bitrate, QObject* aOwner,
                            const TShowMessage& showMessage, int Segments, TLoudnessMode Loudness,
                            const std::vector<TTrackOutput>& Tracks)
{
    auto encoder = std::make_unique<TFFEncoder>(aOwner);
    encoder->SetOnTerminate(std::move(OnTerminate));
    if (!TFFEncoder::AVLibLoaded() && !TFFEncoder::LoadAVLib(GetExeFileName())) {
        if (showMessage)
            showMessage(QStringLiteral("MsgBox.AVLibLoadFailed"));
        return nullptr;
    }
    TInputOptions input;
    input.FileName = InFile;
    const int index = encoder->AddTask(InFile, input);
    if (index < 0)
        return nullptr;
    TOutputOptions output = MakeOutputOptions(OutFile, ConvertType, Long, Bitrate, Segments, Loudness);
    output.Tracks = Tracks;
    encoder->SetOutputFile(index, OutFile, output);
    if (!encoder->Start(0))
        return nullptr;
    return encoder.release();
}
