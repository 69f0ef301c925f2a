// Recording stand-ins for the windows the browse logic talks to.
#pragma once

#include "AppStrings.h"
#include "BrowseInterfaces.h"

#include <QList>
#include <QStringList>

// Records the calls that browse code makes on its view, keyword box and message boxes, so that a
// test can compare counts and arguments afterwards. Page calls append to lists in call order,
// while loading calls only raise a counter. Nothing resets itself, so a fixture shared between
// tests has to assign a fresh object.
class TRecordingView : public ICenterPages
{
public:
    void ShowLoading() override { ++Loading; }
    void ShowResultHtml(const QString& html) override { ResultPages.append(html); }
    void ShowCategoryLoading() override { ++CategoryLoading; }
    void ShowCategoryHtml(const QString& html) override { CategoryPages.append(html); }
    void SetActivePage(TCenterPage page) override { Active.append(page); }

    int Loading = 0;
    int CategoryLoading = 0;
    QStringList ResultPages;
    QStringList CategoryPages;
    QList<TCenterPage> Active;
};

class TRecordingKeywordBox : public IKeywordBox
{
public:
    // Overwrites the previous keyword, so a test sees the last one set.
    void SetKeyword(const QString& keyword) override { Text = keyword; }
    void LoadKeywords() override { ++Loads; }

    QString Text;
    int Loads = 0;
};

class TRecordingMessages : public IMessageBoxes
{
public:
    void ShowMessage(const QString& key) override { Keys.append(key); }

    QStringList Keys;
};
