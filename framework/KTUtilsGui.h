// The utilities that need a desktop: opening addresses and files, choosing a
// folder, raising a window and keeping it on top.
#pragma once

#include <QString>

class QWidget;

bool OpenURL(QWidget* owner, const QString& url);
bool ShellOpenFile(QWidget* owner, const QString& fileName, const QString& parameters = QString());
QString BrowseForFolder(QWidget* owner, const QString& initialFolder, const QString& title);
bool BringWindowToFront(QWidget* window);
void SetWindowTopmost(QWidget* window, bool topmost);
