#include "EncodeStage.h"

using namespace AVSupport;

// FThread is declared last, so the worker starts only once the queue, lock and packet it uses
// exist.
TEncodeStage::TEncodeStage(AVCodecContext* encoder, AVFormatContext* out, AVStream* stream)
    : FEncoder(encoder), FOut(out), FStream(stream), FThread(&TEncodeStage::Work, this)
{
}

TEncodeStage::TEncodeStage(AVCodecContext* encoder, TPacketSink sink)
    : FEncoder(encoder), FOut(nullptr), FStream(nullptr), FSink(std::move(sink)),
      FThread(&TEncodeStage::Work, this)
{
}

TEncodeStage::~TEncodeStage()
{
    {
        std::lock_guard lock(FLock);
        FAbandon = true;
    }
    FChanged.notify_all();
    if (FThread.joinable())
        FThread.join();
}

void TEncodeStage::Push(TFramePtr frame)
{
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return FFailed || FQueue.size() < KMaxQueued; });
    if (FFailed)
        Fail(FError);
    FQueue.push_back(std::move(frame));
    // Only an empty queue can have the stage waiting.
    if (FQueue.size() == 1)
        FChanged.notify_all();
}

void TEncodeStage::Finish()
{
    {
        std::lock_guard lock(FLock);
        FFinishing = true;
    }
    FChanged.notify_all();
    FThread.join();
    if (FFailed)
        Fail(FError);
}

// Takes the whole queue at a time, so the threads meet once per batch rather
// than once per frame.
void TEncodeStage::Work()
{
    std::deque<TFramePtr> batch;
    while (true) {
        bool finishing = false;
        {
            std::unique_lock lock(FLock);
            FChanged.wait(lock, [this] { return FAbandon || FFinishing || !FQueue.empty(); });
            if (FAbandon)
                return;
            batch.swap(FQueue);
            // With 3 frames queued at Finish, this pass encodes them and the next, finding none,
            // drains the encoder.
            finishing = FFinishing && batch.empty();
        }
        // The queue is empty again, so a Push blocked at 256 frames can go on during this batch.
        FChanged.notify_all();
        try {
            for (TFramePtr& frame : batch) {
                if (FAbandon)
                    return;
                Encode(frame.get());
            }
            batch.clear();
            if (finishing) {
                Encode(nullptr);
                return;
            }
        } catch (const std::exception& error) {
            // An exception leaving the thread would end the program, so its text is kept for the
            // caller.
            std::lock_guard lock(FLock);
            FFailed = true;
            FError = QString::fromUtf8(error.what());
            FChanged.notify_all();
            return;
        }
    }
}

void TEncodeStage::Encode(const AVFrame* frame)
{
    Check(avcodec_send_frame(FEncoder, frame), QStringLiteral("Encoding the audio failed"));
    while (true) {
        const int received = avcodec_receive_packet(FEncoder, FPacket.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return;
        Check(received, QStringLiteral("Encoding the audio failed"));
        if (FSink) {
            FSink(FPacket.get());
            av_packet_unref(FPacket.get());
            continue;
        }
        FPacket->stream_index = FStream->index;
        av_packet_rescale_ts(FPacket.get(), FEncoder->time_base, FStream->time_base);
        Check(av_interleaved_write_frame(FOut, FPacket.get()), WriteFailure(FOut));
    }
}
