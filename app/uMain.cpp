/*
 * Builds the main window in its constructor: language data first, then the menus and a welcome
 * label, and last the engine and the translator, which are given these parts before they are told
 * that loading is done.
 */
#include "uMain.h"

#include "KTBuiltInTexts.h"
#include "KTEngine.h"
#include "KTMultiLang.h"
#include "KTMultiLangData.h"

#include <QLabel>
#include <QMenuBar>

TfrmMain::TfrmMain(QWidget* parent)
    : QMainWindow(parent), KTMultiLangData(new ::TKTMultiLangData(this)), KTEngine(new TKTEngine(this)),
      KTMultiLang(new ::TKTMultiLang(this))
{
    // The excluded title property below begins with this same name, so the two must change
    // together.
    setObjectName(QStringLiteral("frmMain"));
    KTMultiLangData->setObjectName(QStringLiteral("KTMultiLangData"));
    KTMultiLangData->SetDefaultData(BuiltInLanguageData());
    // The engine keeps the window's title (name and version); it is not a text to translate.
    KTMultiLangData->ExcludeProps.append(QStringLiteral("frmMain..windowTitle"));
    KTMultiLangData->SetCurrentData(BuiltInLanguageData());
    resize(900, 640);

    miOptions = menuBar()->addMenu(tr("&Options"));
    miOptions->setObjectName(QStringLiteral("miOptions"));
    miSkins = miOptions->addMenu(tr("&Skins"));
    miSkins->setObjectName(QStringLiteral("miSkins"));
    miLanguages = miOptions->addMenu(tr("&Language"));
    miLanguages->setObjectName(QStringLiteral("miLanguages"));

    auto* lblWelcome = new QLabel(tr("Welcome"), this);
    lblWelcome->setObjectName(QStringLiteral("lblWelcome"));
    lblWelcome->setAlignment(Qt::AlignCenter);
    setCentralWidget(lblWelcome);

    // The data and both menus are handed over before either Loaded call, so they are in place when
    // loading finishes.
    KTEngine->SetLanguageData(KTMultiLangData);
    KTEngine->SetSkinMenuItem(miSkins);
    KTEngine->SetLanguageMenuItem(miLanguages);
    KTMultiLang->SetLanguageData(KTMultiLangData);
    KTMultiLang->Loaded();
    KTEngine->Loaded();
}

// Nothing is deleted by hand: the helpers, menus and label are owned through Qt's parent chain.
TfrmMain::~TfrmMain() = default;
