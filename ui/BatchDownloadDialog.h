// TfrmBatchDownload: the dialog of a page downloaded at once: how many songs,
// one folder and one bit rate for all, and the playlist they will get. The
// rules live in TBatchDownloadModel.
#pragma once

#include "BatchDownloadModel.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmBatchDownload;
}
class TKTMultiLang;

class TfrmBatchDownload : public QDialog
{
    Q_OBJECT
public:
    // model holds the songs; OK leaves the chosen folder and rate in it.
    explicit TfrmBatchDownload(TBatchDownloadModel& model, QWidget* parent = nullptr);
    ~TfrmBatchDownload() override;

private:
    void btnDownloadClick();
    void btnBrowseClick();
    void ShowPlaylist();

    std::unique_ptr<Ui::TfrmBatchDownload> ui;
    TKTMultiLang* KTMultiLang;
    TBatchDownloadModel& FModel;
};
