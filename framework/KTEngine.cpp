/*
 * Runs the services around the main window: about and update dialogs, downloads into a cache, skin
 * and language menus, and the message dialog. InitPost follows construction and passes a document
 * from the command line to the responder. The download methods share lists whose positions must
 * stay aligned, because cancelling finds a handler by the index of its address. SkinSelected and
 * LanguageSelected build their menu once and set its tick on every call. Message dialogs take
 * their button texts from the language data and return a modal result.
 */
#include "KTEngine.h"

#include "KTAboutForm.h"
#include "KTCommandLine.h"
#include "KTDebugLog.h"
#include "KTInstanceResponder.h"
#include "KTMain.h"
#include "KTMultiLangData.h"
#include "KTSettingKeys.h"
#include "KTSplashForm.h"
#include "KTUpdateForm.h"
#include "KTUtils.h"
#include "KTUtilsGui.h"
#include "SingleDownloader.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace {

struct ButtonInfo
{
    TMsgDlgBtn button;
    TModalResult result;
    QMessageBox::ButtonRole role;
    const char* key;
    const char* fallback;
};

// The order matters: RunMessageDialog adds the buttons in it and makes the first requested one the
// default. The last column serves when the language data has no text for the key.
const ButtonInfo kButtons[] = {
    {mbYes, mrYes, QMessageBox::YesRole, "MsgDlg.Yes", "&Yes"},
    {mbNo, mrNo, QMessageBox::NoRole, "MsgDlg.No", "&No"},
    {mbOK, mrOk, QMessageBox::AcceptRole, "MsgDlg.OK", "OK"},
    {mbCancel, mrCancel, QMessageBox::RejectRole, "MsgDlg.Cancel", "Cancel"},
    {mbAbort, mrAbort, QMessageBox::RejectRole, "MsgDlg.Abort", "&Abort"},
    {mbRetry, mrRetry, QMessageBox::AcceptRole, "MsgDlg.Retry", "&Retry"},
    {mbIgnore, mrIgnore, QMessageBox::AcceptRole, "MsgDlg.Ignore", "&Ignore"},
    {mbAll, mrAll, QMessageBox::YesRole, "MsgDlg.All", "&All"},
    {mbNoToAll, mrNoToAll, QMessageBox::NoRole, "MsgDlg.NoToAll", "N&o to All"},
    {mbYesToAll, mrYesToAll, QMessageBox::YesRole, "MsgDlg.YesToAll", "Yes to &All"},
    {mbHelp, mrHelp, QMessageBox::HelpRole, "MsgDlg.Help", "&Help"},
};

// Milliseconds on the monotonic clock, counted from the system's start.
qint64 TickCount()
{
    QElapsedTimer timer;
    timer.start();
    return timer.msecsSinceReference();
}

} // namespace

TKTEngine::TKTEngine(QWidget* form)
    : TKTEngineCore(form), FForm(form), FResponder(new TKTInstanceResponder(form))
{
    setObjectName(QStringLiteral("KTEngine"));
    SetDebug(DebugMode);
    // SessionEnding measures from the moment noted here, when the session manager asks the program
    // to save its state.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { FQueryEndSessionTime = TickCount(); });
    FResponder->OnCmdFile = [this](const QString& argument) { emit CmdFile(argument); };
}

TKTEngine::~TKTEngine()
{
    // Cache downloads outlive nothing: their components stop with the engine.
    FDownloaderList.clear();
}

void TKTEngine::InitPost()
{
    TKTEngineCore::InitPost();
    // The program's own name is cut off first. Only the first remaining argument can be a
    // document, so "-h song.mp3" posts nothing.
    const QString document = TKTCommandLine(QCoreApplication::arguments().mid(1)).DocumentArgument();
    if (!document.isEmpty())
        FResponder->PostCmdParam(document);
    FResponder->InitPostDone();
}

bool TKTEngine::ShowPageByURL(const QString& strURL)
{
    TKTEngineCore::ShowPageByURL(strURL);
    // A page nobody can open is told, with its address, so the user can open it.
    return OpenURL(FForm, strURL, [this, strURL] {
        ShowMessageEx(QStringLiteral("MsgBox.CannotOpen"), {strURL}, 0, TMsgDlgType::mtWarning, mbOK, 0,
                      true);
    });
}

bool TKTEngine::SessionEnding() const
{
    // True for five minutes after the request to save. Unsigned, a negative difference becomes a
    // huge number and gives false.
    return quint64(TickCount() - FQueryEndSessionTime) < 300000u;
}

void TKTEngine::AppAbout()
{
    if (!FAboutForm)
        FAboutForm = new TfrmKTAboutForm(this, FForm);
    // The form is kept and reused; a second request while it is open must not start another modal
    // loop on it.
    if (FAboutForm->isVisible())
        return;
    FAboutForm->exec();
}

void TKTEngine::AppUpdate(bool bWait)
{
    auto* form = new TfrmKTUpdateForm(this, FForm);
    form->StartUpdate(bWait, true, true, false, false);
    // After a waiting update the form is finished and goes at once. Otherwise it has to live on
    // while the update runs, so it is not deleted here.
    if (bWait)
        delete form;
}

void TKTEngine::AppUpdateAuto()
{
    TKTSettings* settings = GetSettings();
    const double now = FileTimeToDateTime(QDateTime::currentDateTimeUtc());
    // The difference is in days and loses its fraction: after 1.9 days it counts as 1, so an
    // interval of 2 is not yet over. An interval of 0 checks at every call.
    if (int(now - settings->GetSettingFloat(KTKey::UpdateLastDate)) <
        settings->GetSettingInteger(KTKey::UpdateDays))
        return;
    // The check itself goes on either way; these settings decide only the report flag, which also
    // stays off while RunTimes is 0.
    const bool report = settings->GetSettingBool(KTKey::UpdateAutoCheck) &&
                        !settings->GetSettingBool(KTKey::UpdateNoAutoCheck) && settings->RunTimes() > 0;
    auto* form = new TfrmKTUpdateForm(this, FForm);
    form->StartUpdate(false, false, report, false, settings->GetSettingBool(KTKey::UpdateAutoClose));
}

bool TKTEngine::AppWaitFirstUpdate()
{
    TKTSettings* settings = GetSettings();
    if (settings->GetSettingInteger(KTKey::UpdateTimes) > 0)
        return true;
    // The form lives on the stack, so the update must wait here. Success is read from the counter
    // afterwards, not from StartUpdate.
    TfrmKTUpdateForm form(this, FForm);
    form.StartUpdate(true, true, false, true, false);
    return settings->GetSettingInteger(KTKey::UpdateTimes) > 0;
}

void TKTEngine::DownloadtoCache(const QString& strURL, const QString& strCacheFile, TOnDoneFile onDone)
{
    // While an address is listed, a further request for it starts nothing and its onDone is not
    // called.
    if (FDownloadCacheList.contains(strURL))
        return;
    // The handler is shared between the downloader's callback and FDownloadHandlers, so cancelling
    // can empty it while the callback still holds it.
    auto handler = std::make_shared<TOnDoneFile>(std::move(onDone));
    auto downloader = std::make_unique<TSingleDownloader>();
    // The folder must exist before the downloader writes its file.
    QDir().mkpath(QFileInfo(strCacheFile).absolutePath());
    downloader->SetURL(strURL);
    downloader->SetFileName(strCacheFile);
    downloader->OnDoneFile = [handler](QObject*, const QString& fileName, qint64) {
        if (*handler)
            (*handler)(fileName);
    };
    downloader->GetFile();
    // The address, the downloader and the handler are appended together, which keeps one index
    // valid for all three lists.
    FDownloadCacheList.append(strURL);
    FDownloaderList.push_back(std::move(downloader));
    FDownloadHandlers.push_back(std::move(handler));
}

void TKTEngine::DownloadtoCacheCancel(const QString& strURL)
{
    // Cancelling stops the notification, not the transfer: the file is still fetched, but the
    // callback finds an empty function. The comparison ignores case, unlike the one in
    // DownloadtoCache.
    for (int i = 0; i < FDownloadCacheList.size(); ++i)
        if (FDownloadCacheList.at(i).compare(strURL, Qt::CaseInsensitive) == 0)
            *FDownloadHandlers[size_t(i)] = nullptr;
}

void TKTEngine::SplashClose()
{
    if (SplashForm) {
        SplashForm->close();
        SplashForm->deleteLater();
        SplashForm = nullptr;
    }
}

// ---------------------------------------------------------------- skins and languages

void TKTEngine::ApplySkinFile(const QString& fileName, bool formSkinning)
{
    QString styleSheet;
    // No file name leaves the style sheet empty, which takes the previous skin off the
    // application.
    if (!fileName.isEmpty()) {
        QFile file(fileName);
        if (file.open(QIODevice::ReadOnly))
            styleSheet = QString::fromUtf8(file.readAll());
        // Pictures of a skin are named relative to its folder.
        styleSheet.replace(QLatin1String("%skinpath%"), QFileInfo(fileName).absolutePath());
    }
    FSkinFormEnabled = !fileName.isEmpty() && formSkinning;
    qApp->setStyleSheet(styleSheet);
}

void TKTEngine::BuildChoiceMenu(QMenu* menu, QActionGroup*& group, const QStringList& names, bool isSkin)
{
    // The group doubles as the mark that the menu was built. It is passed by reference, so the
    // caller's member is set, even when a single name leaves nothing to choose and the menu is
    // hidden.
    if (!menu || group)
        return;
    group = new QActionGroup(this);
    group->setExclusive(true);
    if (names.size() <= 1) {
        menu->menuAction()->setVisible(false);
        return;
    }
    for (const QString& name : names) {
        QAction* action = menu->addAction(name);
        action->setCheckable(true);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, name, isSkin] {
            if (isSkin)
                SetSkin(name);
            else
                SetLanguage(name);
        });
    }
}

void TKTEngine::TickChoice(QActionGroup* group, const QString& current)
{
    if (!group)
        return;
    // Setting the tick emits toggled but not triggered, so it does not select the skin or language
    // again.
    for (QAction* action : group->actions())
        action->setChecked(action->text().compare(current, Qt::CaseInsensitive) == 0);
}

void TKTEngine::SkinSelected()
{
    BuildChoiceMenu(FSkinMenuItem, FSkinActions, SkinList(), true);
    TickChoice(FSkinActions, Skin());
}

void TKTEngine::LanguageSelected()
{
    BuildChoiceMenu(FLanguageMenuItem, FLanguageActions, LanguageList(), false);
    TickChoice(FLanguageActions, Language());
}

void TKTEngine::ApplyTitle(const QString& title)
{
    FForm->setWindowTitle(title);
}

// ---------------------------------------------------------------- message dialog

QString TKTEngine::SkinRes(const QString& key, const QString& fallback)
{
    QString value;
    // Without language data, or without the key in it, the caller's text is used.
    if (LanguageData() && LanguageData()->GetProp(QStringLiteral("SkinRes"), QString(), key, value))
        return value;
    return fallback;
}

int TKTEngine::RunMessageDialog(const QString& text, const QString& caption, TMsgDlgType dlgType,
                                TMsgDlgButtons buttons, bool showAgainBox, bool& showAgainTicked)
{
    showAgainTicked = false;
    // Nothing modal may sit under the always-on-top splash.
    if (SplashForm)
        SplashForm->close();
    // An override answers in place of the dialog and may set the tick itself, which is why it was
    // cleared first.
    if (MessageDialogOverride)
        return MessageDialogOverride(text, showAgainTicked);

    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QMessageBox box(FForm);
    box.setObjectName(QStringLiteral("KTMessageDialog"));
    box.setWindowTitle(caption);
    // Messages carry titles, paths and reasons from outside: never markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(plain);
    // A path or address in a message is there to be copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    switch (dlgType) {
    case TMsgDlgType::mtWarning:
        box.setIcon(QMessageBox::Warning);
        break;
    case TMsgDlgType::mtError:
        box.setIcon(QMessageBox::Critical);
        break;
    case TMsgDlgType::mtInformation:
        box.setIcon(QMessageBox::Information);
        break;
    case TMsgDlgType::mtConfirmation:
        box.setIcon(QMessageBox::Question);
        break;
    case TMsgDlgType::mtCustom:
        break;
    }
    QMap<QAbstractButton*, int> results;
    for (const ButtonInfo& info : kButtons) {
        if (!(buttons & info.button))
            continue;
        QPushButton* button = box.addButton(
            SkinRes(QString::fromLatin1(info.key), QString::fromLatin1(info.fallback)), info.role);
        results.insert(button, info.result);
        // The first button added becomes the default: for Yes, No and Cancel that is Yes.
        if (!box.defaultButton())
            box.setDefaultButton(button);
        // A later match replaces an earlier one. Cancel follows No in the table, so Esc means
        // Cancel when both are shown and No when Cancel is absent.
        if (info.result == mrCancel || info.result == mrNo)
            box.setEscapeButton(button);
    }
    // A dialog without any requested button still gets an OK, so it can be answered.
    if (results.isEmpty())
        results.insert(box.addButton(QMessageBox::Ok), mrOk);
    QCheckBox* again = nullptr;
    if (showAgainBox) {
        again = new QCheckBox(
            SkinRes(QStringLiteral("MsgDlg.ShowAgain"), QStringLiteral("Do not display this message again")));
        box.setCheckBox(again);
    }
    box.exec();
    showAgainTicked = again && again->isChecked();
    // A dialog closed without one of these buttons counts as cancelled.
    return results.value(box.clickedButton(), mrCancel);
}
