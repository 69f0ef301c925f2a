/*
 * Drives one update request from the connecting message to the outcome. The constructor stacks the
 * panels and FormCreate fills in texts, size and settings; StartUpdate then sends the request and
 * the downloader's callbacks take over. They hand the answer to TKTUpdateAnswer::Apply, put the
 * result in FInfo and FPage, and queue Display, where an empty FPage decides which row of buttons
 * appears. FUpdating is true only while an answer is awaited, and an answer that arrives after it
 * was cleared changes no remote settings.
 */
#include "KTUpdateForm.h"

#include "KTDebugLog.h"
#include "KTEngineCore.h"
#include "KTMultiLangLan.h"
#include "KTSettingKeys.h"
#include "KTSettings.h"
#include "KTUpdateAnswer.h"
#include "KTUtils.h"
#include "SingleDownloader.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("KTUpdate");
// The design height includes the 65 pixels of the logo, which FormCreate swaps for the real
// picture height: a picture 100 high gives 325 + 35 = 360, no picture gives 260.
constexpr int kDesignWidth = 373;
constexpr int kDesignHeight = 325;
constexpr int kLogoHeight = 65;

// A height of 0 leaves the panel free to stretch, which pnInfo needs to take up the spare room.
QWidget* Panel(QWidget* parent, const char* name, int height)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    if (height > 0)
        panel->setFixedHeight(height);
    return panel;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumWidth(80);
    return button;
}

} // namespace

TfrmKTUpdateForm::TfrmKTUpdateForm(TKTEngineCore* engine, QWidget* owner)
    : QDialog(owner), sdDownload(new TSingleDownloader(this)), tmrTimer(new QTimer(this)), FEngine(engine)
{
    setObjectName(QStringLiteral("frmKTUpdateForm"));
    // With CustomizeWindowHint only the listed title bar parts are asked for, so there is no close
    // button and the user leaves through the buttons or Escape.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnLogo = Panel(this, "pnLogo", kLogoHeight);
    imgLogo = new QLabel(pnLogo);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    layout->addWidget(pnLogo);

    pnInfo = Panel(this, "pnInfo", 0);
    auto* info = new QVBoxLayout(pnInfo);
    info->setContentsMargins(10, 10, 10, 6);
    lbInfo = new QLabel(pnInfo);
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    lbInfo->setWordWrap(true);
    lbInfo->setTextFormat(Qt::PlainText); // the text comes from the network
    lbInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbInfo->setMinimumSize(353, 120);
    lblTimer = new QLabel(tr("This window will close in {1} sec(s)..."), pnInfo);
    lblTimer->setObjectName(QStringLiteral("lblTimer"));
    lblTimer->hide();
    cbAutoCheckUpdate = new QCheckBox(tr("&Auto Check Update"), pnInfo);
    cbAutoCheckUpdate->setObjectName(QStringLiteral("cbAutoCheckUpdate"));
    info->addWidget(lbInfo, 1);
    info->addWidget(lblTimer);
    info->addWidget(cbAutoCheckUpdate);
    layout->addWidget(pnInfo, 1);

    pnOkCancel = Panel(this, "pnOkCancel", 40);
    auto* okCancel = new QHBoxLayout(pnOkCancel);
    okCancel->setContentsMargins(10, 4, 10, 8);
    okCancel->addStretch();
    btnOK = Button(pnOkCancel, "btnOK", tr("&OK"));
    btnOK->setDefault(true);
    // Both OK buttons stay disabled until Display has an outcome to confirm.
    btnOK->setEnabled(false);
    btnCancel = Button(pnOkCancel, "btnCancel", tr("&Cancel"));
    okCancel->addWidget(btnOK);
    okCancel->addWidget(btnCancel);
    layout->addWidget(pnOkCancel);

    pnOK = Panel(this, "pnOK", 34);
    auto* ok = new QHBoxLayout(pnOK);
    ok->setContentsMargins(10, 2, 10, 6);
    ok->addStretch();
    btnOK2 = Button(pnOK, "btnOK2", tr("&Ok"));
    btnOK2->setEnabled(false);
    ok->addWidget(btnOK2);
    layout->addWidget(pnOK);

    pnProcess = Panel(this, "pnProcess", 51);
    auto* process = new QHBoxLayout(pnProcess);
    process->setContentsMargins(10, 8, 10, 8);
    lbProcess = new QLabel(tr("Connecting..."), pnProcess);
    lbProcess->setObjectName(QStringLiteral("lbProcess"));
    btnCancelProcess = Button(pnProcess, "btnCancelProcess", tr("&Cancel"));
    process->addWidget(lbProcess, 1);
    process->addWidget(btnCancelProcess);
    pnProcess->hide();
    layout->addWidget(pnProcess);

    sdDownload->setObjectName(QStringLiteral("sdDownload"));
    sdDownload->SetAcceptTypes(QStringLiteral("*/*"));
    sdDownload->SetUseCache(false);
    sdDownload->SetWaitThread(false);
    sdDownload->SetHttpCharset(KAnsi);
    sdDownload->SetMaxTextBytes(KMaxUpdateAnswerBytes);
    // The callbacks capture this; the downloader is a child of the dialog and is deleted along
    // with it.
    sdDownload->OnDoneString = [this](QObject*, const QString& result) { sdDownloadDoneString(result); };
    sdDownload->OnError = [this](QObject*) { sdDownloadError(); };
    tmrTimer->setObjectName(QStringLiteral("tmrTimer"));
    // Ticks only refresh the countdown. The remaining time is worked out from the clock, so a late
    // tick does not lengthen the delay.
    tmrTimer->setInterval(200);
    connect(tmrTimer, &QTimer::timeout, this, &TfrmKTUpdateForm::tmrTimerTimer);

    connect(btnOK, &QPushButton::clicked, this, &TfrmKTUpdateForm::btnOKClick);
    // Cancel drops a change to the check box, while the two OK buttons store it.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnOK2, &QPushButton::clicked, this, &TfrmKTUpdateForm::btnOK2Click);
    // Cancelling while connecting needs the same steps as btnOK2: stop the request, then leave.
    connect(btnCancelProcess, &QPushButton::clicked, this, &TfrmKTUpdateForm::btnOK2Click);

    // Comes last because it sets texts and sizes on widgets made above.
    FormCreate();
}

TfrmKTUpdateForm::~TfrmKTUpdateForm() = default;

void TfrmKTUpdateForm::FormCreate()
{
    TKTSettings* settings = GetSettings();
    int width = kDesignWidth;
    int height = kDesignHeight;
    const QString picture = FEngine->ProgramDir() + QLatin1String("res/images/update.png");
    QPixmap logo;
    // A picture that exists but cannot be loaded is treated like a missing one, and the logo panel
    // is hidden.
    if (QFileInfo::exists(picture) && logo.load(picture)) {
        // Layout counts in device independent pixels: a pixmap of 746 by 200 at ratio 2 takes up
        // 373 by 100.
        const QSize size = logo.deviceIndependentSize().toSize();
        imgLogo->setPixmap(logo);
        imgLogo->resize(size);
        // The window becomes as wide as the picture, whatever the design width.
        width = size.width();
        height += size.height() - kLogoHeight;
        pnLogo->setFixedHeight(size.height());
    } else {
        pnLogo->hide();
        height -= kLogoHeight;
    }

    setWindowTitle(FEngine->GetLibString(QStringLiteral("TfrmKTUpdateForm.Caption")));
    btnOK->setText(FEngine->GetLibString(QStringLiteral("btnOk.Caption")));
    btnOK2->setText(FEngine->GetLibString(QStringLiteral("btnOk.Caption")));
    btnCancel->setText(FEngine->GetLibString(QStringLiteral("btnCancel.Caption")));
    cbAutoCheckUpdate->setText(FEngine->GetLibString(QStringLiteral("cbAutoCheckUpdate.Caption")));
    lbInfo->setText(FEngine->GetLibString(QStringLiteral("Update.Connecting")));

    pnOkCancel->hide();
    if (settings->GetSettingBool(KTKey::UpdateNoAutoCheck))
        cbAutoCheckUpdate->hide();
    cbAutoCheckUpdate->setChecked(settings->GetSettingBool(KTKey::UpdateAutoCheck));
    // The delay is at least five seconds: a stored 3 becomes 5, a stored 12 stays 12.
    FDelaySeconds = qMax(5, settings->GetSettingInteger(KTKey::UpdateDelaySeconds));
    setFixedSize(width, height);
}

void TfrmKTUpdateForm::StartUpdate(bool AShowModal, bool AShowConnecting, bool ADoUpdate, bool AProcess,
                                   bool AAutoClose)
{
    // An invalid start time makes the first timer tick begin the countdown afresh.
    FStartTime = QDateTime();
    FShowModal = AShowModal;
    FShowConnecting = AShowConnecting;
    FDoUpdate = ADoUpdate;
    FProcess = AProcess;
    FAutoClose = AAutoClose;
    // Must be set before GetString, because sdDownloadDoneString treats an answer as a failure
    // while this is false.
    FUpdating = true;

    const QString address = FEngine->GetURL(QStringLiteral("Update"), true);
    KTDebugLog::Log(QStringLiteral("Update URL : ") + address, kTag);
    if (AProcess) {
        pnLogo->hide();
        pnInfo->hide();
        pnOK->hide();
        pnOkCancel->hide();
        pnProcess->show();
        // Changing the flags hides a window that is already visible, so it is done before exec or
        // show below.
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        setFixedSize(width(), pnProcess->height());
    }
    sdDownload->SetURL(address);
    sdDownload->GetString();
    // With neither flag set the request runs without a window, and Display opens one only if there
    // is something to tell.
    if (AShowModal)
        exec();
    else if (AShowConnecting)
        show();
}

void TfrmKTUpdateForm::sdDownloadDoneString(const QString& strResult)
{
    KTDebugLog::Log(QStringLiteral("Update Net : ") + strResult, kTag);
    TKTSettings* settings = GetSettings();
    // Stamped for each answer that arrives, even one whose magic word is wrong, but not when the
    // downloader reports an error.
    settings->SetSettingFloat(KTKey::UpdateLastDate, FileTimeToDateTime(QDateTime::currentDateTimeUtc()));
    if (!FUpdating) {
        NetworkFailure();
        return;
    }
    // Applied before FDoUpdate is looked at, so a request that shows no outcome still takes over
    // the remote settings.
    const TKTUpdateOutcome outcome = TKTUpdateAnswer::Apply(strResult, *settings);
    FUpdating = false;
    if (!outcome.Accepted) {
        NetworkFailure();
        return;
    }
    if (!FDoUpdate) {
        close();
        return;
    }
    // A newer version is announced even from a hidden check. "Already current" appears only in a
    // window the user can see, and other results close quietly.
    if (outcome.Result == 1) {
        FInfo = TKTMultiLangLan::DecodeValue(outcome.Info);
        FPage = outcome.Page;
        PostDisplay();
    } else if (outcome.Result == 0 && isVisible()) {
        FInfo = FEngine->GetLibString(QStringLiteral("Update.LastVersionAlready"));
        FPage.clear();
        PostDisplay();
    } else {
        close();
    }
}

void TfrmKTUpdateForm::NetworkFailure()
{
    FUpdating = false;
    // A check without a window ends silently, so being offline does not bring up a message.
    if (!isVisible()) {
        close();
        return;
    }
    FInfo = FEngine->GetLibString(QStringLiteral("Update.NetError"));
    FPage.clear();
    PostDisplay();
}

void TfrmKTUpdateForm::sdDownloadError()
{
    FUpdating = false;
    KTDebugLog::Log(QStringLiteral("Update Net Error !"), kTag);
    // An error is shown only if the caller wanted an outcome and the window is open.
    if (FDoUpdate && isVisible()) {
        FInfo = FEngine->GetLibString(QStringLiteral("Update.NetError"));
        FPage.clear();
        PostDisplay();
    } else {
        close();
    }
}

void TfrmKTUpdateForm::PostDisplay()
{
    // Queued, so Display runs from the event loop after the downloader's callback has returned.
    // FInfo and FPage must be set before this call, since Display reads them.
    QMetaObject::invokeMethod(this, &TfrmKTUpdateForm::Display, Qt::QueuedConnection);
}

void TfrmKTUpdateForm::Display()
{
    QString text = FInfo;
    // Works on a copy, so Info() still returns the text with its own line ends.
    lbInfo->setText(text.replace(QLatin1String("\r\n"), QLatin1String("\n")));
    if (!FPage.isEmpty()) {
        pnOkCancel->show();
        btnCancel->show();
        pnOK->hide();
    } else {
        pnOK->show();
        pnOkCancel->hide();
        btnCancel->hide();
    }
    btnOK->setEnabled(true);
    btnOK2->setEnabled(true);
    // Enter answers with the OK that shows.
    QPushButton* ok = FPage.isEmpty() ? btnOK2 : btnOK;
    btnOK->setDefault(ok == btnOK);
    btnOK2->setDefault(ok == btnOK2);
    // This is where a check started without a window first becomes visible.
    if (!isVisible())
        show();
    ok->setFocus();
    if (FAutoClose)
        StartAutoClose();
    emit Displayed();
}

void TfrmKTUpdateForm::StartAutoClose()
{
    tmrTimer->start();
}

void TfrmKTUpdateForm::tmrTimerTimer()
{
    if (!FStartTime.isValid())
        FStartTime = QDateTime::currentDateTimeUtc();
    // With a delay of 5 the caption counts from 5 at the first tick to 2 after three seconds; at 5
    // elapsed seconds it reads 0 and the window closes.
    const int elapsed = int(FStartTime.secsTo(QDateTime::currentDateTimeUtc()));
    const QString caption = FEngine->GetLibString(QStringLiteral("lblTimer.Caption"));
    lblTimer->setText(FormatPlaceholders(caption, {QString::number(FDelaySeconds - elapsed)}));
    lblTimer->show();
    if (elapsed >= FDelaySeconds) {
        tmrTimer->stop();
        close();
    }
}

void TfrmKTUpdateForm::StoreAutoCheck()
{
    TKTSettings* settings = GetSettings();
    // Where automatic checking is ruled out the box is hidden, so its state is not the user's
    // choice and is not stored.
    if (!settings->GetSettingBool(KTKey::UpdateNoAutoCheck))
        settings->SetSettingBool(KTKey::UpdateAutoCheck, cbAutoCheckUpdate->isChecked());
}

void TfrmKTUpdateForm::btnOKClick()
{
    StoreAutoCheck();
    if (!FPage.isEmpty())
        FEngine->ShowPageByURL(FPage);
    accept();
}

void TfrmKTUpdateForm::btnOK2Click()
{
    sdDownload->Abort();
    // Should an answer still come through after the abort, the cleared flag sends it to
    // NetworkFailure instead of Apply.
    FUpdating = false;
    StoreAutoCheck();
    reject();
}

void TfrmKTUpdateForm::keyPressEvent(QKeyEvent* event)
{
    // QDialog would reject on the press itself, before the request was stopped.
    if (event->key() == Qt::Key_Escape)
        return; // handled on release, where the request is stopped first
    QDialog::keyPressEvent(event);
}

void TfrmKTUpdateForm::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Same order as btnOK2Click, but leaving by Escape does not store the check box.
        sdDownload->Abort();
        FUpdating = false;
        done(QDialog::Rejected);
        return;
    }
    QDialog::keyReleaseEvent(event);
}
