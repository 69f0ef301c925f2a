// The single-instance protocol. A running instance listens on a local socket
// named after "App.GUID" in the user's runtime folder; a second start sends it
// one message per connection and waits, with a time-out, for a 32-bit answer.
// This stands for the registered window messages and WM_COPYDATA.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace KTMessages {
inline const QString GetAppID = QStringLiteral("KT GetAppID");
inline const QString CloseApp = QStringLiteral("KT CloseApp");
inline const QString IfBusy = QStringLiteral("KT IfBusy");
inline const QString BringtoFront = QStringLiteral("KT BringtoFront");
// Asks the running instance to run the bring-to-front utility on its own main
// window: one process cannot raise another's window on this platform.
inline const QString BringWindowToFront = QStringLiteral("KT BringWindowToFront");
inline const QString CopyData = QStringLiteral("KT CopyData");
} // namespace KTMessages

// Lock name and socket path of an installation with this "App.GUID".
QString InstanceLockName(const QString& guid);
QString InstanceServerName(const QString& guid);

// One request and its answer; empty when nobody answers within timeoutMs.
std::optional<qint32> SendInstanceMessage(const QString& serverName, const QString& message,
                                          const QString& argument = QString(), int timeoutMs = 3000);

// The client side of a second start. A running instance is one that answers
// "KT GetAppID" with this program's "App.ID".
bool FindAppWindow(const QString& serverName, qint32 appId);
void CloseRunningApp(const QString& serverName, qint32 appId);
void ActivateRunningApp(const QString& serverName, qint32 appId);
// False when no running instance took text.
bool SendParamToRunningApp(const QString& serverName, qint32 appId, const QString& text);

// The answering side. Each handler returns the answer of its message;
// unknown messages answer 0. Handlers run on the thread that owns the server.
class TKTInstanceServer : public QObject
{
    Q_OBJECT
public:
    explicit TKTInstanceServer(QObject* parent = nullptr);
    ~TKTInstanceServer() override;

    // exclusive: this process holds the instance lock, so a socket left by a
    // dead instance may be replaced.
    bool Listen(const QString& serverName, bool exclusive);
    QString ServerName() const;
    // Why the last Listen failed.
    QString ErrorString() const;

    std::function<qint32(const QString& message, const QString& argument)> OnMessage;

private:
    void HandleConnection(QLocalSocket* socket);
    QLocalServer* m_server;
};
