// TKTEngineCore: the part of the application engine that needs no window —
// the engine's settings layers, languages and named texts, the skin files,
// message boxes that remember "do not show again", the title, and the web
// page addresses with their request parameters. TKTEngine adds the window
// side; a command-line front end can run on this part alone.
#pragma once

#include "KTMsgDlg.h"
#include "KTMultiLangData.h"
#include "KTSettings.h"
#include "KTStrings.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class TKTEngineCore : public QObject, public IKTSettingLayers
{
    Q_OBJECT
public:
    explicit TKTEngineCore(QObject* parent = nullptr);
    ~TKTEngineCore() override;

    // The engine's two settings layers; assigning copies the lines.
    const TNameValueList& SettingOverwrite() const override { return FSettingOverwrite; }
    const TNameValueList& SettingDefault() const override { return FSettingDefault; }
    void SetSettingOverwrite(const TNameValueList& list) { FSettingOverwrite = list; }
    void SetSettingDefault(const TNameValueList& list) { FSettingDefault = list; }

    bool Debug() const { return FDebug; }
    void SetDebug(bool value) { FDebug = value; }

    // Applies the saved skin and language, then runs InitPost from the event loop.
    void Loaded();
    bool InInited() const { return FInInited; }

    // Languages: "English" and the *.lan files of the language folder.
    TKTMultiLangData* LanguageData() const { return FLanguageData; }
    void SetLanguageData(TKTMultiLangData* data);
    QStringList LanguageList();
    QString Language() const { return FLanguage; }
    void SetLanguage(const QString& name);
    QString LanguageTranslator() const { return FLanguageTranslator; }

    // Skins: "Default" and the *.skn / *.nsf.skn files of the skin folder.
    QStringList SkinList();
    QString Skin() const { return FSkin; }
    void SetSkin(const QString& name);
    bool HasSkinSupport() const { return FSkinSupport; }
    void SetSkinSupport(bool value) { FSkinSupport = value; }

    QString AppName();
    QString AppTitle() const { return FAppTitle; }
    bool TitleIncludeVer() const { return FTitleIncludeVer; }
    void SetTitleIncludeVer(bool value);

    QString GetLibString(const QString& strName);
    QString GetAppString(const QString& strName);
    QString GetLibStringEx(const QString& strName, const QStringList& args);
    QString GetAppStringEx(const QString& strName, const QStringList& args);
    int ShowMessageEx(const QString& strName, const QStringList& args, int iNumber, TMsgDlgType dlgType,
                      TMsgDlgButtons buttons, int iDefault, bool bLib);
    void ShowErrorMessage(const QString& strError, const QString& strErrorParam, bool bLib);

    // Web pages by name, with the installation's request parameters.
    QString GetURL(const QString& strPage, bool bAddParams);
    QString GetURLParam();
    void ShowPage(const QString& strPage);
    virtual bool ShowPageByURL(const QString& strURL);
    // For an embedded page's navigation: handles "dorn:" links and answers whether to cancel.
    bool WebBeforeNavigate2(const QString& url);

    // The distribution channel: the one-line "channel" file beside the program.
    QString Channel() const;

    // Where the folders of skins and languages are: the program folder.
    QString ProgramDir() const;

    virtual void AppAbout() {}
    virtual void AppUpdate(bool /*bWait*/) {}
    virtual void AppUpdateAuto() {}
    virtual bool AppWaitFirstUpdate() { return false; }

signals:
    void SkinChanged();
    void LanguageChanged();
    void TitleChanged();
    void CmdFile(const QString& argument);

protected:
    // Shows one message and answers the button pressed; with a show-again box,
    // reports whether it was ticked. The window side shows a dialog.
    virtual int RunMessageDialog(const QString& text, const QString& caption, TMsgDlgType dlgType,
                                 TMsgDlgButtons buttons, bool showAgainBox, bool& showAgainTicked);
    // Called after a skin file was chosen (empty: the built-in look).
    virtual void ApplySkinFile(const QString& /*fileName*/, bool /*formSkinning*/) {}
    virtual void SkinSelected() {}
    virtual void LanguageSelected() {}
    virtual void ApplyTitle(const QString& /*title*/) {}
    virtual void InitPost();
    void UpdateTitle();

    bool FInLoaded = false;

private:
    TNameValueList FSettingOverwrite;
    TNameValueList FSettingDefault;
    bool FDebug = false;
    bool FInInited = true;
    bool FSkinSupport = true;
    bool FTitleIncludeVer = true;
    QString FAppTitle;
    QString FSkin;
    QStringList FSkinList;
    QString FLanguage;
    QString FLanguageTranslator;
    QStringList FLanguageList;
    QPointer<TKTMultiLangData> FLanguageData;
};

// The process's engine: the first one created, until it is destroyed.
TKTEngineCore* GetEngine();
