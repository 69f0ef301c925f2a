// What the forms find around them in the program: an engine on a window,
// with the built-in texts, whose message boxes a test answers and records.
#pragma once

#include "KTBuiltInTexts.h"
#include "KTEngine.h"
#include "KTMultiLangData.h"

#include <QStringList>
#include <QWidget>

class TGuiHost
{
public:
    TGuiHost() : Data(new TKTMultiLangData(&Window)), Engine(new TKTEngine(&Window))
    {
        Data->SetDefaultData(BuiltInLanguageData());
        Data->SetCurrentData(BuiltInLanguageData());
        Engine->SetLanguageData(Data);
        Engine->MessageDialogOverride = [this](const QString& text, bool& showAgainTicked) {
            showAgainTicked = false;
            Asked.append(text);
            return Answer;
        };
        Window.resize(800, 600);
    }

    QWidget Window;
    TKTMultiLangData* Data;
    TKTEngine* Engine;
    QStringList Asked;
    int Answer = 1; // mrOk
};
