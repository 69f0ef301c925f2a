// TfrmSettings: the "Options" dialog. Loads the options when created and
// stores them only on OK (OptionsModel); "Clear Show Again Flag" acts at once.
#pragma once

#include "OptionsModel.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmSettings;
}
class TDownloadSession;
class TKTMultiLang;

class TfrmSettings : public QDialog
{
    Q_OBJECT
public:
    TfrmSettings(TDownloadSession& session, QWidget* parent = nullptr);
    ~TfrmSettings() override;

private:
    void ShowExtractor();
    void LoadOptions();
    void SaveOptions();
    // The "Site" page (SiteOptions).
    void LoadSiteOptions();
    void SaveSiteOptions();
    void btnOkClick();
    void btnClearShowAgainFlagClick();
    void btnArchiveFileClick();
    // The preview under the pattern, and OK only for a pattern that can be used.
    void edtFileNamePatternChange();

    std::unique_ptr<Ui::TfrmSettings> ui;
    TDownloadSession& FSession;
    TKTMultiLang* KTMultiLang;
};
