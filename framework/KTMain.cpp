#include "KTMain.h"

#include "KTCommandLine.h"
#include "KTDebugLog.h"
#include "KTInstance.h"
#include "KTSettingKeys.h"
#include "KTSettings.h"
#include "KTSplashForm.h"
#include "KTUtils.h"

#include <QApplication>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <memory>

bool DebugMode = false;
TfrmKTSplashForm* SplashForm = nullptr;

namespace {

QStringList ArgumentsOf(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    return args;
}

void SwitchDebugLog(bool on)
{
    DebugMode = on;
    KTDebugLog::SetFileName(GetSettings()->UserDataPath() + QLatin1String("debug.log"));
    KTDebugLog::SetActive(on);
    if (on)
        KTDebugLog::Log(QStringLiteral("Enter Debug Mode..."));
}

TfrmKTSplashForm* CreateSplash()
{
    auto* splash = new TfrmKTSplashForm(GetSettings()->ConstDataPath());
    if (!splash->HasPicture()) {
        delete splash;
        return nullptr;
    }
    splash->show();
    splash->repaint();
    QCoreApplication::processEvents();
    return splash;
}

} // namespace

int StartApplication(int& argc, char** argv, const TMainWindowFactory& createMainWindow, QWidget*& mainWindow,
                     const std::function<bool()>& startPredicate)
{
    KTDebugLog::SetActive(false);

    const TKTCommandLine commandLine(ArgumentsOf(argc, argv));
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
        if (!document.isEmpty())
            SendParamToRunningApp(serverName, appId, document);
        return 0;
    }

    core.reset();
    QApplication app(argc, argv);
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
    if (!commandLine.HasSwitch(QLatin1Char('h')))
        window->show();
    // The splash gives way once the main window is up, also when no window
    // manager moves activation to the main window.
    if (SplashForm)
        QTimer::singleShot(0, SplashForm, &QWidget::close);

    const int exitCode = QApplication::exec();
    KTDebugLog::Log(QStringLiteral("Event loop ended"), QStringLiteral("KTMain"));

    delete SplashForm;
    SplashForm = nullptr;
    window.reset();
    mainWindow = nullptr;
    return exitCode;
}
