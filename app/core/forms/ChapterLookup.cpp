#include "ChapterLookup.h"

#include "ExtractorAnswer.h"
#include "ExtractorProcess.h"

#include <QMetaObject>

TChapterLookup::TChapterLookup(QObject* parent) : QObject(parent) {}

TChapterLookup::~TChapterLookup() = default;

void TChapterLookup::Start(const QString& videoId)
{
    if (FBusy)
        return;
    FBusy = true;
    if (!IsWebAddress(videoId)) {
        QMetaObject::invokeMethod(
            this, [this] { Finish({}); }, Qt::QueuedConnection);
        return;
    }
    FProcess = std::make_unique<TExtractorProcess>();
    FProcess->OnFinished = [this, videoId](const TExtractorResult& result) {
        TExtractorVideo video;
        QString why;
        // A failed or broken answer is no chapters: the song is still saved whole.
        Finish(result.Ok && ParseExtractorVideo(result.Output, videoId, video, why) ? video.Chapters
                                                                                    : TChapterList());
    };
    FProcess->Start(TExtractorProcess::VideoArguments(videoId));
}

void TChapterLookup::Finish(const TChapterList& chapters)
{
    if (!FBusy)
        return;
    FBusy = false;
    emit Finished(chapters);
}
