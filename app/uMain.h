// TfrmMain: the main window. For now it shows the product's frame and answers
// the instance protocol; the panels, views and commands join it later.
#pragma once

#include <QMainWindow>

class TKTInstanceResponder;

class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    TKTInstanceResponder* InstanceResponder() const { return FInstanceResponder; }

private:
    void InitPost();

    TKTInstanceResponder* FInstanceResponder;
};
