// A recording double of the window around the preview player: every call
// becomes one line of Calls; a Play dispatch can be passed on to a player the
// way the in-page dispatcher does.
#pragma once

#include "KTStrings.h"
#include "PlayerHost.h"

#include <QStringList>

#include <functional>
#include <optional>

class TRecordingPlayerHost : public IPlayerHost
{
public:
    QStringList Calls;
    TCurrentInfo Info;
    std::optional<TNameValueList> List;
    QList<TUrlInfo> Dispatched;
    QList<TUrlInfo> Downloaded;
    // Called for a dispatched Play record, after it has been recorded.
    std::function<void(const TUrlInfo&)> OnPlay;
    // Called for a repeat action, after it has been recorded.
    std::function<void(int)> OnRepeat;

    void Reset()
    {
        Calls.clear();
        Info = TCurrentInfo();
        List.reset();
        Dispatched.clear();
        Downloaded.clear();
        OnPlay = nullptr;
        OnRepeat = nullptr;
    }

    void Download(const TUrlInfo& aInfo) override
    {
        Downloaded << aInfo;
        Calls << QStringLiteral("download:") + aInfo.Id;
    }
    void RunRepeatAction(int aMode) override
    {
        Calls << QStringLiteral("repeat:%1").arg(aMode);
        if (OnRepeat)
            OnRepeat(aMode);
    }
    void ToggleDownloadList() override { Calls << QStringLiteral("list"); }
    bool DispatchUrlInfo(const TUrlInfo& aInfo) override
    {
        Info.URLInfo = aInfo;
        Dispatched << aInfo;
        Calls << QStringLiteral("dispatch:%1").arg(aInfo.PId);
        if (OnPlay && aInfo.Action == UA_PLAY)
            OnPlay(aInfo);
        return true;
    }
    const TNameValueList* SearchResultList() const override { return List ? &*List : nullptr; }
    TCurrentInfo& CurrentInfo() override { return Info; }
    void SetStatusInfo(const QString& aText) override { Calls << QStringLiteral("status:") + aText; }
    void SetBackInfo() override { Calls << QStringLiteral("back"); }
};

// What the in-page dispatcher tells a player for a Play record.
template <class TPlayer> void DispatchPlay(TPlayer& player, const TUrlInfo& info)
{
    player.SetFlashVar(QStringLiteral("callbackvar"), QStringLiteral("Stop,"));
    player.SetFlashVar(QStringLiteral("callbackvar"), QStringLiteral("Title,") + info.Title);
    player.SetFlashVar(QStringLiteral("callbackvar"), QStringLiteral("Wait,"));
    player.GetFlv(info.Id);
}
