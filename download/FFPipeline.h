// TFFPipeline: one pass of the FFmpeg libraries over a media file, from the
// input's best audio stream through decoder, resampler and encoder into an
// output file (or, for a segment, into packets). It decides nothing about
// the conversion: the plan (AudioTranscoder.cpp) says which passes run,
// with what gain, into which temporary files, and what they are named then.
#pragma once

#include "AVSupport.h"
#include "EncodeStage.h"
#include "FFOptions.h"
#include "LoudnessMeter.h"
#include "SegmentRun.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

// Thrown by a pipeline that sees its cancel flag set.
class TConversionCancelled
{
};

class TFFPipeline : public ISegmentEncoder
{
public:
    TFFPipeline(const TInputOptions& input, const TOutputOptions& output, const std::atomic<bool>& cancel);
    ~TFFPipeline() override;
    TFFPipeline(const TFFPipeline&) = delete;
    TFFPipeline& operator=(const TFFPipeline&) = delete;

    // Opens the input and sets up the encoder and the muxer for tempName,
    // writing nothing yet.
    void Prepare(const QString& tempName);
    // The whole conversion into tempName, after Prepare.
    void Run(const QString& tempName);
    // How many segments of the song (at most limit) are worth encoding at
    // once; see SegmentPlan.h.
    int SegmentCount(int limit) const;
    int64_t ExpectedSamples() const override { return FExpected; }
    int FrameSize() const override { return FFrameSize; }
    // Encodes the output samples [start, start + length) (length -1: to the
    // end of the song) into packets, after Prepare. A segment's packets carry
    // times from its own start. With seek, decoding starts near start in the
    // input rather than at its beginning; throws TNoSeek when the input's
    // timestamps cannot place it exactly.
    void RunSegment(int64_t start, int64_t length, TPacketSpool& packets, bool seek) override;
    // With measure, each segment measures its own stretch of the song.
    void SetOwnStretch(int64_t from, int64_t to) override
    {
        FStretchFrom = from;
        FStretchTo = to;
    }
    void MeasureSegments(bool measure) { FMeasureStretch = measure; }
    // Decodes the whole song without encoding it and measures its loudness,
    // after Prepare.
    TLoudness MeasureOnly();
    // Measures the samples [from, to) (to -1: to the end) this pipeline
    // hands to its encoder, counted from the first it hands; after Prepare.
    void Measure(int64_t from, int64_t to);
    std::unique_ptr<TLoudnessMeter> TakeMeter() { return std::move(FMeter); }
    // Scales every sample by gainDb before it is encoded (and measured).
    void SetGain(double gainDb);
    // Writes joined packets (times in samples of the song) into tempName
    // through this pipeline's muxer, whose stream has the first encoder's delay.
    void WriteJoined(const QString& tempName, const TJoinedStream& packets);
    // A song cut into tracks, after Prepare for tempNames[0]: the samples
    // from cuts[i] up to cuts[i + 1] (the last: to the end) are encoded
    // whole into tempNames[i], each by an encoder of its own, so that each
    // file carries its own delay and padding. With measure each track is
    // measured on its own (TakeTrackMeters).
    void RunTracks(const std::vector<QString>& tempNames, const std::vector<int64_t>& cuts, bool measure);
    std::vector<std::unique_ptr<TLoudnessMeter>> TakeTrackMeters() { return std::move(FTrackMeters); }

private:
    void StartTrack();
    void EndTrack();
    // The current track has all its samples: its file is finished, and the
    // next one's encoder and file take over.
    void NextTrack();
    void Store(uint8_t** data, int offset, int count);
    void OpenInput();
    void SetUpOutput(const QString& tempName);
    void OpenFile(const QString& tempName);
    void Pump();
    void FinishEncoding();
    void FinishFile();
    void Decode(const AVPacket* packet);
    void SeekToSkip();
    int64_t TimestampSamples(int64_t pts) const;
    int64_t InputPosition(const AVFrame* frame) const;
    void Resample(const AVFrame* frame, int offset = 0);
    void Queue(uint8_t** data, int count);
    void EncodeQueued(bool final);
    void CheckComplete() const;
    bool LimitReached() const { return FRemaining == 0; }

    const TInputOptions& FInput;
    const TOutputOptions& FOutput;
    const std::atomic<bool>& FCancel;

    std::unique_ptr<AVFormatContext, AVSupport::TInputCloser> FIn;
    std::unique_ptr<AVCodecContext, AVSupport::TCodecCloser> FDecoder;
    std::unique_ptr<AVFormatContext, AVSupport::TOutputCloser> FOut;
    std::unique_ptr<AVCodecContext, AVSupport::TCodecCloser> FEncoder;
    std::unique_ptr<SwrContext, AVSupport::TSwrCloser> FResampler;
    std::unique_ptr<AVAudioFifo, AVSupport::TFifoCloser> FFifo;
    std::unique_ptr<AVPacket, AVSupport::TPacketCloser> FPacket{av_packet_alloc()};
    std::unique_ptr<AVFrame, AVSupport::TFrameCloser> FFrame{av_frame_alloc()};
    std::unique_ptr<uint8_t*, AVSupport::TSamplesCloser> FBuffer;
    int FBufferCapacity = 0;

    // Declared after the contexts it uses, so it is stopped before they go.
    std::unique_ptr<TEncodeStage> FStage;
    // The encoder's settings, copied so this thread never reads the context
    // the stage is working with.
    AVSampleFormat FOutFormat = AV_SAMPLE_FMT_NONE;
    AVChannelLayout FOutLayout{};
    int FOutRate = 0;
    int FFrameSize = 0;
    bool FShortLastFrame = false;

    int FStreamIndex = -1;
    AVStream* FOutStream = nullptr;
    // The resampler's input as last configured; a change mid-stream rebuilds it.
    AVChannelLayout FSwrLayout{};
    int FSwrFormat = -1;
    int FSwrRate = 0;

    int64_t FSkip = 0;       // output samples still to drop for TimeStart
    int64_t FRemaining = -1; // output samples still allowed by TimeLength; -1 for no limit
    int64_t FNextPts = 0;
    int64_t FDecodedSamples = 0;
    int64_t FDamagedPackets = 0;
    int64_t FExpected = -1; // output samples the input's duration promises; -1 unknown
    // After a seek: the input sample decoding resumes at, and where the next
    // decoded frame must start if the timestamps are to be trusted; -1 otherwise.
    int64_t FResumeAt = -1;
    int64_t FNextPosition = -1;
    // The song's first sample on the input's clock, in samples; set once known.
    int64_t FOriginSample = 0;
    bool FOriginKnown = false;
    bool FJoinable = false;

    // The samples handed on so far, the stretch of them measured and the
    // meter; with FMeasureOnly nothing is encoded.
    int64_t FQueuedSamples = 0;
    int64_t FMeterFrom = 0;
    int64_t FMeterTo = -1;
    std::unique_ptr<TLoudnessMeter> FMeter;
    bool FMeasureOnly = false;
    double FGainFactor = 1.0;
    // A segment's own stretch, measured when FMeasureStretch.
    int64_t FStretchFrom = 0;
    int64_t FStretchTo = -1;
    bool FMeasureStretch = false;
    // A song cut into tracks: their files, first samples and meters, the
    // track being encoded and the sample its successor starts at (-1: none).
    std::vector<QString> FTrackNames;
    std::vector<int64_t> FTrackCuts;
    std::vector<std::unique_ptr<TLoudnessMeter>> FTrackMeters;
    size_t FTrack = 0;
    int64_t FTrackEnd = -1;
    bool FMeasureTracks = false;
};
