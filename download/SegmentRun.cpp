#include "SegmentRun.h"

#include "KTDebugLog.h"

#include <QString>

#include <exception>
#include <thread>

bool RunSplit(ISegmentEncoder& first, int count,
              const std::function<std::unique_ptr<ISegmentEncoder>()>& makeEncoder,
              const std::function<void(const TJoinedStream&)>& writeJoined, const QStringList& spoolFolders,
              const std::function<void(size_t, ISegmentEncoder&)>& segmentDone)
{
    const int64_t frameSize = first.FrameSize();
    const int64_t frames = first.ExpectedSamples() / frameSize;
    std::vector<TMp3Segment> segments;
    segments.reserve(static_cast<size_t>(count));
    for (int j = 0; j < count; ++j)
        segments.emplace_back(spoolFolders, KSpoolKeptFrames, KSpoolKeptFrames);
    for (size_t j = 1; j < segments.size(); ++j) {
        segments[j].Cut = frames * int64_t(j) / count;
        segments[j].FirstFrame = segments[j].Cut - KPrimingFrames;
    }
    std::vector<std::exception_ptr> errors(segments.size());
    auto run = [&](size_t j, ISegmentEncoder& encoder, bool seek) {
        const int64_t start = segments[j].FirstFrame * frameSize;
        const bool last = j + 1 == segments.size();
        const int64_t length = last ? -1 : (segments[j + 1].Cut + KMarginFrames) * frameSize - start;
        encoder.SetOwnStretch(segments[j].Cut * frameSize - start,
                              last ? -1 : segments[j + 1].Cut * frameSize - start);
        encoder.RunSegment(start, length, segments[j].Packets, seek);
        if (segmentDone)
            segmentDone(j, encoder);
    };
    std::vector<std::thread> threads;
    for (size_t j = 1; j < segments.size(); ++j)
        threads.emplace_back([&, j] {
            try {
                // Each segment reads and decodes its own stretch of the input
                // (from the start when it cannot be found exactly), trimmed to
                // the exact sample. The samples match one pipeline's exactly
                // for decoders that carry no state beyond the priming frames;
                // AAC with noise substitution does (its noise generator), so
                // after the seam its noise differs from a whole decode for a
                // while. The seam itself is sound: no gap, no click, whole frames.
                try {
                    run(j, *makeEncoder(), true);
                } catch (const TNoSeek&) {
                    KTDebugLog::Log(QStringLiteral("segment %1 of %2 decoded from the start: the input "
                                                   "cannot be entered at a known sample")
                                        .arg(j + 1)
                                        .arg(segments.size()),
                                    QStringLiteral("Converter"));
                    segments[j].Packets.Clear();
                    run(j, *makeEncoder(), false);
                }
            } catch (...) {
                errors[j] = std::current_exception();
            }
        });
    try {
        run(0, first, false);
    } catch (...) {
        errors[0] = std::current_exception();
    }
    for (std::thread& thread : threads)
        thread.join();
    // A later segment is the one that reads the input to its end and finds
    // it incomplete; its error is as much the conversion's as the first's.
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);

    if (!JoinMp3Segments(segments))
        return false;
    writeJoined([&segments, frameSize](const std::function<void(AVPacket*)>& write) {
        for (TMp3Segment& segment : segments) {
            const int64_t shift = segment.FirstFrame * frameSize;
            segment.Packets.Replay(segment.KeepFrom, segment.KeepTo, [&](AVPacket* packet) {
                if (packet->pts != AV_NOPTS_VALUE)
                    packet->pts += shift;
                if (packet->dts != AV_NOPTS_VALUE)
                    packet->dts += shift;
                write(packet);
            });
        }
    });
    return true;
}
