#include "KTUtilsGui.h"

#include "KTDesktopOpener.h"
#include "KTProgramData.h"
#include "KTUtils.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>
#include <QWidget>

bool OpenURL(QWidget* /*owner*/, const QString& url, const std::function<void()>& onFailure)
{
    const QUrl target = QUrl::fromUserInput(url);
    // The opener may still say no once it has looked at the address.
    TKTDesktopOpener::ExpectFailure(target, onFailure);
    const bool opened = target.isValid() && QDesktopServices::openUrl(target);
    TKTDesktopOpener::Forget(target);
    if (!opened && onFailure)
        onFailure();
    return opened;
}

bool ShellOpenFile(QWidget* /*owner*/, const QString& fileName, const QString& /*parameters*/)
{
    // The desktop's opener takes no parameters; none of our callers passes any.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(JoinPath(GetProgramDataDir(), fileName)));
}

QString BrowseForFolder(QWidget* owner, const QString& initialFolder, const QString& title)
{
    return QFileDialog::getExistingDirectory(owner, title, initialFolder, QFileDialog::ShowDirsOnly);
}

bool BringWindowToFront(QWidget* window)
{
    if (!window)
        return false;
    if (window->isMinimized())
        window->showNormal();
    window->show();
    if (window->isActiveWindow())
        return true;
    window->raise();
    window->activateWindow();
    return window->isActiveWindow();
}

void SetWindowTopmost(QWidget* window, bool topmost)
{
    if (!window)
        return;
    const bool visible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    // Changing a window flag hides the window; put it back as it was.
    if (visible)
        window->show();
}
