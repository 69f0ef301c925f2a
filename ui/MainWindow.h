// TfrmMain: the program's one top-level window. It places the sub-forms into
// its panels (center view, player, download list, keyword box, status form),
// carries the one action list that every menu and button points to, keeps the
// window in the tray when closed, and ties search, page commands and the
// download side together.
#pragma once

#include "AppStrings.h"
#include "BrowseInterfaces.h"
#include "PlayerHost.h"
#include "PreviewPlayer.h"
#include "uMDDef.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>

namespace Ui {
class TfrmMain;
}

class QMenu;
class QSystemTrayIcon;
class TfrmCenterView;
class TfrmDownloadList;
class TfrmPrepareDownload;
class TfrmSettings;
class TfrmPlayerFrame;
class TfrmSearchFrame;
class TfrmStatus;
class TArchiveKeeper;
class TDownloadSession;
class TSongNotifier;
class TTaskListAutosave;
class TKTEngine;
class TKTMultiLang;
class TKTMultiLangData;

// Stands in for the preview player until a player frame is placed: it keeps
// the last requests and shows them in the status line.
class TRecordingPreviewPlayer : public IPreviewPlayer
{
public:
    void SetFlashVar(const QString& aVar, const QString& aValue) override;
    void GetFlv(const QString& aID) override;
    void SetRepeatMode(int aMode) override;
    void Stop() override;

    QStringList Calls;
    std::function<void(const QString& text)> OnStatus;
};

class TfrmMain : public QMainWindow, public IMessageBoxes, public IPlayerHost
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    TKTEngine* Engine() const { return KTEngine; }
    // The download side the window and its sub-forms share.
    TDownloadSession& Session() const { return *FSession; }
    TTaskListAutosave* Autosave() const { return FAutosave; }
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
    QSystemTrayIcon* TrayIcon() const { return spTrayIcon; }
    QMenu* SystemMenu() const { return pmSysIcon; }
    QMenu* TrayMenu() const { return spsknpmnTrayIcon; }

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
    // Runs script code in the result page; errors are ignored.
    void RunPageScript(const QString& code);
    // The player the page commands and repeat actions go to (null: the recorder).
    void SetPreviewPlayer(IPreviewPlayer* player);
    IPreviewPlayer* PreviewPlayer() const;
    const TRecordingPreviewPlayer& RecordingPlayer() const { return FRecordingPlayer; }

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

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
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
    void RestoreFromTray();
    void SendToTray();
    void lstMenuListBoxMouseUp(const QPoint& pos);
    void btnSearchNowClick();
    void CenterPageChanged(QObject* sender);
    void StatusInfoChanged(QObject* sender);
    void AdvancedSearch();
    void AddLinkExecute();
    bool DropLinks(QObject* watched, QEvent* event);
    void LanguageChanged();
    void FitButtons();
    void SaveTaskListForSessionEnd();

    void LoadTaskList();
    void FollowSongEndings();
    // False when the user declined a song the archive holds.
    bool AskArchivedAgain(const QString& id);
    void ExitSequence();
    // The list file could not be written: the status line says so each time,
    // a message box the first time in a run.
    void TaskListNotSaved();
    // With tasks the file does not hold, asks whether to exit all the same.
    bool ConfirmExitUnsaved();
    void actOptionExecute();
    void UpdateTaskCountStatus();

    std::unique_ptr<Ui::TfrmMain> ui;
    TKTMultiLangData* KTMultiLangData;
    TKTEngine* KTEngine;
    TKTMultiLang* KTMultiLang;
    QMenu* pmSysIcon = nullptr;
    QMenu* miSkins = nullptr;
    QMenu* spsknpmnTrayIcon = nullptr;
    QMenu* miRepeatMode = nullptr;
    QSystemTrayIcon* spTrayIcon = nullptr;

    TBuiltInAppStrings FStrings;
    std::unique_ptr<TDownloadSession> FSession;
    TTaskListAutosave* FAutosave = nullptr;
    TSongNotifier* FNotifier = nullptr;
    TArchiveKeeper* FArchive = nullptr;
    TRecordingPreviewPlayer FRecordingPlayer;
    IPreviewPlayer* FPlayer = nullptr;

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
    bool FListSaveWarned = false;
};
