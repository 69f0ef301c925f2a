// TKTForm: links a form's translators to the engine's language data at run
// time and gives a dialog its normal layout (centred on the main window).
#pragma once

#include <QObject>

class QWidget;
class TKTMultiLang;

class TKTForm : public QObject
{
    Q_OBJECT
public:
    explicit TKTForm(QWidget* form);

    bool RuntimeSetLanguageData = true;
    bool RunTimeSetFormProperties = true;

    // Applies what is switched on; call once the form's children exist.
    void Loaded();
    void ApplyLanguageData();
    void ApplyFormProperties();

private:
    QWidget* FForm;
};

// Gives a form created at run time (a sub-form docked into the main window, a
// dialog) its own translator on the engine's language data: its texts are
// translated now and at every language change, under the form's class name.
TKTMultiLang* AttachFormTranslator(QWidget* form);
