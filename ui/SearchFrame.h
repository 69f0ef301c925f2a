// TfrmSearchFrame: the keyword box above the result page. It offers the last
// ten searches newest first and a last entry that forgets them, shows a grey
// hint while empty, and asks for a search on Enter.
#pragma once

#include "BrowseInterfaces.h"
#include "SearchHistory.h"

#include <QComboBox>
#include <QWidget>

#include <memory>

namespace Ui {
class TfrmSearchFrame;
}

// The keyword box itself: tells before its list drops down.
class TKeywordComboBox : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;

signals:
    void DropDown();
};

class TfrmSearchFrame : public QWidget, public IKeywordBox
{
    Q_OBJECT
public:
    // strings: "Text.BlankKeyWord" and "Text.ClearRecent".
    explicit TfrmSearchFrame(const IAppStrings& strings, QWidget* parent = nullptr);
    ~TfrmSearchFrame() override;

    // The box's text; the hint while it shows the hint.
    QString Keyword() const;
    void SetKeyword(const QString& aKeyword) override;
    void SaveKeyword(const QString& aKeyword);
    void LoadKeywords() override;
    void ClearKeyword();
    // After a language change: a shown hint takes the new language.
    void RetranslateHint();
    // The box that takes typing, and giving it the focus.
    QWidget* KeywordBox() const;
    void FocusKeyword();

    TSearchHistory& History() { return FHistory; }

signals:
    // Enter in the box.
    void SearchRequested(const QString& keyword);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cbKeywordEnter();
    void cbKeywordExit();
    void cbKeywordDropDown();
    void cbKeywordClick(int index);
    void ShowHint();
    void SetTextColor(const QColor& color);
    QString Hint() const;
    QString ClearRecent() const;

    std::unique_ptr<Ui::TfrmSearchFrame> ui;
    const IAppStrings& FStrings;
    TSearchHistory FHistory;
    QString FShownHint;
    bool FSelectHintOnEnter = false;
};
