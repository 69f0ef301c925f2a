/*
 * Hands the engine's language data to a form's translators and centres the form over its parent's
 * window or, without a parent, on its screen.
 */
#include "KTForm.h"

#include "KTEngineCore.h"
#include "KTMultiLang.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

TKTForm::TKTForm(QWidget* form) : QObject(form), FForm(form)
{
    setObjectName(QStringLiteral("clfrm1"));
}

void TKTForm::Loaded()
{
    if (RuntimeSetLanguageData)
        ApplyLanguageData();
    if (RunTimeSetFormProperties)
        ApplyFormProperties();
}

void TKTForm::ApplyLanguageData()
{
    TKTEngineCore* engine = GetEngine();
    if (!engine || !engine->LanguageData())
        return;
    // A translator that already has data keeps it.
    for (TKTMultiLang* translator : FForm->findChildren<TKTMultiLang*>())
        if (!translator->LanguageData())
            translator->SetLanguageData(engine->LanguageData());
}

void TKTForm::ApplyFormProperties()
{
    QWidget* anchor = FForm->parentWidget() ? FForm->parentWidget()->window() : nullptr;
    const QRect area =
        anchor ? anchor->frameGeometry() : (FForm->screen() ? FForm->screen()->availableGeometry() : QRect());
    // Centre is laid on centre: for an area centred at (500, 400), a 200 by 100 form has its own
    // centre at (99, 49) and moves to (401, 351).
    if (area.isValid())
        FForm->move(area.center() - FForm->rect().center());
}

TKTMultiLang* AttachFormTranslator(QWidget* form)
{
    // The form is the translator's parent and deletes it.
    auto* translator = new TKTMultiLang(form);
    TKTEngineCore* engine = GetEngine();
    if (engine && engine->LanguageData())
        translator->SetLanguageData(engine->LanguageData());
    translator->Loaded();
    return translator;
}
