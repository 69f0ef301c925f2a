/*
 * Drives the preview player in both directions. GetFlv starts the resolver; an address it finds
 * comes back through flvURIGot, is stored in the host's current info and goes to the page as a
 * "Play," value. The other way, FlashCommand stores a page command and the timer carries it out on
 * the host, stepping through the search results with Play. Play fills in an entry and dispatches
 * it, but resolves nothing itself. FStatusShown ties GetFlv to the callbacks that end a
 * resolution, so the replaced status text comes back once.
 */
#include "PlayerControl.h"

#include "AppStrings.h"
#include "KTStrings.h"
#include "KTUtils.h"
#include "PlayerHost.h"
#include "ResultPage.h"
#include "YoutubeFLVGet.h"

namespace {

// The value holds a verb and its argument, as in "RepeatMode,2"; Stop sends the verb alone.
const QString kCallbackVar = QStringLiteral("callbackvar");

} // namespace

TPlayerControl::TPlayerControl(IPlayerHost& host, TSetFlashVar setFlashVar, QObject* parent)
    : QObject(parent), FHost(host), FSetFlashVar(std::move(setFlashVar)), flv(new TYoutubeFLVGet(this))
{
    tmrFSCommand.setInterval(100);
    tmrFSCommand.setSingleShot(true);
    connect(&tmrFSCommand, &QTimer::timeout, this, &TPlayerControl::tmrFSCommandTimer);
    flv->OnBeforeGet = &TPlayerControl::flvBeforeGet;
    flv->OnURIGot = [this](const QString& url, int fmt) { flvURIGot(url, fmt); };
    flv->OnBadResponse = [this](const QString& msg) { flvBadResponse(msg); };
    // A resolution that ends without any answer (a failed request, no stream
    // in the page) must not leave the connecting text standing.
    flv->OnGiveUp = [this](QObject*) { RestoreStatus(); };
}

TPlayerControl::~TPlayerControl()
{
    // The resolver is a child object, deleted by the QObject base only after this class's members
    // are gone. Its callbacks capture this, so it is aborted while they can still run.
    flv->Abort();
}

void TPlayerControl::SetFlashVar(const QString& aVar, const QString& aValue)
{
    if (FSetFlashVar)
        FSetFlashVar(aVar, aValue);
}

void TPlayerControl::PlayFlv(const QString& aURL)
{
    SetFlashVar(kCallbackVar, QStringLiteral("Play,") + aURL);
}

void TPlayerControl::SetRepeatMode(int aMode)
{
    SetFlashVar(kCallbackVar, QStringLiteral("RepeatMode,") + QString::number(aMode));
}

void TPlayerControl::Stop()
{
    SetFlashVar(kCallbackVar, QStringLiteral("Stop"));
}

void TPlayerControl::GetFlv(const QString& aID)
{
    // A copy, so that a later DOWNLOAD of CURRENT means the previewed video even when the host's
    // current info has moved on.
    FCurrentPlayingURLInfo = FHost.CurrentInfo().URLInfo;
    flv->SetYoutubeID(aID);
    flv->Get();
    // A second preview while the first still resolves keeps the text it
    // replaced, so that restoring brings back the text from before both.
    if (!FStatusShown) {
        FStatusShown = true;
        FHost.SetStatusInfo(TBuiltInAppStrings().GetAppString(QStringLiteral("Status.ConnectingPlayOnline")));
    }
}

int TPlayerControl::VCount() const
{
    const TNameValueList* list = FHost.SearchResultList();
    return list ? StrToIntDefault(list->Value(QStringLiteral("VCOUNT")), 0) : 0;
}

void TPlayerControl::Play(int aIndex, int aDir)
{
    Q_UNUSED(aDir);
    const TNameValueList* list = FHost.SearchResultList();
    if (!list)
        return;
    // With 10 results, Play(10) falls back to entry 0, which is how NEXT loops round after the
    // last entry.
    if (aIndex < 0 || aIndex >= VCount())
        aIndex = 0;
    const QString n = QString::number(aIndex);
    TCurrentInfo& current = FHost.CurrentInfo();
    // A reference into the host's own record: the fields below change it in place before it is
    // dispatched.
    TUrlInfo& info = current.URLInfo;
    info.Id = list->Value(QStringLiteral("ID") + n);
    info.Title = list->Value(QStringLiteral("TITLE") + n);
    info.Long = StrToIntDefault(GetRuntimeLong(list->Value(QStringLiteral("DURATION") + n)), 0);
    info.Action = UA_PLAY;
    info.PId = aIndex;
    // NEXT and PREV count from this index.
    current.PID = aIndex;
    FHost.DispatchUrlInfo(info);
}

void TPlayerControl::FlashCommand(const QString& aCommand, const QString& aArgs)
{
    command = aCommand;
    args = aArgs;
    // Starting a running timer restarts it: a command 60 ms after another replaces it and waits
    // its own full 100 ms.
    tmrFSCommand.start();
}

void TPlayerControl::tmrFSCommandTimer()
{
    tmrFSCommand.stop();
    if (command == QLatin1String("DOWNLOAD")) {
        if (args == QLatin1String("CURRENT") && !flv->YoutubeID().isEmpty())
            FHost.Download(FCurrentPlayingURLInfo);
    } else if (command == QLatin1String("REPEATMODE")) {
        if (args == QLatin1String("1") || args == QLatin1String("2") || args == QLatin1String("3"))
            FHost.RunRepeatAction(args.toInt());
    } else if (command == QLatin1String("PLAY")) {
        const int p = FHost.CurrentInfo().PID;
        auto next = [&] {
            if (p < 0) {
                if (FHost.SearchResultList())
                    Play(0, 0);
            } else {
                Play(p + 1, 0);
            }
        };
        if (args == QLatin1String("NEXT")) {
            next();
        } else if (args == QLatin1String("NEXTTOEND")) {
            // With 10 results and p = 9, 10 >= 10 stops here, where NEXT would wrap to entry 0.
            if (p + 1 >= VCount())
                Stop();
            else
                next();
        } else if (args == QLatin1String("PREV")) {
            // At entry 0 nothing happens; going back does not wrap.
            if (p > 0)
                Play(p - 1, 1);
        } else if (args == QLatin1String("PLAYNOW")) {
            // Acts only while no entry has been chosen, so it never interrupts one.
            if (p < 0 && FHost.SearchResultList())
                Play(0, 0);
        }
    } else if (command == QLatin1String("DOWNLOADLIST")) {
        FHost.ToggleDownloadList();
    }
}

void TPlayerControl::MediaFailed(const QString& aReason)
{
    Q_UNUSED(aReason);
    // Must come first: SetStatusInfo remembers the text it replaces, and that should not be the
    // connecting text.
    RestoreStatus();
    FHost.SetStatusInfo(TBuiltInAppStrings().GetAppString(QStringLiteral("Status.CannotPlay")));
}

void TPlayerControl::flvBeforeGet(QObject* Sender)
{
    // The same loader as the download tasks' resolver, so the two never differ.
    if (auto* resolver = qobject_cast<TYoutubeFLVGet*>(Sender))
        resolver->LoadFromSettings();
}

void TPlayerControl::RestoreStatus()
{
    // More than one callback may end up here for a resolution; only the first brings the text
    // back.
    if (!FStatusShown)
        return;
    FStatusShown = false;
    FHost.SetBackInfo();
}

void TPlayerControl::flvURIGot(const QString& aURL, int aBestFMT)
{
    Q_UNUSED(aBestFMT);
    // Before the empty check, so that an empty address also clears the connecting text.
    RestoreStatus();
    if (aURL.isEmpty())
        return;
    FHost.CurrentInfo().FlvURL = aURL;
    PlayFlv(aURL);
}

void TPlayerControl::flvBadResponse(const QString& aMsg)
{
    Q_UNUSED(aMsg);
    RestoreStatus();
}
