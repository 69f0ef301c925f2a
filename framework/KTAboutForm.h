// TfrmKTAboutForm: the about box — logo, version and copyright lines, the
// translator's line for a translated program, and the support and legal links.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QWidget;
class TKTEngineCore;

class TfrmKTAboutForm : public QDialog
{
    Q_OBJECT
public:
    TfrmKTAboutForm(TKTEngineCore* engine, QWidget* owner);

    QLabel* pnLogo;
    QLabel* lbInfo;
    QLabel* btnEULA;
    QLabel* btnPrivaryPolicy;
    QLabel* lblSupport;
    QPushButton* btnOK;

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* MakeLink(const QString& name, const QString& caption, const QString& url);

    TKTEngineCore* FEngine;
};
