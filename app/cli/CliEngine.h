// TCliEngine: the window-free engine of the command-line tool. Named texts
// come from the saved language over the built-in ones; a message box becomes
// one line on standard error.
#pragma once

#include "KTEngineCore.h"

class TKTMultiLangData;

class TCliEngine : public TKTEngineCore
{
    Q_OBJECT
public:
    explicit TCliEngine(QObject* parent = nullptr);
    ~TCliEngine() override;

    // Shows a message of the "MsgBox." group (no "do not show again" box).
    void ShowMessage(const QString& key);

protected:
    int RunMessageDialog(const QString& text, const QString& caption, TMsgDlgType dlgType,
                         TMsgDlgButtons buttons, bool showAgainBox, bool& showAgainTicked) override;

private:
    TKTMultiLangData* FLanguageData;
};
