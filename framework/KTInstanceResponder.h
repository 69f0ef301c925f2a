// The running instance's side of the instance protocol, as the engine of the
// main window answers it: its "App.ID", closing, the busy period until the
// post-load initialisation ends, waking the window, and the document argument.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;
class TKTInstanceServer;

class TKTInstanceResponder : public QObject
{
    Q_OBJECT
public:
    explicit TKTInstanceResponder(QWidget* mainWindow);
    ~TKTInstanceResponder() override;

    bool IsListening() const { return m_listening; }
    bool IsBusy() const { return m_busy; }
    // Ends the busy period; called when the post-load initialisation has finished.
    void InitPostDone();

    // Stores a document argument and raises OnCmdFile later, from the event loop.
    void PostCmdParam(const QString& argument);
    QString CmdParam() const { return m_cmdParam; }

    // Restores the window from the tray; answers whether it did ("KT BringtoFront").
    std::function<bool()> OnBringtoFront;
    std::function<void(const QString&)> OnCmdFile;

private:
    qint32 Answer(const QString& message, const QString& argument);

    QPointer<QWidget> m_mainWindow;
    TKTInstanceServer* m_server;
    bool m_listening = false;
    bool m_busy = true;
    QString m_cmdParam;
};
