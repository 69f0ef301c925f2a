// TTrayMenus: the main window's tray icon with its menu, and the system menu
// that opens from a right click on the window's menu bar. Both offer the
// window's own actions; the menus are the window's children, so its
// language file names them as before.
#pragma once

#include <QString>

class QIcon;
class QMainWindow;
class QMenu;
class QSystemTrayIcon;

namespace Ui {
class TfrmMain;
}

class TTrayMenus
{
public:
    TTrayMenus(QMainWindow& window, Ui::TfrmMain& ui, const QIcon& icon);

    QSystemTrayIcon* TrayIcon() const { return spTrayIcon; }
    QMenu* SystemMenu() const { return pmSysIcon; }
    QMenu* TrayMenu() const { return spsknpmnTrayIcon; }

    // A song's notification, where the desktop shows the tray's messages.
    void Notify(const QString& title, const QString& text, bool failed);

private:
    QMenu* pmSysIcon = nullptr;
    QMenu* miSkins = nullptr;
    QMenu* spsknpmnTrayIcon = nullptr;
    QMenu* miRepeatMode = nullptr;
    QSystemTrayIcon* spTrayIcon = nullptr;
};
