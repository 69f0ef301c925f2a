// The utilities that need a desktop: opening addresses and files, choosing a
// folder, raising a window and keeping it on top.
#pragma once

#include <QString>

#include <functional>

class QWidget;

// Hands an address or a file to the desktop's opener; false, after calling
// onFailure, when no program could be asked to open it.
bool OpenURL(QWidget* owner, const QString& url, const std::function<void()>& onFailure = {});
bool ShellOpenFile(QWidget* owner, const QString& fileName, const QString& parameters = QString());
QString BrowseForFolder(QWidget* owner, const QString& initialFolder, const QString& title);
bool BringWindowToFront(QWidget* window);
void SetWindowTopmost(QWidget* window, bool topmost);
