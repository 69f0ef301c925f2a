#include "KTInstance.h"

#include "KTDebugLog.h"
#include "KTUtils.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace {

// Both ends must use the same stream format. Fixing it lets programs built with different Qt
// versions understand each other.
constexpr auto kStreamVersion = QDataStream::Qt_6_4;
constexpr int kConnectionTimeoutMs = 5000;

} // namespace

QString InstanceLockName(const QString& guid)
{
    return QStringLiteral("Global\\") + guid;
}

QString InstanceServerName(const QString& guid)
{
    return InstanceSocketPath(InstanceLockName(guid));
}

std::optional<qint32> SendInstanceMessage(const QString& serverName, const QString& message,
                                          const QString& argument, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // One deadline covers connecting, writing and reading: with 3000 ms allowed and 2900 gone, 100
    // remain. The floor of 1 matters because Qt's wait functions take a negative time as "no
    // limit".
    auto remaining = [&] { return qMax(1, timeoutMs - int(timer.elapsed())); };

    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(remaining()))
        return std::nullopt;

    QByteArray request;
    {
        QDataStream out(&request, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        out << message << argument;
    }
    socket.write(request);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(remaining()))
            return std::nullopt;

    QDataStream in(&socket);
    in.setVersion(kStreamVersion);
    while (timer.elapsed() < timeoutMs) {
        // If fewer than four bytes have arrived, the transaction is rolled back and the read
        // starts over once more data is in.
        in.startTransaction();
        qint32 answer = 0;
        in >> answer;
        if (in.commitTransaction())
            return answer;
        // The server disconnects right after replying, so a closed socket may still hold the
        // answer. Give up only when nothing is left to read.
        if (socket.state() != QLocalSocket::ConnectedState && socket.bytesAvailable() == 0)
            return std::nullopt;
        socket.waitForReadyRead(remaining());
    }
    return std::nullopt;
}

bool FindAppWindow(const QString& serverName, qint32 appId)
{
    const auto answer = SendInstanceMessage(serverName, KTMessages::GetAppID);
    if (!answer)
        KTDebugLog::Log(QStringLiteral("No running instance answers"), QStringLiteral("KTInstance"));
    return answer && *answer == appId;
}

void CloseRunningApp(const QString& serverName, qint32 appId)
{
    if (FindAppWindow(serverName, appId))
        SendInstanceMessage(serverName, KTMessages::CloseApp);
}

void ActivateRunningApp(const QString& serverName, qint32 appId)
{
    if (!FindAppWindow(serverName, appId))
        return;
    // A busy instance is left alone. No answer counts as 0, meaning not busy, and the attempt goes
    // on.
    if (SendInstanceMessage(serverName, KTMessages::IfBusy).value_or(0) == 1)
        return;
    // Any result but 1 means the instance did not restore its window itself, so it is asked to
    // raise it instead.
    if (SendInstanceMessage(serverName, KTMessages::BringtoFront).value_or(0) != 1)
        SendInstanceMessage(serverName, KTMessages::BringWindowToFront);
}

bool SendParamToRunningApp(const QString& serverName, qint32 appId, const QString& text)
{
    return FindAppWindow(serverName, appId) &&
           SendInstanceMessage(serverName, KTMessages::CopyData, text).has_value();
}

TKTInstanceServer::TKTInstanceServer(QObject* parent) : QObject(parent), m_server(new QLocalServer(this))
{
    // Only this user may talk to the running instance.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // Several connections may be waiting when the signal comes, so the queue is drained.
        while (QLocalSocket* socket = m_server->nextPendingConnection())
            HandleConnection(socket);
    });
}

TKTInstanceServer::~TKTInstanceServer() = default;

bool TKTInstanceServer::Listen(const QString& serverName, bool exclusive)
{
    if (m_server->isListening())
        m_server->close();
    if (m_server->listen(serverName))
        return true;
    // A socket file left behind by an instance that died, or by one that no
    // longer answers, is replaced; a live instance keeps its own.
    if (exclusive || !SendInstanceMessage(serverName, KTMessages::GetAppID, QString(), 1000)) {
        QLocalServer::removeServer(serverName);
        return m_server->listen(serverName);
    }
    return false;
}

QString TKTInstanceServer::ServerName() const
{
    return m_server->fullServerName();
}

QString TKTInstanceServer::ErrorString() const
{
    return m_server->errorString();
}

void TKTInstanceServer::HandleConnection(QLocalSocket* socket)
{
    socket->setParent(this);
    auto* stream = new QDataStream(socket);
    stream->setVersion(kStreamVersion);
    // A client that never completes its request is cut off after five seconds. With the socket as
    // context, the timer lapses if the socket is deleted first.
    QTimer::singleShot(kConnectionTimeoutMs, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // The stream is no QObject and has no parent to delete it, so it is freed along with its
    // socket.
    connect(socket, &QObject::destroyed, this, [stream] { delete stream; });
    auto readRequest = [this, socket, stream] {
        stream->startTransaction();
        QString message, argument;
        *stream >> message >> argument;
        // The request may arrive in pieces; a partial one is rolled back and read again at the
        // next readyRead.
        if (!stream->commitTransaction())
            return;
        KTDebugLog::Log(argument.isEmpty() ? message : message + QLatin1String(": ") + argument,
                        QStringLiteral("KTInstance"));
        const qint32 answer = OnMessage ? OnMessage(message, argument) : 0;
        QByteArray reply;
        QDataStream out(&reply, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        out << answer;
        socket->write(reply);
        // Closes only after the pending reply has been written.
        socket->disconnectFromServer();
    };
    connect(socket, &QLocalSocket::readyRead, this, readRequest);
    // Bytes that arrived before readyRead was connected would not be signalled again.
    if (socket->bytesAvailable() > 0)
        readRequest();
}
