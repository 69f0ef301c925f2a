// TKTEngine: the application engine on the main window. Adds to the
// window-free part the instance protocol's answers, skins as style sheets with
// their menu, the language menu, the window title, message dialogs, and the
// about box and update check.
#pragma once

#include "KTEngineCore.h"

#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QWidget;
class TKTInstanceResponder;
class TSingleDownloader;
class TfrmKTUpdateForm;

class TKTEngine : public TKTEngineCore
{
    Q_OBJECT
public:
    explicit TKTEngine(QWidget* form);
    ~TKTEngine() override;

    QWidget* Form() const { return FForm; }
    TKTInstanceResponder* InstanceResponder() const { return FResponder; }

    QMenu* SkinMenuItem() const { return FSkinMenuItem; }
    void SetSkinMenuItem(QMenu* menu) { FSkinMenuItem = menu; }
    QMenu* LanguageMenuItem() const { return FLanguageMenuItem; }
    void SetLanguageMenuItem(QMenu* menu) { FLanguageMenuItem = menu; }
    // Whether the current skin paints the window frame too (a ".skn" skin).
    bool SkinFormEnabled() const { return FSkinFormEnabled; }

    bool ShowPageByURL(const QString& strURL) override;
    bool SessionEnding() const;

    void AppAbout() override;
    void AppUpdate(bool bWait) override;
    void AppUpdateAuto() override;
    bool AppWaitFirstUpdate() override;
    void SplashClose();

    // Fetches a remote file into a cache file once per run; the handler can be let go.
    using TOnDoneFile = std::function<void(const QString& fileName)>;
    void DownloadtoCache(const QString& strURL, const QString& strCacheFile, TOnDoneFile onDone = {});
    void DownloadtoCacheCancel(const QString& strURL);
    int CacheDownloadCount() const { return int(FDownloadCacheList.size()); }

    // Answers a message dialog in tests and scripted runs instead of a person.
    std::function<int(const QString& text, bool& showAgainTicked)> MessageDialogOverride;

protected:
    int RunMessageDialog(const QString& text, const QString& caption, TMsgDlgType dlgType,
                         TMsgDlgButtons buttons, bool showAgainBox, bool& showAgainTicked) override;
    void ApplySkinFile(const QString& fileName, bool formSkinning) override;
    void SkinSelected() override;
    void LanguageSelected() override;
    void ApplyTitle(const QString& title) override;
    void InitPost() override;

private:
    void BuildChoiceMenu(QMenu* menu, QActionGroup*& group, const QStringList& names, bool isSkin);
    static void TickChoice(QActionGroup* group, const QString& current);
    QString SkinRes(const QString& key, const QString& fallback);

    QWidget* FForm;
    TKTInstanceResponder* FResponder;
    QPointer<QMenu> FSkinMenuItem;
    QPointer<QMenu> FLanguageMenuItem;
    QActionGroup* FSkinActions = nullptr;
    QActionGroup* FLanguageActions = nullptr;
    bool FSkinFormEnabled = false;
    qint64 FQueryEndSessionTime = 0;
    QPointer<QDialog> FAboutForm;
    QStringList FDownloadCacheList;
    std::vector<std::unique_ptr<TSingleDownloader>> FDownloaderList;
    std::vector<std::shared_ptr<TOnDoneFile>> FDownloadHandlers;
};
