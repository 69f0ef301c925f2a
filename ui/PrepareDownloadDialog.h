// TfrmPrepareDownload: the "Download MP3" dialog. It shows the song's file
// name, save folder, bit rate and tag texts and remembers folders, artists
// and albums; the naming rules live in TPrepareDownloadModel, the histories
// in TPrepareDownloadHistory.
#pragma once

#include "PrepareDownloadHistory.h"
#include "PrepareDownloadModel.h"

#include <QDialog>
#include <QTimer>

#include <memory>

namespace Ui {
class TfrmPrepareDownload;
}
class TCoverFetch;
class TKTMultiLang;
class TSourceAudioFetch;
class TChapterLookup;
class TRecentComboBox;

class TfrmPrepareDownload : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPrepareDownload(QWidget* parent = nullptr);
    ~TfrmPrepareDownload() override;

    // Also asks the site, in the background, for the song's cover picture
    // (shown beside the fields when it comes) and for its source's sound
    // (told under the bit rate); the dialog never waits for either.
    void SetInfo(const TUrlInfo& aInfo);
    // The fields as the hand-off reads them after OK.
    const TPrepareDownloadModel& Model() const { return FModel; }
    // The fields and the cover picture, once it has come: the session then
    // does not fetch the thumbnail again.
    TSongRequest Request() const;
    QString GetSaveToFullPath(const QString& aTempExtName) const
    {
        return FModel.GetSaveToFullPath(aTempExtName);
    }

    void Load();
    void Save();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void SetTagEditVisible(bool Value);
    void btnDownloadClick();
    void btnBrowseClick();
    void edtTitleChange();
    void cbArtistDropDown(TRecentComboBox* box);
    void cbArtistClick(TRecentComboBox* box, int index);
    void tmHintTimer();
    void ShowFileName();
    void ShowSourceRate();
    void ShowCover();
    // The offer to save the video as one track per chapter, with the list.
    void ShowChapters(const TChapterList& chapters);
    void SplitChaptersToggled(bool split);
    static QStringList Entries(const TRecentComboBox* box);

    std::unique_ptr<Ui::TfrmPrepareDownload> ui;
    TKTMultiLang* KTMultiLang;
    TPrepareDownloadModel FModel;
    TPrepareDownloadHistory FHistory;
    QTimer tmHint;
    bool FSaved = false;
    TCoverFetch* FCover = nullptr;
    TSourceAudioFetch* FSource = nullptr;
    TChapterLookup* FChapterLookup = nullptr;
    // The album before the offer of tracks was taken, and whether the user typed one.
    QString FAlbumBeforeSplit;
    bool FAlbumTyped = false;
};
