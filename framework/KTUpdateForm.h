// TfrmKTUpdateForm: asks the update service whether a newer version exists,
// applies the remote setting changes of its answer, shows the outcome and
// offers the page it names. One dialog makes exactly one request.
#pragma once

#include <QDateTime>
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class QWidget;
class TKTEngineCore;
class TSingleDownloader;

class TfrmKTUpdateForm : public QDialog
{
    Q_OBJECT
public:
    TfrmKTUpdateForm(TKTEngineCore* engine, QWidget* owner);
    ~TfrmKTUpdateForm() override;

    void StartUpdate(bool AShowModal, bool AShowConnecting, bool ADoUpdate, bool AProcess, bool AAutoClose);
    void StartAutoClose();

    bool Updating() const { return FUpdating; }
    QString Info() const { return FInfo; }
    QString Page() const { return FPage; }
    int DelaySeconds() const { return FDelaySeconds; }

    QWidget* pnLogo;
    QWidget* pnInfo;
    QWidget* pnOkCancel;
    QWidget* pnOK;
    QWidget* pnProcess;
    QLabel* imgLogo;
    QLabel* lbInfo;
    QLabel* lblTimer;
    QLabel* lbProcess;
    QCheckBox* cbAutoCheckUpdate;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnOK2;
    QPushButton* btnCancelProcess;
    TSingleDownloader* sdDownload;
    QTimer* tmrTimer;

signals:
    // Raised each time an outcome is put on display.
    void Displayed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void btnOKClick();
    void btnOK2Click();
    void sdDownloadDoneString(const QString& strResult);
    void sdDownloadError();
    void tmrTimerTimer();
    void NetworkFailure();
    void PostDisplay();
    void Display();
    void StoreAutoCheck();

    TKTEngineCore* FEngine;
    bool FUpdating = false;
    QString FInfo;
    QString FPage;
    QDateTime FStartTime;
    int FDelaySeconds = 5;
    bool FShowModal = false;
    bool FShowConnecting = false;
    bool FDoUpdate = false;
    bool FProcess = false;
    bool FAutoClose = false;
};
