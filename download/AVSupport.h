// What the conversion code shares over the FFmpeg libraries: its error
// type, result checks, and owners for the libraries' objects.
#pragma once

#include <QString>

#include <memory>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

namespace AVSupport {

// A conversion step that failed; the text is meant for the user.
class TConvertError : public std::runtime_error
{
public:
    explicit TConvertError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

QString AvErrorText(int code);
[[noreturn]] void Fail(const QString& message);
// Raises TConvertError "what: <the library's text>" for a negative result.
void Check(int code, const QString& what);
// "Writing "Song.mp3" failed": the song out is written for, not its temporary name.
QString WriteFailure(const AVFormatContext* out);

struct TInputCloser
{
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct TOutputCloser
{
    void operator()(AVFormatContext* context) const
    {
        if (context->pb && !(context->oformat->flags & AVFMT_NOFILE))
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
struct TCodecCloser
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct TSwrCloser
{
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct TFifoCloser
{
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
struct TFrameCloser
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct TPacketCloser
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct TSamplesCloser
{
    void operator()(uint8_t** data) const
    {
        av_freep(&data[0]);
        av_free(data);
    }
};

using TFramePtr = std::unique_ptr<AVFrame, TFrameCloser>;

} // namespace AVSupport
