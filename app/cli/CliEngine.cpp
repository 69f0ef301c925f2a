/*
 * Runs the engine with the built-in texts as both default and current language, and answers each
 * message box itself after printing its text as one line.
 */
#include "CliEngine.h"

#include "CliOutput.h"
#include "KTBuiltInTexts.h"
#include "KTMultiLangData.h"

TCliEngine::TCliEngine(QObject* parent) : TKTEngineCore(parent), FLanguageData(new TKTMultiLangData(this))
{
    FLanguageData->SetDefaultData(BuiltInLanguageData());
    FLanguageData->SetCurrentData(BuiltInLanguageData());
    SetLanguageData(FLanguageData);
    SetSkinSupport(false);
    Loaded();
}

TCliEngine::~TCliEngine() = default;

void TCliEngine::ShowMessage(const QString& key)
{
    ShowMessageEx(key, {}, 0, TMsgDlgType::mtInformation, mbOK, 0, false);
}

int TCliEngine::RunMessageDialog(const QString& text, const QString& /*caption*/, TMsgDlgType /*dlgType*/,
                                 TMsgDlgButtons buttons, bool /*showAgainBox*/, bool& showAgainTicked)
{
    // Nobody can tick the box, so the answer never counts as one to remember.
    showAgainTicked = false;
    QString plain = text;
    plain.replace(QLatin1String("<BR>"), QLatin1String(" "));
    PrintError(plain);
    // Nobody is there to answer: the affirmative button stands.
    if (buttons & mbOK)
        return mrOk;
    // OK is tested first, so a box offering both gives mrOk; one with neither gives mrNone.
    if (buttons & mbYes)
        return mrYes;
    return mrNone;
}
