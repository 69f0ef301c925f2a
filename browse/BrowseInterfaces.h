// What the search and browse logic needs from the windows around it. The
// center view, the keyword box and the message boxes implement these; tests
// implement them as recording doubles.
#pragma once

#include <QString>

// The pages of the center view, in the order its page control holds them.
enum class TCenterPage
{
    Result = 0,
    Home = 1,
    Category = 2,
    Adv = 3,
};

// Named texts of the application string table ("Text.BlankKeyWord", "Tpl.ResultFile"...).
class IAppStrings
{
public:
    virtual ~IAppStrings() = default;
    virtual QString GetAppString(const QString& key) const = 0;
};

// Message boxes by their language key of the "MsgBox." group.
class IMessageBoxes
{
public:
    virtual ~IMessageBoxes() = default;
    virtual void ShowMessage(const QString& key) = 0;
};

class ICenterPages
{
public:
    virtual ~ICenterPages() = default;
    // The result view shows the loading page.
    virtual void ShowLoading() = 0;
    virtual void ShowResultHtml(const QString& html) = 0;
    // The category view shows the loading page.
    virtual void ShowCategoryLoading() = 0;
    virtual void ShowCategoryHtml(const QString& html) = 0;
    virtual void SetActivePage(TCenterPage page) = 0;
};

class IKeywordBox
{
public:
    virtual ~IKeywordBox() = default;
    virtual void SetKeyword(const QString& keyword) = 0;
    // Refills the drop-down list from the search history.
    virtual void LoadKeywords() = 0;
};
