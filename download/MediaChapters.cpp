#include "MediaChapters.h"

#include "AVSupport.h"

#include <QFile>

#include <cmath>

using namespace AVSupport;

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

std::vector<int64_t> ChapterCuts(const TChapterList& chapters, int rate)
{
    std::vector<int64_t> cuts;
    for (const TChapter& chapter : chapters) {
        cuts.push_back(cuts.empty() ? 0 : std::llround(chapter.Start * rate));
    }
    return cuts;
}
