// Asks the extractor, in the background, for the chapters of a video given
// by its address, for the Download MP3 dialog's offer to save it as one
// track per chapter; when its answer lists none, the media it names is
// looked into for chapters of its own. A site's own songs (an identifier,
// no address) have none.
#pragma once

#include "Chapters.h"

#include <QObject>

#include <memory>

class TExtractorProcess;
class TMediaChapterProbe;

class TChapterLookup : public QObject
{
    Q_OBJECT
public:
    explicit TChapterLookup(QObject* parent = nullptr);
    ~TChapterLookup() override;

    // Finished follows exactly once, with the chapters or none.
    void Start(const QString& videoId);
    bool Busy() const { return FBusy; }

signals:
    void Finished(const TChapterList& chapters);

private:
    void Finish(const TChapterList& chapters);

    std::unique_ptr<TExtractorProcess> FProcess;
    std::unique_ptr<TMediaChapterProbe> FProbe;
    bool FBusy = false;
};
