// TfrmMain: the program's one top-level window. It places the sub-forms into
// its panels (center view, player, download list, keyword box, status form),
// carries the one action list that every menu and button points to, and
// keeps the window in the tray when closed. Page commands are routed by
// TPageRouter, which asks the window for its dialogs and pages.
#pragma once

#include "AppStrings.h"
#include "BrowseInterfaces.h"
#include "FollowedLists.h"
#include "PageRouter.h"
#include "PlayerHost.h"
#include "PreviewPlayer.h"
#include "TrayMenus.h"
#include "uMDDef.h"

#include <QHash>
#include <QMainWindow>
#include <QMargins>
#include <QStringList>

#include <memory>

namespace Ui {
class TfrmMain;
}

class QMenu;
class TFollowCheck;
class QSystemTrayIcon;
class TfrmCenterView;
class TExtractorStatusModel;
class TfrmDownloadList;
class TfrmPrepareDownload;
class TfrmSettings;
class TfrmPlayerFrame;
class TfrmSearchFrame;
class TfrmStatus;
class TDownloadOutcomes;
class TTaskListAutosave;
class TDownloadSession;
class TKTEngine;
class TKTMultiLang;
class TKTMultiLangData;

class TfrmMain : public QMainWindow, public IMessageBoxes, public IPlayerHost, public IPageWindow
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    TKTEngine* Engine() const { return KTEngine; }
    // The download side the window and its sub-forms share.
    TDownloadSession& Session() const { return *FSession; }
    // The task list's writer; null before the task list was loaded.
    TTaskListAutosave* Autosave() const;
    TKTMultiLangData* LanguageData() const { return KTMultiLangData; }

    // The sub-forms; null before PlaceWindow and after FreeSubForms.
    TfrmCenterView* CenterView() const { return frmCenterView; }
    TfrmDownloadList* DownloadListView() const { return frmDownloadList; }
    // The two dialogs while they are open, null otherwise.
    TfrmPrepareDownload* PrepareDownloadDialog() const { return frmPrepareDownload; }
    TfrmSettings* SettingsDialog() const { return frmSettings; }
    TfrmSearchFrame* SearchFrame() const { return frmSearchFrame; }
    TfrmPlayerFrame* PlayerFrame() const { return frmPlayerFrame; }
    TfrmStatus* StatusForm() const { return frmStatus; }
    QSystemTrayIcon* TrayIcon() const { return FMenus->TrayIcon(); }
    QMenu* SystemMenu() const { return FMenus->SystemMenu(); }
    QMenu* TrayMenu() const { return FMenus->TrayMenu(); }

    void PlaceWindow();
    void PlaceCenterView(QWidget* aContainer);
    void PlacePlayerFrame(QWidget* aContainer);
    void PlaceDownloadList(QWidget* aContainer);
    void PlaceSearchFrame(QWidget* aContainer);
    void PlaceStatus(QWidget* aContainer);
    void FreeSubForms();

    void ShowDownloadList(bool aVisible);
    bool ListVisible() const { return FListVisibled; }
    bool AlwaysOnTop() const { return FAlwaysOnTop; }

    // The one entry of every search; false when refused.
    bool DoSearch(const QString& keyword, int page);
    // Opens typed, pasted, dropped or handed-over addresses (one a line) as
    // a result page; refuses what is not http(s). False when nothing opened.
    bool OpenLinks(const QString& text);
    // The player the page commands and repeat actions go to (null: none).
    void SetPreviewPlayer(IPreviewPlayer* player);
    IPreviewPlayer* PreviewPlayer() const;

    // IPlayerHost: what the player frame needs from the window.
    void Download(const TUrlInfo& aInfo) override;
    void RunRepeatAction(int aMode) override;
    void ToggleDownloadList() override;
    bool DispatchUrlInfo(const TUrlInfo& aInfo) override;
    const TNameValueList* SearchResultList() const override;
    TCurrentInfo& CurrentInfo() override;
    void SetStatusInfo(const QString& aText) override;
    void SetBackInfo() override;

    // IMessageBoxes
    void ShowMessage(const QString& key) override;

    // IPageWindow: the dialogs and pages the routing of page commands uses.
    std::optional<TSongRequest> AskSongRequest(const TUrlInfo& info) override;
    bool AskBatchRequest(TBatchDownloadModel& model) override;
    bool Confirm(const QString& key, const QStringList& args) override;
    void Warn(const QString& key, const QStringList& args) override;
    void RunPageScript(const QString& code) override;
    void SongQueued() override;
    void ShowKeyword(const QString& keyword) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormDestroy();
    void CreateMenus();
    void ConnectActions();
    void SetMenuIcons();
    void ApplyAlwaysOnTop(bool Value);
    // The window frame's widths, as the window manager draws them.
    QMargins FrameMargins() const;
    // Keeps the window within the screen's available area, smaller if need be.
    void FitToScreen();
    void RestoreFromTray();
    void SendToTray();
    void lstMenuListBoxMouseUp(const QPoint& pos);
    void btnSearchNowClick();
    void MarkMenuRowOfPage();
    void CenterPageChanged(QObject* sender);
    void StatusInfoChanged(QObject* sender);
    void AdvancedSearch();
    void AddLinkExecute();
    bool DropLinks(QObject* watched, QEvent* event);
    void LanguageChanged();
    // The application texts of the current language, each with its key.
    QHash<QString, QString> AppTextKeys() const;
    void RetranslateStatus();
    void FitButtons();
    void SetTabOrder();
    void SaveTaskListForSessionEnd();

    void LoadTaskList();
    // The all-users settings folder cannot be written: says why, and offers
    // the person a folder of their own.
    void AskAboutSettingsFolder();
    void FollowSongEndings();
    // The result page's list is followed with the options' folder, bit rate and pattern.
    void FollowShownList();
    // A followed list was read: what it queued goes to the status line; the
    // entries it lost are shown with the question whether to delete their files.
    void FollowedListChecked(const QString& address, const QString& title, int queued,
                             const QList<TFollowedEntry>& removed);
    void ExitSequence();
    // The list file could not be written: the status line says so each time,
    // a message box the first time in a run.
    void TaskListNotSaved();
    // With tasks the file does not hold, asks whether to exit all the same.
    bool ConfirmExitUnsaved();
    void actOptionExecute();
    void UpdateTaskCountStatus();
    // Asks which extractor runs; says once when it is missing or too old,
    // and keeps the program's own copy current once a week.
    void CheckExtractorAtStart();
    void ShowExtractorNotice();

    std::unique_ptr<Ui::TfrmMain> ui;
    TKTMultiLangData* KTMultiLangData;
    TKTEngine* KTEngine;
    TKTMultiLang* KTMultiLang;
    std::unique_ptr<TTrayMenus> FMenus;

    TBuiltInAppStrings FStrings;
    std::unique_ptr<TDownloadSession> FSession;
    TDownloadOutcomes* FOutcomes = nullptr;
    TTaskListAutosave* FAutosave = nullptr;
    std::unique_ptr<TPageRouter> FRouter;
    TFollowCheck* FFollow = nullptr;
    std::unique_ptr<TExtractorStatusModel> FExtractorStatus;

    TfrmCenterView* frmCenterView = nullptr;
    TfrmDownloadList* frmDownloadList = nullptr;
    TfrmPrepareDownload* frmPrepareDownload = nullptr;
    TfrmSettings* frmSettings = nullptr;
    TfrmPlayerFrame* frmPlayerFrame = nullptr;
    TfrmSearchFrame* frmSearchFrame = nullptr;
    TfrmStatus* frmStatus = nullptr;

    bool FAlwaysOnTop = false;
    bool FListVisibled = false;
    bool FInited = false;
    bool FExiting = false;
    QHash<QString, QString> FStatusTextKeys;
    QMargins FFittedFrame;
    // The status line shows the download list's task count.
    bool FStatusIsTaskCount = false;
    bool FListSaveWarned = false;
};
