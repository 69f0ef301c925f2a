#include "KTInstanceResponder.h"

#include "KTDebugLog.h"
#include "KTInstance.h"
#include "KTSettingKeys.h"
#include "KTSettings.h"
#include "KTUtilsGui.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

TKTInstanceResponder::TKTInstanceResponder(QWidget* mainWindow)
    : QObject(mainWindow), m_mainWindow(mainWindow), m_server(new TKTInstanceServer(this))
{
    TKTSettings* settings = GetSettings();
    const bool multiple = settings->GetSettingBool(KTKey::AppMultiple);
    const QString serverName = InstanceServerName(settings->GetSettingString(KTKey::AppGUID));
    m_listening = m_server->Listen(serverName, !multiple);
    if (!m_listening)
        KTDebugLog::Log(
            QStringLiteral("Instance channel not available: %1: %2").arg(serverName, m_server->ErrorString()),
            QStringLiteral("KTInstance"));
    m_server->OnMessage = [this](const QString& message, const QString& argument) {
        return Answer(message, argument);
    };
}

TKTInstanceResponder::~TKTInstanceResponder() = default;

void TKTInstanceResponder::InitPostDone()
{
    m_busy = false;
}

void TKTInstanceResponder::PostCmdParam(const QString& argument)
{
    m_cmdParam = argument;
    // Raised from the event loop, never inside the sender's request.
    QTimer::singleShot(0, this, [this] {
        KTDebugLog::Log(QStringLiteral("KT CmdParam: ") + m_cmdParam, QStringLiteral("KTInstance"));
        if (OnCmdFile)
            OnCmdFile(m_cmdParam);
    });
}

qint32 TKTInstanceResponder::Answer(const QString& message, const QString& argument)
{
    if (message == KTMessages::GetAppID)
        return GetSettings()->GetSettingInteger(KTKey::AppID);
    if (message == KTMessages::CloseApp) {
        // Answer first, then leave the loop and close normally.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
        return 0;
    }
    if (message == KTMessages::IfBusy)
        return m_busy ? 1 : 0;
    // With no handler set the answer is 0, which makes the sender follow up with
    // BringWindowToFront.
    if (message == KTMessages::BringtoFront)
        return OnBringtoFront && OnBringtoFront() ? 1 : 0;
    if (message == KTMessages::BringWindowToFront) {
        QTimer::singleShot(0, this, [this] { BringWindowToFront(m_mainWindow); });
        return 0;
    }
    if (message == KTMessages::CopyData) {
        PostCmdParam(argument);
        return 0;
    }
    return 0;
}
