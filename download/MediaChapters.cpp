#include "MediaChapters.h"

#include "AVSupport.h"

#include <QFile>

#include <cmath>
#include <cstring>

using namespace AVSupport;

namespace {

// The opened file's chapters, normalized to its duration.
TChapterList ChaptersOf(const AVFormatContext* in)
{
    TChapterList chapters;
    for (unsigned i = 0; i < in->nb_chapters; ++i) {
        const AVChapter* chapter = in->chapters[i];
        const double base = av_q2d(chapter->time_base);
        const AVDictionaryEntry* title = av_dict_get(chapter->metadata, "title", nullptr, 0);
        chapters.append({double(chapter->start) * base, double(chapter->end) * base,
                         title ? QString::fromUtf8(title->value) : QString()});
    }
    const double duration =
        in->duration != AV_NOPTS_VALUE && in->duration > 0 ? double(in->duration) / AV_TIME_BASE : 0;
    return Chapters::Normalized(chapters, duration);
}

// Reads a file of which only pieces are known; outside them it ends.
struct TPieceReader
{
    const QList<TMediaPiece>& Pieces;
    qint64 Total = 0;
    qint64 Pos = 0;

    static int Read(void* opaque, uint8_t* buffer, int size)
    {
        auto* self = static_cast<TPieceReader*>(opaque);
        for (const TMediaPiece& piece : self->Pieces) {
            const qint64 from = self->Pos - piece.At;
            if (from < 0 || from >= piece.Bytes.size())
                continue;
            const int n = int(std::min<qint64>(size, piece.Bytes.size() - from));
            std::memcpy(buffer, piece.Bytes.constData() + from, size_t(n));
            self->Pos += n;
            return n;
        }
        return AVERROR_EOF;
    }

    // Seeks reach the pieces and the end only: a reader that wants bytes
    // never fetched (the text of an MP4's chapter track far in its media)
    // is told so and keeps what the index said, instead of reading nothing
    // as titles.
    static int64_t Seek(void* opaque, int64_t offset, int whence)
    {
        auto* self = static_cast<TPieceReader*>(opaque);
        if (whence & AVSEEK_SIZE)
            return self->Total;
        qint64 to = -1;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            to = offset;
            break;
        case SEEK_CUR:
            to = self->Pos + offset;
            break;
        case SEEK_END:
            to = self->Total + offset;
            break;
        default:
            return AVERROR(EINVAL);
        }
        if (to < 0 || to > self->Total || !self->Holds(to))
            return AVERROR(EIO);
        self->Pos = to;
        return to;
    }

    // A position a read can start at (or the end).
    bool Holds(qint64 pos) const
    {
        if (pos == Total)
            return true;
        for (const TMediaPiece& piece : Pieces)
            if (pos >= piece.At && pos < piece.At + piece.Bytes.size())
                return true;
        return false;
    }
};

struct TAvioCloser
{
    void operator()(AVIOContext* context) const
    {
        av_freep(&context->buffer);
        avio_context_free(&context);
    }
};

quint32 BigEndian32(const char* p)
{
    return quint32(uchar(p[0])) << 24 | quint32(uchar(p[1])) << 16 | quint32(uchar(p[2])) << 8 | uchar(p[3]);
}

} // namespace

TChapterList ReadMediaChapters(const QString& fileName)
{
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, QFile::encodeName(fileName).constData(), nullptr, nullptr) < 0)
        return {};
    const std::unique_ptr<AVFormatContext, TInputCloser> in(opened);
    // Chapters are in the header; the streams' probe gives the duration
    // they are judged against.
    if (avformat_find_stream_info(in.get(), nullptr) < 0)
        return {};
    return ChaptersOf(in.get());
}

TChapterList ReadMediaChapters(const QList<TMediaPiece>& pieces, qint64 total)
{
    if (pieces.isEmpty() || total <= 0)
        return {};
    TPieceReader reader{pieces, total, 0};
    constexpr int kBufferBytes = 32 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    if (buffer == nullptr)
        return {};
    std::unique_ptr<AVIOContext, TAvioCloser> io(avio_alloc_context(
        buffer, kBufferBytes, 0, &reader, &TPieceReader::Read, nullptr, &TPieceReader::Seek));
    if (!io) {
        av_free(buffer);
        return {};
    }
    AVFormatContext* opened = avformat_alloc_context();
    if (opened == nullptr)
        return {};
    opened->pb = io.get();
    opened->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Bytes from afar pick no reader that opens further addresses or files
    // (a playlist, a concatenation): only the containers that carry chapters.
    opened->format_whitelist = av_strdup("mov,mp4,m4a,matroska,webm,mp3");
    opened->protocol_whitelist = av_strdup("");
    // Only what the header says: the streams' probe would read media data
    // that was never fetched. The header gives the duration as well.
    if (avformat_open_input(&opened, nullptr, nullptr, nullptr) < 0)
        return {}; // the context is freed on failure
    const std::unique_ptr<AVFormatContext, TInputCloser> in(opened);
    return ChaptersOf(in.get());
}

TByteSpan Mp4IndexBeyond(const QByteArray& head, qint64 total, qint64 maxBytes)
{
    // An MP4 file starts with its "ftyp" box.
    if (head.size() < 8 || head.mid(4, 4) != "ftyp" || total <= head.size())
        return {};
    qint64 at = 0;
    while (at + 8 <= head.size()) {
        const char* box = head.constData() + at;
        qint64 size = BigEndian32(box);
        const QByteArray type(box + 4, 4);
        if (size == 1) {
            if (at + 16 > head.size())
                return {};
            size = qint64(quint64(BigEndian32(box + 8)) << 32 | BigEndian32(box + 12));
        } else if (size == 0) {
            size = total - at; // to the end of the file
        }
        if (size < 8 || at + size > total)
            return {};
        if (type == "moov") {
            if (at + size <= head.size())
                return {};
            return {qint64(head.size()), std::min(at + size, qint64(head.size()) + maxBytes) - 1};
        }
        at += size;
    }
    // The walk left the head without meeting the index: it starts here.
    if (at >= total)
        return {};
    return {at, std::min(total, at + maxBytes) - 1};
}

std::vector<int64_t> ChapterCuts(const TChapterList& chapters, int rate)
{
    std::vector<int64_t> cuts;
    for (const TChapter& chapter : chapters) {
        cuts.push_back(cuts.empty() ? 0 : std::llround(chapter.Start * rate));
    }
    return cuts;
}
