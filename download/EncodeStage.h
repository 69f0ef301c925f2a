// TEncodeStage: encodes and writes on a thread of its own. The encoder is
// most of a conversion's work; reading, decoding and resampling the next
// frames overlap with it. The queue between them is bounded, so memory stays
// flat.
#pragma once

#include "AVSupport.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

using AVSupport::TFramePtr;

class TEncodeStage
{
public:
    // The contexts stay the caller's and must outlive the stage.
    TEncodeStage(AVCodecContext* encoder, AVFormatContext* out, AVStream* stream);
    // Hands every packet (in the encoder's time base) to sink instead of a
    // muxer; sink runs on the stage's thread and may take the packet's data.
    using TPacketSink = std::function<void(AVPacket* packet)>;
    TEncodeStage(AVCodecContext* encoder, TPacketSink sink);
    // Drops what is still queued and waits for the thread.
    ~TEncodeStage();
    TEncodeStage(const TEncodeStage&) = delete;
    TEncodeStage& operator=(const TEncodeStage&) = delete;

    // Waits while the queue is full; raises the stage's error once it has one.
    void Push(TFramePtr frame);
    // Encodes what is queued, drains the encoder and ends the thread.
    void Finish();

private:
    // About six seconds of sound: enough to ride out either thread being
    // descheduled on a busy machine, little enough to keep memory flat.
    static constexpr size_t KMaxQueued = 256;

    void Work();
    // frame nullptr drains the encoder.
    void Encode(const AVFrame* frame);

    AVCodecContext* const FEncoder;
    AVFormatContext* const FOut;
    AVStream* const FStream;
    const TPacketSink FSink;
    std::unique_ptr<AVPacket, AVSupport::TPacketCloser> FPacket{av_packet_alloc()};
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TFramePtr> FQueue;
    bool FFinishing = false;
    std::atomic<bool> FAbandon{false};
    bool FFailed = false;
    QString FError;
    std::thread FThread;
};
