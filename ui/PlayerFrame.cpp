#include "PlayerFrame.h"
#include "ui_PlayerFrame.h"

#include "KTEngineCore.h"
#include "KTProgramData.h"
#include "KTUtils.h"
#include "KTWebPage.h"
#include "PlayerControl.h"
#include "PlayerHost.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// The object the page talks to; its calls arrive on the main thread.
class TPlayerBridge : public QObject
{
    Q_OBJECT
public:
    explicit TPlayerBridge(TPlayerControl& control, QObject* parent) : QObject(parent), FControl(control) {}

public slots:
    void FlashCommand(const QString& command, const QString& args) { FControl.FlashCommand(command, args); }
    void MediaFailed(const QString& reason) { FControl.MediaFailed(reason); }

private:
    TPlayerControl& FControl;
};

QString JsArguments(const QJsonArray& values)
{
    return QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
}

} // namespace

std::function<void(QWidget*, const QString&)> TfrmPlayerFrame::ShowFileError = [](QWidget* parent,
                                                                                  const QString& text) {
    QMessageBox::warning(parent, QCoreApplication::applicationName(), text);
};

TfrmPlayerFrame::TfrmPlayerFrame(IPlayerHost& host, QWidget* parent, const QString& programDir)
    : QWidget(parent), ui(std::make_unique<Ui::TfrmPlayerFrame>()), FHost(host),
      FProgramDir(programDir.isEmpty() ? GetProgramDataDir() : IncludeBackslash(programDir))
{
    ui->setupUi(this);
    FControl = std::make_unique<TPlayerControl>(host, [this](const QString& var, const QString& value) {
        RunOnPage(QStringLiteral("SetFlashVar.apply(null, %1);").arg(JsArguments({var, value})));
    });
    FormCreate();
}

TfrmPlayerFrame::~TfrmPlayerFrame()
{
    // The page goes before the control it reports to.
    delete std::exchange(FFlashPlayer, nullptr);
}

void TfrmPlayerFrame::FormCreate()
{
    LoadPlayer();
    if (TKTEngineCore* engine = GetEngine())
        connect(engine, &TKTEngineCore::LanguageChanged, this, &TfrmPlayerFrame::SendTexts);
}

void TfrmPlayerFrame::LoadPlayer()
{
    FFlashPlayer = new QWebEngineView(this);
    MakeEmbeddedView(FFlashPlayer);
    auto* page = new TKTWebPage(FFlashPlayer);
    FFlashPlayer->setPage(page);
    const QString movie = FProgramDir + QStringLiteral("res/player.html");
    const QUrl movieUrl = QUrl::fromLocalFile(movie);
    // The page is the program's own and stays where it is: any other address is refused.
    page->OnBeforeNavigate = [movieUrl](const QUrl& url) {
        return url.adjusted(QUrl::RemoveFragment) != movieUrl;
    };
    QWebEngineSettings* settings = page->settings();
    // The page is the program's own file and shows remote text only as text;
    // it needs the remote stream, and no other file.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);

    // The channel's script is built into Qt: the page carries no resource of its own.
    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (channelScript.open(QIODevice::ReadOnly)) {
        QWebEngineScript script;
        script.setName(QStringLiteral("qwebchannel"));
        script.setSourceCode(QString::fromUtf8(channelScript.readAll()));
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        page->scripts().insert(script);
    }
    FChannel = new QWebChannel(page);
    FChannel->registerObject(QStringLiteral("player"), new TPlayerBridge(*FControl, FChannel));
    page->setWebChannel(FChannel);

    connect(page, &QWebEnginePage::loadFinished, this, &TfrmPlayerFrame::PageLoaded);
    if (!QFileInfo(movie).isFile())
        ShowFileError(this, movie + QStringLiteral(" File Error!"));
    else
        FFlashPlayer->load(movieUrl);

    const TCurrentInfo& info = FHost.CurrentInfo();
    const int width = info.FlashPlayerWidth > 0 ? info.FlashPlayerWidth : 800;
    const int height = info.FlashPlayerHeight > 0 ? info.FlashPlayerHeight : 70;
    FFlashPlayer->setGeometry(0, 0, width, height);
    setMinimumSize(width, height);
}

void TfrmPlayerFrame::PageLoaded(bool ok)
{
    if (!ok || FReady)
        return;
    FReady = true;
    SendColors();
    SendTexts();
    const QStringList pending = std::exchange(FPending, {});
    for (const QString& script : pending)
        FFlashPlayer->page()->runJavaScript(script);
}

void TfrmPlayerFrame::RunOnPage(const QString& script)
{
    if (!FFlashPlayer)
        return;
    if (!FReady)
        FPending << script;
    else
        FFlashPlayer->page()->runJavaScript(script);
}

void TfrmPlayerFrame::SendColors()
{
    const QPalette& p = palette();
    QJsonObject colors;
    colors.insert(QStringLiteral("background"), p.color(QPalette::Window).name());
    colors.insert(QStringLiteral("text"), p.color(QPalette::WindowText).name());
    colors.insert(QStringLiteral("highlight"), p.color(QPalette::Highlight).name());
    colors.insert(QStringLiteral("button"), p.color(QPalette::Button).name());
    colors.insert(QStringLiteral("buttonText"), p.color(QPalette::ButtonText).name());
    colors.insert(QStringLiteral("track"), p.color(QPalette::Mid).name());
    RunOnPage(QStringLiteral("SetColors.apply(null, %1);").arg(JsArguments({colors})));
}

void TfrmPlayerFrame::SendTexts()
{
    TKTEngineCore* engine = GetEngine();
    if (!engine)
        return;
    static const std::pair<const char*, const char*> kTips[] = {
        {"btnPrev", "Player.Previous"},     {"btnPlay", "Player.PlayPause"}, {"btnNext", "Player.Next"},
        {"seek", "Player.Position"},        {"volume", "Player.Volume"},     {"btnRepeat", "Player.Repeat"},
        {"btnDownload", "Player.Download"}, {"btnList", "Player.List"}};
    QJsonObject texts;
    for (const auto& [element, key] : kTips) {
        const QString text = engine->GetAppString(QString::fromLatin1(key));
        if (!text.isEmpty())
            texts.insert(QString::fromLatin1(element), text);
    }
    RunOnPage(QStringLiteral("SetTexts.apply(null, %1);").arg(JsArguments({texts})));
}

void TfrmPlayerFrame::SetPlayable(bool value)
{
    if (FPlayable == value && FPlayableSent)
        return;
    FPlayable = value;
    FPlayableSent = true;
    RunOnPage(
        QStringLiteral("SetPlayable(%1);").arg(value ? QStringLiteral("true") : QStringLiteral("false")));
}

void TfrmPlayerFrame::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A skin change restyles the frame; the page follows its colours.
    if (FReady && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange))
        SendColors();
}

void TfrmPlayerFrame::SetFlashVar(const QString& aVar, const QString& aValue)
{
    FControl->SetFlashVar(aVar, aValue);
}

void TfrmPlayerFrame::PlayFlv(const QString& aURL)
{
    FControl->PlayFlv(aURL);
}

void TfrmPlayerFrame::SetRepeatMode(int aMode)
{
    FControl->SetRepeatMode(aMode);
}

void TfrmPlayerFrame::Stop()
{
    FControl->Stop();
}

void TfrmPlayerFrame::GetFlv(const QString& aID)
{
    FControl->GetFlv(aID);
}

void TfrmPlayerFrame::Play(int aIndex, int aDir)
{
    FControl->Play(aIndex, aDir);
}

void TfrmPlayerFrame::flvBeforeGet(QObject* Sender)
{
    TPlayerControl::flvBeforeGet(Sender);
}

#include "PlayerFrame.moc"
