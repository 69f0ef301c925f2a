#include "FFPipeline.h"

#include "NonFiniteSamples.h"
#include "SegmentPlan.h"

#include <QFile>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/version.h>
#include <libavutil/opt.h>
}

using namespace AVSupport;

namespace {

const AVCodec* FindEncoder(const TOutputOptions& output, const AVOutputFormat* format)
{
    if (!output.AudioCodec.isEmpty()) {
        const AVCodec* codec = avcodec_find_encoder_by_name(output.AudioCodec.toUtf8().constData());
        if (!codec || codec->type != AVMEDIA_TYPE_AUDIO)
            Fail(QStringLiteral("The audio encoder \"%1\" is not available.").arg(output.AudioCodec));
        return codec;
    }
    if (format->audio_codec == AV_CODEC_ID_NONE)
        Fail(QStringLiteral("The output format \"%1\" takes no audio.").arg(QLatin1String(format->name)));
    // Several MP3 encoders may be built in; the LAME one is the one whose
    // constant bit rates and quality the program promises.
    const AVCodec* codec = nullptr;
    if (format->audio_codec == AV_CODEC_ID_MP3)
        codec = avcodec_find_encoder_by_name("libmp3lame");
    if (!codec)
        codec = avcodec_find_encoder(format->audio_codec);
    if (!codec)
        Fail(QStringLiteral("No audio encoder for the output format \"%1\".")
                 .arg(QLatin1String(format->name)));
    return codec;
}

// The decoder's own format when the encoder takes it, saving a conversion.
AVSampleFormat PickSampleFormat(const AVCodec* codec, AVSampleFormat decoded)
{
    if (!codec->sample_fmts)
        return decoded;
    for (const AVSampleFormat* format = codec->sample_fmts; *format != AV_SAMPLE_FMT_NONE; ++format)
        if (*format == decoded)
            return decoded;
    return codec->sample_fmts[0];
}

// The encoder's samples as levelling takes them.
Loudness::TSampleLayout LevelLayout(AVSampleFormat format, int channels)
{
    Loudness::TSampleLayout layout;
    layout.Planar = av_sample_fmt_is_planar(format) != 0;
    layout.Channels = channels;
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_S16:
        layout.Type = Loudness::TSampleType::Int16;
        break;
    case AV_SAMPLE_FMT_S32:
        layout.Type = Loudness::TSampleType::Int32;
        break;
    case AV_SAMPLE_FMT_FLT:
        layout.Type = Loudness::TSampleType::Float;
        break;
    case AV_SAMPLE_FMT_DBL:
        layout.Type = Loudness::TSampleType::Double;
        break;
    default:
        Fail(QStringLiteral("The audio of %1 samples cannot be levelled.")
                 .arg(QLatin1String(av_get_sample_fmt_name(format))));
    }
    return layout;
}

} // namespace

TFFPipeline::TFFPipeline(const TInputOptions& input, const TOutputOptions& output,
                         const std::atomic<bool>& cancel)
    : FInput(input), FOutput(output), FCancel(cancel)
{
}

TFFPipeline::~TFFPipeline()
{
    FStage.reset();
    av_channel_layout_uninit(&FSwrLayout);
    av_channel_layout_uninit(&FOutLayout);
}

void TFFPipeline::Prepare(const QString& tempName)
{
    OpenInput();
    SetUpOutput(tempName);
}

void TFFPipeline::Run(const QString& tempName)
{
    OpenFile(tempName);
    FStage = std::make_unique<TEncodeStage>(FEncoder.get(), FOut.get(), FOutStream);
    Pump();
    FinishEncoding();
    FinishFile();
}

void TFFPipeline::RunSegment(int64_t start, int64_t length, TPacketSpool& packets, bool seek)
{
    if (FMeasureStretch)
        Measure(FStretchFrom, FStretchTo);
    FSkip += start;
    if (FRemaining >= 0)
        FRemaining = std::max<int64_t>(0, FRemaining - start);
    if (length >= 0)
        FRemaining = FRemaining < 0 ? length : std::min(FRemaining, length);
    if (seek)
        SeekToSkip();
    FStage = std::make_unique<TEncodeStage>(FEncoder.get(), [&packets](AVPacket* packet) {
        TPacketPtr copy(av_packet_alloc());
        if (!copy)
            Fail(QStringLiteral("Out of memory."));
        av_packet_move_ref(copy.get(), packet);
        packets.Add(std::move(copy));
    });
    try {
        Pump();
        FinishEncoding();
    } catch (...) {
        // The stage writes into packets, which the caller frees as this
        // unwinds: it must be gone first, not when the pipeline is.
        FStage.reset();
        throw;
    }
}

TLoudness TFFPipeline::MeasureOnly()
{
    FMeasureOnly = true;
    Measure(0, -1);
    Pump();
    return FMeter->Result();
}

void TFFPipeline::SetGain(double gainDb)
{
    FGainFactor = std::pow(10.0, gainDb / 20.0);
}

void TFFPipeline::Measure(int64_t from, int64_t to)
{
    FMeter = std::make_unique<TLoudnessMeter>(FOutLayout.nb_channels, FOutRate, FOutFormat);
    FMeterFrom = from;
    FMeterTo = to;
}

void TFFPipeline::WriteJoined(const QString& tempName, const TJoinedStream& packets)
{
    OpenFile(tempName);
    packets([this](AVPacket* packet) {
        packet->stream_index = FOutStream->index;
        av_packet_rescale_ts(packet, AVRational{1, FOutRate}, FOutStream->time_base);
        Check(av_write_frame(FOut.get(), packet), WriteFailure(FOut.get()));
    });
    FinishFile();
}

void TFFPipeline::RunTracks(const std::vector<QString>& tempNames, const std::vector<int64_t>& cuts,
                            bool measure)
{
    FTrackNames = tempNames;
    FTrackCuts = cuts;
    FMeasureTracks = measure;
    FTrack = 0;
    StartTrack();
    Pump();
    // Every track must get a sample at least: a list longer than the
    // sound is a wrong list, not an album with empty tracks.
    const auto late = std::find_if(FTrackCuts.begin(), FTrackCuts.end(),
                                   [this](int64_t cut) { return cut >= FQueuedSamples; });
    if (late != FTrackCuts.end())
        Fail(QStringLiteral("The chapters reach past the end of the sound: track %1 starts at %2 s, "
                            "the sound ends at %3 s.")
                 .arg(late - FTrackCuts.begin() + 1)
                 .arg(double(*late) / FOutRate, 0, 'f', 1)
                 .arg(double(FQueuedSamples) / FOutRate, 0, 'f', 1));
    EndTrack();
}

void TFFPipeline::StartTrack()
{
    OpenFile(FTrackNames[FTrack]);
    FStage = std::make_unique<TEncodeStage>(FEncoder.get(), FOut.get(), FOutStream);
    FNextPts = 0;
    if (FMeasureTracks)
        Measure(0, -1);
    FTrackEnd = FTrack + 1 < FTrackCuts.size() ? FTrackCuts[FTrack + 1] : -1;
}

void TFFPipeline::EndTrack()
{
    FinishEncoding();
    FinishFile();
    FTrackMeters.push_back(std::move(FMeter));
}

void TFFPipeline::NextTrack()
{
    EndTrack();
    ++FTrack;
    SetUpOutput(FTrackNames[FTrack]);
    StartTrack();
}

void TFFPipeline::OpenInput()
{
    const QByteArray name = QFile::encodeName(FInput.FileName);
    const AVInputFormat* format = nullptr;
    if (!FInput.ForceFormat.isEmpty()) {
        format = av_find_input_format(FInput.ForceFormat.toUtf8().constData());
        if (!format)
            Fail(QStringLiteral("Unknown input format \"%1\".").arg(FInput.ForceFormat));
    }
    AVFormatContext* in = nullptr;
    Check(avformat_open_input(&in, name.constData(), format, nullptr),
          QStringLiteral("Cannot open the input file \"%1\"").arg(FInput.FileName));
    FIn.reset(in);
    // A format guessed from a few bytes, below the score at which the library
    // itself stops looking, is no media: decoding it gives noise, not a song.
    if (!format && in->probe_score < AVPROBE_SCORE_RETRY)
        Fail(QStringLiteral("The input file is no media file (its content fits no known format)."));
    Check(avformat_find_stream_info(in, nullptr), QStringLiteral("Cannot read the input file's streams"));

    const AVCodec* codec = nullptr;
    FStreamIndex = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (FStreamIndex == AVERROR_STREAM_NOT_FOUND)
        Fail(QStringLiteral("The input file has no audio stream."));
    if (FStreamIndex < 0 || !codec)
        Fail(QStringLiteral("No decoder for the input file's audio stream."));

    const AVStream* stream = in->streams[FStreamIndex];
    FDecoder.reset(avcodec_alloc_context3(codec));
    if (!FDecoder)
        Fail(QStringLiteral("Out of memory."));
    Check(avcodec_parameters_to_context(FDecoder.get(), stream->codecpar),
          QStringLiteral("Cannot set up the audio decoder"));
    FDecoder->pkt_timebase = stream->time_base;
    Check(avcodec_open2(FDecoder.get(), codec, nullptr), QStringLiteral("Cannot open the audio decoder"));
}

void TFFPipeline::SetUpOutput(const QString& tempName)
{
    // The temporary name says nothing about the format, so it comes from the
    // final name, or from the extension field when that name has none.
    const AVOutputFormat* format =
        av_guess_format(nullptr, QFile::encodeName(FOutput.FileName).constData(), nullptr);
    if (!format) {
        QString ext = FOutput.FileExt;
        while (ext.startsWith(QLatin1Char('.')))
            ext.remove(0, 1);
        if (!ext.isEmpty())
            format = av_guess_format(nullptr, QByteArray("x." + ext.toUtf8()).constData(), nullptr);
    }
    if (!format)
        Fail(QStringLiteral("Unknown output format for \"%1\".").arg(FOutput.FileName));

    const QByteArray tempBytes = QFile::encodeName(tempName);
    AVFormatContext* out = nullptr;
    Check(avformat_alloc_output_context2(&out, format, nullptr, tempBytes.constData()),
          QStringLiteral("Cannot set up the output file"));
    FOut.reset(out);

    const AVCodec* codec = FindEncoder(FOutput, format);
    FEncoder.reset(avcodec_alloc_context3(codec));
    if (!FEncoder)
        Fail(QStringLiteral("Out of memory."));
    AVCodecContext* enc = FEncoder.get();
    const int channels = FOutput.AudioChannels > 0 ? FOutput.AudioChannels : FDecoder->ch_layout.nb_channels;
    if (channels <= 0 || channels > AV_NUM_DATA_POINTERS)
        Fail(QStringLiteral("Unsupported number of audio channels: %1.").arg(channels));
    av_channel_layout_default(&enc->ch_layout, channels);
    enc->sample_rate = FOutput.AudioSampleRate > 0 ? FOutput.AudioSampleRate : FDecoder->sample_rate;
    if (enc->sample_rate <= 0)
        Fail(QStringLiteral("The input's sample rate is unknown."));
    enc->sample_fmt = PickSampleFormat(codec, FDecoder->sample_fmt);
    if (FOutput.AudioVbrQuality >= 0) {
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = FF_QP2LAMBDA * FOutput.AudioVbrQuality;
    } else if (FOutput.AudioBitrate > 0) {
        enc->bit_rate = FOutput.AudioBitrate;
    }
    enc->time_base = AVRational{1, enc->sample_rate};
    if (format->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(avcodec_open2(enc, codec, nullptr),
          QStringLiteral("Cannot open the audio encoder \"%1\"").arg(QLatin1String(codec->name)));

    FOutStream = avformat_new_stream(out, nullptr);
    if (!FOutStream)
        Fail(QStringLiteral("Out of memory."));
    FOutStream->time_base = enc->time_base;
    // The muxer names this in the file's encoder header (the LAME tag); without
    // it readers see the muxer ("Lavf") instead of the encoder, unlike the
    // files of the ffmpeg tool.
    QByteArray encoderName(LIBAVCODEC_IDENT);
    encoderName += ' ';
    encoderName += codec->name;
    av_dict_set(&FOutStream->metadata, "encoder", encoderName.constData(), 0);
    Check(avcodec_parameters_from_context(FOutStream->codecpar, enc),
          QStringLiteral("Cannot set up the output stream"));

    FOutFormat = enc->sample_fmt;
    FOutRate = enc->sample_rate;
    Check(av_channel_layout_copy(&FOutLayout, &enc->ch_layout), QStringLiteral("Out of memory"));
    const bool anySize = enc->frame_size <= 0 || (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    FFrameSize = anySize ? 4608 : enc->frame_size;
    FShortLastFrame = anySize || (codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
    // Segments are joined as frames of one constant rate, and the file's
    // Xing header is written for one stream: a variable-rate song is encoded
    // whole, on one core.
    const bool variableRate = FOutput.AudioVbrQuality >= 0;
    FJoinable = !anySize && !variableRate && QLatin1String(codec->name) == QLatin1String("libmp3lame") &&
                QLatin1String(format->name) == QLatin1String("mp3");

    FFifo.reset(av_audio_fifo_alloc(enc->sample_fmt, channels, std::max(enc->frame_size, 1024)));
    if (!FFifo)
        Fail(QStringLiteral("Out of memory."));

    const int64_t rate = enc->sample_rate;
    FSkip = FOutput.TimeStart > 0 ? av_rescale(FOutput.TimeStart, rate, 1000000) : 0;
    FRemaining = FOutput.TimeLength > 0 ? av_rescale(FOutput.TimeLength, rate, 1000000) : -1;

    // Durations guessed from the bit rate are too rough to plan segments by.
    const AVStream* stream = FIn->streams[FStreamIndex];
    if (FIn->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            FExpected = av_rescale_q(stream->duration, stream->time_base, AVRational{1, int(rate)});
        else if (FIn->duration != AV_NOPTS_VALUE && FIn->duration > 0)
            FExpected = av_rescale(FIn->duration, rate, AV_TIME_BASE);
        if (FExpected > 0) {
            FExpected = std::max<int64_t>(0, FExpected - FSkip);
            if (FRemaining >= 0)
                FExpected = std::min(FExpected, FRemaining);
        }
    }
}

void TFFPipeline::OpenFile(const QString& tempName)
{
    AVFormatContext* out = FOut.get();
    if (!(out->oformat->flags & AVFMT_NOFILE))
        Check(avio_open(&out->pb, QFile::encodeName(tempName).constData(), AVIO_FLAG_WRITE),
              QStringLiteral("Cannot create the output file \"%1\"").arg(tempName));
    // The tags are written afterwards by the program's own writer; a tag from
    // the muxer would only be replaced.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "id3v2_version", "0", 0);
    av_dict_set(&options, "write_id3v1", "0", 0);
    const int written = avformat_write_header(out, &options);
    av_dict_free(&options);
    Check(written, QStringLiteral("Cannot write the output file's header"));
}

int TFFPipeline::SegmentCount(int limit) const
{
    TSegmentQuery query;
    query.Cores = limit;
    query.Joinable = FJoinable && FFrameSize > 0;
    // A quality-driven rate, however the options asked for it; no stage
    // is using the encoder yet.
    query.Vbr = (FEncoder->flags & AV_CODEC_FLAG_QSCALE) != 0;
    query.Samples = FExpected;
    query.SampleRate = FOutRate;
    return ::SegmentCount(query);
}

// A timestamp of the input's stream as a count of its samples; throws
// TNoSeek when it falls between two samples.
int64_t TFFPipeline::TimestampSamples(int64_t pts) const
{
    const AVRational base = FIn->streams[FStreamIndex]->time_base;
    if (pts == AV_NOPTS_VALUE)
        throw TNoSeek();
    const int64_t scaled = pts * base.num * int64_t(FDecoder->sample_rate);
    if (scaled % base.den != 0)
        throw TNoSeek();
    return scaled / base.den;
}

// A frame's first sample as a position in the input's samples from the
// song's first, by its timestamp.
int64_t TFFPipeline::InputPosition(const AVFrame* frame) const
{
    // The timestamp the decoder moves past the samples it drops.
    if (frame->sample_rate != FDecoder->sample_rate)
        throw TNoSeek();
    return TimestampSamples(frame->pts) - FOriginSample;
}

// Moves the input to just before the first sample this segment needs, so that
// the song is not decoded twice. Only containers that index their packets
// with timestamps on whole samples place it exactly; others throw TNoSeek.
// Millisecond clocks (WebM) qualify for Opus, whose packets last whole
// milliseconds. The resampler, when there is one, starts where its output and
// input samples meet on the same instant, so that its output lines up with
// the one-pass decoding's; the few samples before the wanted one are then
// skipped.
void TFFPipeline::SeekToSkip()
{
    AVStream* stream = FIn->streams[FStreamIndex];
    const AVRational base = stream->time_base;
    const int64_t inRate = FDecoder->sample_rate;
    const int64_t samplesPerTicks = inRate * base.num; // samples in base.den ticks
    if (FSkip <= 0 || inRate <= 0 || FOutRate <= 0 || base.num <= 0 || base.den <= 0 ||
        (base.den % samplesPerTicks != 0 && samplesPerTicks % base.den != 0) ||
        (FIn->iformat->flags & AVFMT_GENERIC_INDEX) || avformat_index_get_entries_count(stream) <= 0)
        throw TNoSeek();

    // The song's first sample, as the decoder reports it once it has dropped
    // the input's own priming: where its second frame starts, less the
    // first's length. The first frame's own timestamp is moved by the
    // dropped samples, rounded to the clock's tick, and may miss its sample.
    int64_t firstLength = -1;
    while (!FOriginKnown) {
        if (FCancel.load(std::memory_order_relaxed))
            throw TConversionCancelled();
        const int read = av_read_frame(FIn.get(), FPacket.get());
        if (read < 0)
            throw TNoSeek();
        if (FPacket->stream_index == FStreamIndex &&
            avcodec_send_packet(FDecoder.get(), FPacket.get()) >= 0) {
            while (avcodec_receive_frame(FDecoder.get(), FFrame.get()) == 0) {
                const bool sameRate = FFrame->sample_rate == inRate;
                const int64_t pts = FFrame->pts;
                const int length = FFrame->nb_samples;
                av_frame_unref(FFrame.get());
                if (!sameRate)
                    throw TNoSeek();
                if (length <= 0 || FOriginKnown)
                    continue;
                if (firstLength < 0) {
                    firstLength = length;
                } else {
                    FOriginSample = TimestampSamples(pts) - firstLength;
                    FOriginKnown = true;
                }
            }
        }
        av_packet_unref(FPacket.get());
    }

    const int64_t aligned = FOutRate / std::gcd(inRate, int64_t(FOutRate)); // output samples per meeting
    const int64_t meeting = FSkip / aligned * aligned;
    const int64_t resumeAt = meeting * inRate / FOutRate;
    // The decoder is started a little earlier: its first frames after a
    // seek lack what earlier frames would have carried over (the container
    // names it for Opus: 80 ms).
    const int64_t preroll =
        std::max<int64_t>({4096, 2 * int64_t(FDecoder->frame_size), int64_t(stream->codecpar->seek_preroll)});
    if (resumeAt <= preroll)
        throw TNoSeek();
    const int64_t target =
        av_rescale_rnd(FOriginSample + resumeAt - preroll, base.den, samplesPerTicks, AV_ROUND_DOWN);
    if (av_seek_frame(FIn.get(), FStreamIndex, target, AVSEEK_FLAG_BACKWARD) < 0)
        throw TNoSeek();
    avcodec_flush_buffers(FDecoder.get());
    FResumeAt = resumeAt;
    FNextPosition = -1;
    FSkip -= meeting;
}

void TFFPipeline::Pump()
{
    while (!LimitReached()) {
        if (FCancel.load(std::memory_order_relaxed))
            throw TConversionCancelled();
        const int read = av_read_frame(FIn.get(), FPacket.get());
        if (read == AVERROR_EOF)
            break;
        if (read == AVERROR(EAGAIN))
            continue;
        Check(read, QStringLiteral("Reading the input file failed"));
        if (FPacket->stream_index == FStreamIndex)
            Decode(FPacket.get());
        av_packet_unref(FPacket.get());
    }
    if (!LimitReached()) {
        Decode(nullptr);
        // A seek past what the input holds (a download cut short): judged
        // by a decoding from the start.
        if (FResumeAt >= 0)
            throw TNoSeek();
        CheckComplete();
        Resample(nullptr);
    }
}

void TFFPipeline::Decode(const AVPacket* packet)
{
    const int sent = avcodec_send_packet(FDecoder.get(), packet);
    // A damaged packet costs a moment of sound, as in any player; the file as
    // a whole is judged by CheckComplete.
    if (sent == AVERROR_INVALIDDATA) {
        ++FDamagedPackets;
        return;
    }
    if (sent < 0 && sent != AVERROR_EOF)
        Check(sent, QStringLiteral("Decoding the audio failed"));
    while (!LimitReached()) {
        const int received = avcodec_receive_frame(FDecoder.get(), FFrame.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            break;
        if (received == AVERROR_INVALIDDATA) {
            ++FDamagedPackets;
            continue;
        }
        Check(received, QStringLiteral("Decoding the audio failed"));
        int offset = 0;
        if (FResumeAt >= 0) {
            // Decoded before the resumption point (the decoder's warm-up after
            // the seek): dropped, as the whole-song decoding's copy is used.
            // Each frame must start where the one before it ended: a clock
            // that rounds (a frame of no whole number of ticks) shows there.
            const int64_t position = InputPosition(FFrame.get());
            if (position > FResumeAt || (FNextPosition >= 0 && position != FNextPosition))
                throw TNoSeek();
            FNextPosition = position + FFrame->nb_samples;
            if (position + FFrame->nb_samples <= FResumeAt) {
                av_frame_unref(FFrame.get());
                continue;
            }
            offset = int(FResumeAt - position);
            FDecodedSamples = FResumeAt;
            FResumeAt = -1;
        }
        FDecodedSamples += FFrame->nb_samples - offset;
        if (!SilenceNonFiniteSamples(FFrame.get()))
            Fail(QStringLiteral("Out of memory."));
        Resample(FFrame.get(), offset);
        av_frame_unref(FFrame.get());
        EncodeQueued(false);
    }
}

void TFFPipeline::CheckComplete() const
{
    if (FDecodedSamples == 0)
        Fail(QStringLiteral("The input file holds no decodable audio."));
    // A download cut short still decodes; it must not pass for the whole song.
    // Durations guessed from the bit rate are too rough to judge by.
    const AVFormatContext* in = FIn.get();
    if (in->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
        return;
    const AVStream* stream = in->streams[FStreamIndex];
    double expected = -1;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        expected = double(stream->duration) * av_q2d(stream->time_base);
    else if (in->duration != AV_NOPTS_VALUE && in->duration > 0)
        expected = double(in->duration) / AV_TIME_BASE;
    if (expected <= 0 || FSwrRate <= 0)
        return;
    const double decoded = double(FDecodedSamples) / FSwrRate;
    if (decoded < expected - std::max(0.5, expected * 0.02))
        Fail(QStringLiteral("The input file is incomplete: %1 of %2 seconds of audio could be read.")
                 .arg(decoded, 0, 'f', 1)
                 .arg(expected, 0, 'f', 1));
}

void TFFPipeline::Resample(const AVFrame* frame, int offset)
{
    if (frame) {
        const bool changed = !FResampler || frame->format != FSwrFormat || frame->sample_rate != FSwrRate ||
                             av_channel_layout_compare(&frame->ch_layout, &FSwrLayout) != 0;
        if (changed) {
            if (FResampler)
                Resample(nullptr);
            av_channel_layout_uninit(&FSwrLayout);
            if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
                av_channel_layout_default(&FSwrLayout, frame->ch_layout.nb_channels);
            else
                Check(av_channel_layout_copy(&FSwrLayout, &frame->ch_layout),
                      QStringLiteral("Out of memory"));
            FSwrFormat = frame->format;
            FSwrRate = frame->sample_rate;
            SwrContext* swr = nullptr;
            Check(swr_alloc_set_opts2(&swr, &FOutLayout, FOutFormat, FOutRate, &FSwrLayout,
                                      AVSampleFormat(FSwrFormat), FSwrRate, 0, nullptr),
                  QStringLiteral("Cannot set up the resampler"));
            FResampler.reset(swr);
            Check(swr_init(swr), QStringLiteral("Cannot set up the resampler"));
        }
    } else if (!FResampler) {
        return;
    }

    const int count = frame ? frame->nb_samples - offset : 0;
    const uint8_t* planes[AV_NUM_DATA_POINTERS] = {};
    if (frame) {
        const int bytes = av_get_bytes_per_sample(AVSampleFormat(frame->format));
        const int channels = frame->ch_layout.nb_channels;
        if (av_sample_fmt_is_planar(AVSampleFormat(frame->format))) {
            if (channels > AV_NUM_DATA_POINTERS)
                Fail(QStringLiteral("Unsupported number of audio channels: %1.").arg(channels));
            for (int c = 0; c < channels; ++c)
                planes[c] = frame->extended_data[c] + ptrdiff_t(offset) * bytes;
        } else {
            planes[0] = frame->extended_data[0] + ptrdiff_t(offset) * bytes * channels;
        }
    }
    const int capacity = swr_get_out_samples(FResampler.get(), count);
    if (capacity <= 0)
        return;
    if (capacity > FBufferCapacity) {
        uint8_t** data = nullptr;
        Check(av_samples_alloc_array_and_samples(&data, nullptr, FOutLayout.nb_channels, capacity, FOutFormat,
                                                 0),
              QStringLiteral("Out of memory"));
        FBuffer.reset(data);
        FBufferCapacity = capacity;
    }
    const int converted =
        swr_convert(FResampler.get(), FBuffer.get(), capacity, frame ? planes : nullptr, count);
    Check(converted, QStringLiteral("Resampling the audio failed"));
    Queue(FBuffer.get(), converted);
}

void TFFPipeline::Queue(uint8_t** data, int count)
{
    int offset = 0;
    if (FSkip > 0) {
        const int dropped = int(std::min<int64_t>(FSkip, count));
        FSkip -= dropped;
        offset = dropped;
        count -= dropped;
    }
    if (FRemaining >= 0) {
        count = int(std::min<int64_t>(FRemaining, count));
        FRemaining -= count;
    }
    if (count <= 0)
        return;
    if (FGainFactor != 1.0)
        Loudness::ScaleSamples(data, offset, count, LevelLayout(FOutFormat, FOutLayout.nb_channels),
                               FGainFactor);
    // A track's last sample ends its file; the rest goes to the next.
    while (FTrackEnd >= 0 && FQueuedSamples + count >= FTrackEnd) {
        const int take = int(FTrackEnd - FQueuedSamples);
        Store(data, offset, take);
        offset += take;
        count -= take;
        NextTrack();
    }
    Store(data, offset, count);
}

void TFFPipeline::Store(uint8_t** data, int offset, int count)
{
    if (count <= 0)
        return;
    const int channels = FOutLayout.nb_channels;
    if (FMeter) {
        // A segment's samples before its own stretch lead its meter in.
        const int64_t primeTo = std::min(FMeterFrom, FQueuedSamples + count);
        if (primeTo > FQueuedSamples)
            FMeter->Prime(data, offset, int(primeTo - FQueuedSamples));
        const int64_t from = std::max(FMeterFrom, FQueuedSamples);
        const int64_t to = FMeterTo < 0 ? FQueuedSamples + count : std::min(FMeterTo, FQueuedSamples + count);
        if (to > from)
            FMeter->Add(data, offset + int(from - FQueuedSamples), int(to - from));
    }
    FQueuedSamples += count;
    if (FMeasureOnly)
        return;
    const int bytes = av_get_bytes_per_sample(FOutFormat);
    void* planes[AV_NUM_DATA_POINTERS] = {};
    if (av_sample_fmt_is_planar(FOutFormat)) {
        for (int c = 0; c < channels; ++c)
            planes[c] = data[c] + ptrdiff_t(offset) * bytes;
    } else {
        planes[0] = data[0] + ptrdiff_t(offset) * bytes * channels;
    }
    if (av_audio_fifo_write(FFifo.get(), planes, count) < count)
        Fail(QStringLiteral("Out of memory."));
}

// Hands whole encoder frames to the stage; with final, the rest as a short
// (or silence-padded) last frame.
void TFFPipeline::EncodeQueued(bool final)
{
    while (true) {
        const int queued = av_audio_fifo_size(FFifo.get());
        if (queued == 0 || (queued < FFrameSize && !final))
            return;
        const int take = std::min(queued, FFrameSize);
        TFramePtr frame(av_frame_alloc());
        if (!frame)
            Fail(QStringLiteral("Out of memory."));
        frame->nb_samples = (take < FFrameSize && !FShortLastFrame) ? FFrameSize : take;
        frame->format = FOutFormat;
        frame->sample_rate = FOutRate;
        Check(av_channel_layout_copy(&frame->ch_layout, &FOutLayout), QStringLiteral("Out of memory"));
        Check(av_frame_get_buffer(frame.get(), 0), QStringLiteral("Out of memory"));
        if (frame->nb_samples > take)
            av_samples_set_silence(frame->extended_data, take, frame->nb_samples - take,
                                   FOutLayout.nb_channels, FOutFormat);
        if (av_audio_fifo_read(FFifo.get(), reinterpret_cast<void**>(frame->extended_data), take) < take)
            Fail(QStringLiteral("Reading queued audio failed."));
        frame->pts = FNextPts;
        FNextPts += frame->nb_samples;
        FStage->Push(std::move(frame));
    }
}

void TFFPipeline::FinishEncoding()
{
    EncodeQueued(true);
    FStage->Finish();
    FStage.reset();
}

void TFFPipeline::FinishFile()
{
    Check(av_write_trailer(FOut.get()), WriteFailure(FOut.get()));
    AVFormatContext* out = FOut.get();
    if (out->pb && !(out->oformat->flags & AVFMT_NOFILE))
        Check(avio_closep(&out->pb), WriteFailure(FOut.get()));
}

// Created with the usual permissions (not a private temporary file's), as
// the file keeps them when it takes the final name; named as every temporary
// of the program, so that one left by a killed run can be recognised.
// Where the segments wait: beside the input (the temporary folder of
