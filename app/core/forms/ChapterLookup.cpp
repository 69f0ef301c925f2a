#include "ChapterLookup.h"

#include "ExtractorAnswer.h"
#include "ExtractorProcess.h"
#include "MediaChapterProbe.h"

#include <QDateTime>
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
        if (!result.Ok || !ParseExtractorVideo(result.Output, videoId, video, why)) {
            Finish({});
            return;
        }
        if (!video.Chapters.isEmpty()) {
            Finish(video.Chapters);
            return;
        }
        // The media file may carry chapters the answer does not list; a
        // medium served only later is not waited for.
        if (video.AvailableAt > QDateTime::currentSecsSinceEpoch()) {
            Finish({});
            return;
        }
        FProbe = std::make_unique<TMediaChapterProbe>();
        connect(FProbe.get(), &TMediaChapterProbe::Finished, this, &TChapterLookup::Finish);
        FProbe->Start(video);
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
