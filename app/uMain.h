// TfrmMain: the main window. For now it shows the product's frame with the
// engine, its skin and language menus, and answers the instance protocol; the
// panels, views and commands join it later.
#pragma once

#include <QMainWindow>

class QMenu;
class TKTEngine;
class TKTMultiLang;
class TKTMultiLangData;

class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    TKTEngine* Engine() const { return KTEngine; }
    TKTMultiLangData* LanguageData() const { return KTMultiLangData; }

private:
    TKTMultiLangData* KTMultiLangData;
    TKTEngine* KTEngine;
    TKTMultiLang* KTMultiLang;
    QMenu* miOptions;
    QMenu* miSkins;
    QMenu* miLanguages;
};
