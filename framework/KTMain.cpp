#include "KTMain.h"

#include "KTBuiltInTexts.h"
#include "KTCommandLine.h"
#include "KTDebugLog.h"
#include "KTInstance.h"
#include "KTMultiLangLan.h"
#include "KTSettingKeys.h"
#include "KTSettings.h"
#include "KTSplashForm.h"
#include "KTStartTrace.h"
#include "KTUtils.h"

#include <QApplication>
#include <QFileInfo>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <memory>

bool DebugMode = false;
TfrmKTSplashForm* SplashForm = nullptr;

namespace {

QStringList ArgumentsOf(int argc, char** argv)
{
    // Starts at 1 because argv[0] is the program itself.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    return args;
}

// Needs the settings, since the log lies in the user data folder. The file name is set before
// logging is switched on, so the first entry already goes to the right file.
void SwitchDebugLog(bool on)
{
    DebugMode = on;
    KTDebugLog::SetFileName(GetSettings()->UserDataPath() + QLatin1String("debug.log"));
    KTDebugLog::SetActive(on);
    if (on)
        KTDebugLog::Log(QStringLiteral("Enter Debug Mode..."));
}

// A language name from the settings names a file in the language folder only.
bool IsPlainName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\0')) &&
           name != QLatin1String("..");
}

} // namespace

QString StartupText(TKTSettings* settings, const QString& key)
{
    TKTMultiLangLan texts;
    texts.LoadFromString(BuiltInLanguageData());
    QString language = settings->GetSettingString(KTKey::LanguageForce);
    if (language.isEmpty())
        language = settings->GetSettingString(KTKey::Language);
    const QString folder = settings->GetSetting(KTKey::PathLanguages);
    const QString file =
        JoinPath(JoinPath(settings->ConstDataPath(), folder), language + QLatin1String(".lan"));
    TKTMultiLangLan translation;
    QString text;
    if (IsPlainName(language) && QFileInfo(file).isFile() && translation.LoadFromFile(file) &&
        translation.GetProp(QStringLiteral("LibRes"), QString(), key, text))
        return text;
    texts.GetProp(QStringLiteral("LibRes"), QString(), key, text);
    return text;
}

namespace {

TfrmKTSplashForm* CreateSplash()
{
    auto* splash = new TfrmKTSplashForm(GetSettings()->ConstDataPath());
    splash->SetText(StartupText(GetSettings(), QStringLiteral("Splash.Starting")));
    splash->SetTagline(StartupText(GetSettings(), QStringLiteral("Splash.Tagline")));
    // Without a picture there is no splash; the null result leaves SplashForm as if the splash
    // were switched off.
    if (!splash->HasPicture()) {
        delete splash;
        return nullptr;
    }
    splash->show();
    // The event loop is not running yet, so the splash is painted and events are handled by hand;
    // otherwise it might not appear until the main window has been built.
    splash->repaint();
    QCoreApplication::processEvents();
    return splash;
}

} // namespace

void ShowMainWindow(QWidget* window, bool hidden)
{
    // A question asked while the window first shows would open under the
    // always-on-top splash, and the start would look hung.
    if (SplashForm)
        SplashForm->close();
    if (!hidden)
        window->show();
}

int StartApplication(int& argc, char** argv, const TMainWindowFactory& createMainWindow, QWidget*& mainWindow,
                     const std::function<bool()>& startPredicate)
{
    KTDebugLog::SetActive(false);

    const TKTCommandLine commandLine(ArgumentsOf(argc, argv));
    if (commandLine.AsksForHelp()) {
        const QString program = argc > 0 ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() : QString();
        std::fputs(TKTCommandLine::Usage(program).toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (commandLine.HasSwitch(QLatin1Char('i')) || commandLine.HasSwitch(QLatin1Char('u')))
        return 0;

    // Talking to a running instance needs no display; the window system is
    // brought up only once this start is known to open a window.
    auto core = std::make_unique<QCoreApplication>(argc, argv);
    struct SettingsOwner
    {
        ~SettingsOwner() { FreeSettings(); }
    } settingsOwner;
    TKTSettings* settings = GetSettings();
    const QString guid = settings->GetSettingString(KTKey::AppGUID);
    const qint32 appId = settings->GetSettingInteger(KTKey::AppID);
    const QString serverName = InstanceServerName(guid);

    if (commandLine.HasSwitch(QLatin1Char('s'))) {
        CloseRunningApp(serverName, appId);
        return 0;
    }
    if (commandLine.HasSwitch(QLatin1Char('r'))) {
        CloseRunningApp(serverName, appId);
        QThread::msleep(2000);
    }

    const bool debugDisabled = settings->GetSettingBool(KTKey::DebugDisabled);
    SwitchDebugLog((settings->GetSettingBool(KTKey::DebugEnabled) && !debugDisabled) ||
                   commandLine.HasSwitch(QLatin1Char('d')));

    if (commandLine.HasSwitch(QLatin1Char('a')) && !settings->GetSettingBool(KTKey::AppAutorun))
        return 0;
    if (startPredicate && !startPredicate())
        return 0;

    if (!settings->GetSettingBool(KTKey::AppMultiple) && !TryCreateInstanceMutex(InstanceLockName(guid))) {
        KTDebugLog::Log(QStringLiteral("Another instance is running"), QStringLiteral("KTMain"));
        ActivateRunningApp(serverName, appId);
        const QString document = commandLine.DocumentArgument();
        if (!document.isEmpty() && !SendParamToRunningApp(serverName, appId, document)) {
            // The address would be lost without a word: say so, and fail.
            std::fprintf(stderr,
                         "%s: the running instance could not be reached; \"%s\" was not handed over\n",
                         qUtf8Printable(QFileInfo(QCoreApplication::applicationFilePath()).fileName()),
                         qUtf8Printable(document));
            return 1;
        }
        return 0;
    }

    core.reset();
    QApplication app(argc, argv);
    KTStartTrace::Mark(QStringLiteral("application"));
    // Ctrl and Shift held at start can only be read once the window system is up.
    if (!DebugMode && !debugDisabled) {
        const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
        if ((keys & Qt::ControlModifier) && (keys & Qt::ShiftModifier))
            SwitchDebugLog(true);
    }

    if (settings->GetSettingBool(KTKey::AppSplash))
        SplashForm = CreateSplash();

    std::unique_ptr<QWidget> window(createMainWindow());
    mainWindow = window.get();
    KTDebugLog::Log(QStringLiteral("Main window created"), QStringLiteral("KTMain"));
    KTStartTrace::Mark(QStringLiteral("created"));
    KTStartTrace::MarkFirstExpose(window.get());
    ShowMainWindow(window.get(), commandLine.HasSwitch(QLatin1Char('h')));

    const int exitCode = QApplication::exec();
    KTDebugLog::Log(QStringLiteral("Event loop ended"), QStringLiteral("KTMain"));

    delete SplashForm;
    SplashForm = nullptr;
    window.reset();
    mainWindow = nullptr;
    return exitCode;
}
