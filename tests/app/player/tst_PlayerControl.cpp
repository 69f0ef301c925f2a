// The preview player without its window: the page's commands and their index
// rules, the command timer, the resolver's settings, and resolution against a
// real tunewell-sitesim.
#include "HermeticEnv.h"
#include "KTSettings.h"
#include "KTStrings.h"
#include "PlayerControl.h"
#include "RecordingPlayerHost.h"
#include "SiteSim.h"
#include "YoutubeFLVGet.h"

#include <QTest>
#include <QUrl>

#include <memory>

namespace {

// A search result list of count entries as the search leaves it.
TNameValueList ResultList(int count)
{
    // For a count of 2 the list is ID0=vid0, TITLE0=Song 0, DURATION0=1:00, the same three for 1,
    // then VCOUNT=2. The duration is "1:0" with the index appended, so it reads as minutes and
    // two-digit seconds only for indexes 0 to 9.
    TNameValueList list;
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        list.Add(QStringLiteral("ID") + n + QStringLiteral("=vid") + n);
        list.Add(QStringLiteral("TITLE") + n + QStringLiteral("=Song ") + n);
        list.Add(QStringLiteral("DURATION") + n + QStringLiteral("=1:0") + n);
    }
    list.Add(QStringLiteral("VCOUNT=") + QString::number(count));
    return list;
}

// Milliseconds. This is an upper bound only: the waits that use it return as soon as their
// condition holds.
constexpr int kResolveTimeout = 20000;

} // namespace

class TestPlayerControl : public QObject
{
    Q_OBJECT

    std::unique_ptr<HermeticEnv> m_env;
    TSiteSim m_site;
    QList<TSiteSim::TSong> m_songs;
    TRecordingPlayerHost m_host;
    QStringList m_vars;
    // Declared last so that it is destroyed first: the player is built on m_host and its callback
    // appends to m_vars, and both must outlive it.
    std::unique_ptr<TPlayerControl> m_player;

    void ApplySiteSettings()
    {
        // The shipped constants with the demo profile over them, moved to this site.
        TNameValueList constants;
        constants.SetText(TSiteSim::ShippedConstants());
        TNameValueList demo;
        demo.SetText(TSiteSim::DemoProfile());
        QVERIFY(demo.Count() > 0);
        for (const TNameValueList* list : {&constants, &demo}) {
            for (int i = 0; i < list->Count(); ++i)
                GetSettings()->SetSettingstring(list->Name(i), m_site.Rebase(list->ValueFromIndex(i)));
        }
    }

    // Feeds one page command and waits until the timer has carried it out.
    void Command(const QString& command, const QString& args)
    {
        // FlashCommand only arms the timer. The wait below runs the event loop, without which the
        // timer could not fire, and an inactive timer is the sign that the command has been
        // handled, even one that had no effect.
        m_player->FlashCommand(command, args);
        QTRY_VERIFY(!m_player->CommandTimer().isActive());
    }

private slots:
    void initTestCase()
    {
        // The order matters: the environment supplies the program folder, const.dat must lie there
        // before InitSettings is given that folder, and the site must be up before its address can
        // be put into the settings.
        m_env = std::make_unique<HermeticEnv>();
        HermeticEnv::WriteFile(m_env->ProgramDir() + QLatin1String("/const.dat"),
                               "[setting]\nApp.ConfigPath=Tw\n");
        InitSettings(QString(), m_env->ProgramDir());
        QVERIFY2(m_site.Start(), qPrintable(m_site.ErrorString()));
        m_songs = TSiteSim::Catalogue();
        // resolvesAndPlays and previewWhileResolving use m_songs[0] and m_songs[1].
        QVERIFY(m_songs.size() >= 2);
        ApplySiteSettings();
    }
    void cleanupTestCase()
    {
        // The player of the last test is still alive here, so it goes before the settings are
        // freed.
        m_player.reset();
        FreeSettings();
    }
    void init()
    {
        // The old player goes before its host and m_vars are cleared, so a timer or resolution
        // left over from the previous row cannot write into the fresh records.
        m_player.reset();
        m_host.Reset();
        m_vars.clear();
        m_player = std::make_unique<TPlayerControl>(m_host, [this](const QString& var, const QString& value) {
            m_vars << var + QLatin1Char('=') + value;
        });
    }

    void playCommands_data()
    {
        // A row gives the list length, the index being previewed (-1 for none) and the PLAY
        // argument, then the calls expected at the host and the texts expected at the page.
        QTest::addColumn<int>("entries"); // -1: no search result list
        QTest::addColumn<int>("pid");
        QTest::addColumn<QString>("args");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("vars");
        const QStringList none;
        const QStringList stop{QStringLiteral("callbackvar=Stop")};
        // NEXT takes the index after the current one, or 0 where the list has no such entry. With
        // three entries, 2 leads to 3 and so to 0, 0 leads to 1, and -1 leads to 0 without a
        // special case.
        QTest::newRow("NEXT at the last entry wraps to 0")
            << 3 << 2 << "NEXT" << QStringList{"dispatch:0"} << none;
        QTest::newRow("NEXT in the middle") << 3 << 0 << "NEXT" << QStringList{"dispatch:1"} << none;
        QTest::newRow("NEXT before any preview") << 3 << -1 << "NEXT" << QStringList{"dispatch:0"} << none;
        QTest::newRow("NEXT without a list") << -1 << -1 << "NEXT" << none << none;
        // An index of 7 can remain from a longer list shown earlier. It must not be used to look
        // up an entry of the present list of three.
        QTest::newRow("NEXT past the list starts over")
            << 3 << 7 << "NEXT" << QStringList{"dispatch:0"} << none;
        // NEXTTOEND counts like NEXT but does not wrap: from 2 of three entries it dispatches
        // nothing and tells the page to stop. Without a list it stops as well, where NEXT stays
        // silent.
        QTest::newRow("NEXTTOEND at the last entry stops") << 3 << 2 << "NEXTTOEND" << none << stop;
        QTest::newRow("NEXTTOEND in the middle")
            << 3 << 1 << "NEXTTOEND" << QStringList{"dispatch:2"} << none;
        QTest::newRow("NEXTTOEND before any preview")
            << 3 << -1 << "NEXTTOEND" << QStringList{"dispatch:0"} << none;
        QTest::newRow("NEXTTOEND without a list stops") << -1 << -1 << "NEXTTOEND" << none << stop;
        // PREV needs a current index above 0. It neither wraps from 0 to the last entry nor treats
        // -1 as a place to go back from.
        QTest::newRow("PREV at entry 0 does nothing") << 3 << 0 << "PREV" << none << none;
        QTest::newRow("PREV before any preview") << 3 << -1 << "PREV" << none << none;
        QTest::newRow("PREV goes back one") << 3 << 2 << "PREV" << QStringList{"dispatch:1"} << none;
        // PLAYNOW starts entry 0 only while nothing is being previewed. With index 1 it leaves the
        // running preview alone.
        QTest::newRow("PLAYNOW before any preview")
            << 3 << -1 << "PLAYNOW" << QStringList{"dispatch:0"} << none;
        QTest::newRow("PLAYNOW while previewing") << 3 << 1 << "PLAYNOW" << none << none;
        QTest::newRow("PLAYNOW without a list") << -1 << -1 << "PLAYNOW" << none << none;
        QTest::newRow("letter case counts") << 3 << 0 << "next" << none << none;
    }
    void playCommands()
    {
        QFETCH(int, entries);
        QFETCH(int, pid);
        QFETCH(QString, args);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, vars);
        // With -1 the list stays as Reset in init() left it.
        if (entries >= 0)
            m_host.List = ResultList(entries);
        // The current index lives in the host's info, not in the player, so setting it here is
        // enough to place the player anywhere in the list.
        m_host.Info.PID = pid;
        Command(QStringLiteral("PLAY"), args);
        QCOMPARE(m_host.Calls, calls);
        QCOMPARE(m_vars, vars);
        if (!calls.isEmpty()) {
            // The index follows the nine characters of "dispatch:", so "dispatch:2" gives 2 and
            // the record must carry the identifier vid2 that ResultList gave that entry.
            const int index = calls.first().mid(9).toInt();
            // The new index has to reach the host's info, since the following NEXT or PREV counts
            // from it.
            QCOMPARE(m_host.Info.PID, index);
            QCOMPARE(m_host.Dispatched.first().Action, UA_PLAY);
            QCOMPARE(m_host.Dispatched.first().Id, QStringLiteral("vid%1").arg(index));
        } else {
            // A command that dispatches nothing must not move the index either.
            QCOMPARE(m_host.Info.PID, pid);
        }
    }

    void otherCommands_data()
    {
        // These rows run without a result list and with nothing resolved. An empty call list means
        // that the command was taken and dropped without reaching the host.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("args");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("REPEATMODE 1") << "REPEATMODE"
                                      << "1" << QStringList{"repeat:1"};
        QTest::newRow("REPEATMODE 2") << "REPEATMODE"
                                      << "2" << QStringList{"repeat:2"};
        QTest::newRow("REPEATMODE 3") << "REPEATMODE"
                                      << "3" << QStringList{"repeat:3"};
        // Modes 1 to 3 are passed on; 4 is outside the range and is dropped, not clamped to 3.
        QTest::newRow("REPEATMODE 4 ignored") << "REPEATMODE"
                                              << "4" << QStringList();
        QTest::newRow("DOWNLOADLIST") << "DOWNLOADLIST"
                                      << "" << QStringList{"list"};
        QTest::newRow("DOWNLOADLIST with any argument") << "DOWNLOADLIST"
                                                        << "x" << QStringList{"list"};
        // CURRENT refers to the song whose address was last resolved, and a fresh player has none.
        // resolvesAndPlays covers the other case.
        QTest::newRow("DOWNLOAD before any resolution") << "DOWNLOAD"
                                                        << "CURRENT" << QStringList();
        QTest::newRow("unknown command") << "FULLSCREEN"
                                         << "1" << QStringList();
        QTest::newRow("command in lower case") << "downloadlist"
                                               << "" << QStringList();
    }
    void otherCommands()
    {
        QFETCH(QString, command);
        QFETCH(QString, args);
        QFETCH(QStringList, calls);
        Command(command, args);
        QCOMPARE(m_host.Calls, calls);
    }

    // Several commands within the timer's interval: only the last is carried out.
    void lastCommandWins()
    {
        // From index 1 of three each command leaves a different trace: NEXT would give dispatch:2,
        // REPEATMODE repeat:3 and PREV dispatch:0, so the record tells which one ran.
        m_host.List = ResultList(3);
        m_host.Info.PID = 1;
        m_player->FlashCommand(QStringLiteral("PLAY"), QStringLiteral("NEXT"));
        m_player->FlashCommand(QStringLiteral("REPEATMODE"), QStringLiteral("3"));
        m_player->FlashCommand(QStringLiteral("PLAY"), QStringLiteral("PREV"));
        QVERIFY(m_player->CommandTimer().isActive());
        QTRY_VERIFY(!m_player->CommandTimer().isActive());
        QCOMPARE(m_host.Calls, QStringList{QStringLiteral("dispatch:0")});
        // The extra wait would reveal an earlier command that was queued and carried out late
        // instead of being replaced.
        QTest::qWait(250);
        QCOMPARE(m_host.Calls, QStringList{QStringLiteral("dispatch:0")});
    }

    // Play fills the command record from the list as stored and keeps its other fields.
    void playRecord_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("seconds");
        // 4:05 is 4 * 60 + 5 = 245 seconds.
        QTest::newRow("plain") << QStringList{"ID0=a", "TITLE0=Morning", "DURATION0=4:05", "VCOUNT=1"}
                               << "Morning" << 245;
        // The title is not percent-decoded here: decoding would turn %25 into a bare percent sign.
        QTest::newRow("plus and percent unchanged")
            << QStringList{"ID0=a", "TITLE0=Rock + Roll 100%25 %", "DURATION0=0:30", "VCOUNT=1"}
            << "Rock + Roll 100%25 %" << 30;
        // The title keeps its tags, but the duration is read through them: <span>1:00</span> still
        // gives 60 seconds.
        QTest::newRow("markup as stored")
            << QStringList{"ID0=a", "TITLE0=<b>Bold</b> & co", "DURATION0=<span>1:00</span>", "VCOUNT=1"}
            << "<b>Bold</b> & co" << 60;
        QTest::newRow("entry without title or duration") << QStringList{"ID0=a", "VCOUNT=1"} << "" << 0;
    }
    void playRecord()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, title);
        QFETCH(int, seconds);
        m_host.List = TNameValueList(lines);
        // SC_Key and Page are not part of a list entry and must survive Play, while the old Id
        // must give way to the entry's own.
        m_host.Info.URLInfo.SC_Key = QStringLiteral("kept");
        m_host.Info.URLInfo.Page = 4;
        m_host.Info.URLInfo.Id = QStringLiteral("old");
        m_player->Play(5, 1); // beyond the list: entry 0
        // Checked first because a failed compare leaves the function, so first() is not called on
        // an empty list.
        QCOMPARE(m_host.Dispatched.size(), 1);
        const TUrlInfo& info = m_host.Dispatched.first();
        QCOMPARE(info.Id, QStringLiteral("a"));
        QCOMPARE(info.Title, title);
        QCOMPARE(info.Long, seconds);
        QCOMPARE(info.PId, 0);
        QCOMPARE(info.SC_Key, QStringLiteral("kept"));
        QCOMPARE(info.Page, 4);
        // The host's own record must equal the dispatched one, so later steps that read either see
        // the same song.
        QCOMPARE(m_host.Info.URLInfo, info);
    }

    // Every run copies the nine settings, replacing what the resolver held.
    void beforeGetCopiesSettings()
    {
        TKTSettings* s = GetSettings();
        // The settings object is shared by the whole run and the tests after this one need the
        // site's addresses, so all nine values are saved before the first is overwritten.
        const QString saved[] = {s->GetSettingString("WatchPattern"),   s->GetSettingString("WatchPattern2"),
                                 s->GetSettingString("FLVSplitStr"),    s->GetSettingString("FLVNeedDecode"),
                                 s->GetSettingString("FLVGetVideoURI"), s->GetSettingString("WatchURL"),
                                 s->GetSettingString("GetInfoURL"),     s->GetSettingString("GetMethod"),
                                 s->GetSettingString("FLVURLFormat")};
        TYoutubeFLVGet resolver;
        // One resolver goes through both rounds with different values, so a setting copied only
        // the first time would still show its round 0 value in round 1.
        for (int round = 0; round < 2; ++round) {
            // Appends the round number: v("wp") is wp0 in round 0 and wp1 in round 1.
            auto v = [round](const char* prefix) -> QString {
                return QString::fromLatin1(prefix) + QString::number(round);
            };
            s->SetSettingstring("WatchPattern", v("wp"));
            s->SetSettingstring("WatchPattern2", v("wpp"));
            s->SetSettingstring("FLVSplitStr", v(";"));
            s->SetSettingBool("FLVNeedDecode", round == 1);
            s->SetSettingstring("FLVGetVideoURI", v("http://v/"));
            s->SetSettingstring("WatchURL", v("http://w/"));
            s->SetSettingstring("GetInfoURL", v("http://i/"));
            // The method is stored as a number: 2 must arrive as KFromWatch2 and 0 as
            // KFromGetInfo.
            s->SetSettingInteger("GetMethod", round == 0 ? 2 : 0);
            s->SetSettingstring("FLVURLFormat", v("%s"));
            TPlayerControl::flvBeforeGet(&resolver);
            QCOMPARE(resolver.YoutubeWatchPattern(), v("wp"));
            QCOMPARE(resolver.YoutubeWatchPattern2(), v("wpp"));
            QCOMPARE(resolver.SplitStr(), v(";"));
            QCOMPARE(resolver.NeedURLDecode(), round == 1);
            QCOMPARE(resolver.YoutubeGetVideoURI(), v("http://v/"));
            QCOMPARE(resolver.YoutubeWatchURI(), v("http://w/"));
            QCOMPARE(resolver.YoutubeGetInfoURI(), v("http://i/"));
            QCOMPARE(resolver.Method(), round == 0 ? KFromWatch2 : KFromGetInfo);
            QCOMPARE(resolver.FLVURLFormat(), v("%s"));
        }
        // Must list the names in the same order as saved[], since the loop pairs them by index.
        // The flag and the number are put back as the strings they were read as.
        const char* names[] = {"WatchPattern",  "WatchPattern2",  "FLVSplitStr",
                               "FLVNeedDecode", "FLVGetVideoURI", "WatchURL",
                               "GetInfoURL",    "GetMethod",      "FLVURLFormat"};
        for (int i = 0; i < 9; ++i)
            s->SetSettingstring(names[i], saved[i]);
    }

    // A Play from the list resolves the stream at the site and hands its address to the page.
    void resolvesAndPlays()
    {
        TNameValueList list;
        for (int i = 0; i < 2; ++i) {
            // The identifier and title are appended with + and not passed to arg(), so a percent
            // sign in them cannot be taken for a placeholder.
            list.Add(QStringLiteral("ID%1=").arg(i) + m_songs[i].Id);
            list.Add(QStringLiteral("TITLE%1=").arg(i) + m_songs[i].Title);
            list.Add(QStringLiteral("DURATION%1=0:%2").arg(i).arg(m_songs[i].Seconds));
        }
        list.Add(QStringLiteral("VCOUNT=2"));
        m_host.List = list;
        // Closes the circle: the host passes the dispatched record to DispatchPlay, which leads
        // back into the player. Without this handler, as in playCommands, a dispatch is only
        // recorded and nothing is resolved.
        m_host.OnPlay = [this](const TUrlInfo& info) { DispatchPlay(*m_player, info); };
        m_host.Info.PID = 0;
        Command(QStringLiteral("PLAY"), QStringLiteral("NEXT"));
        // The token goes into the query percent-encoded, because a plus, ampersand or equals sign
        // in it would otherwise change what the site reads.
        const QString expected = GetSettings()->GetSettingString("FLVGetVideoURI") + m_songs[1].Id +
                                 QStringLiteral("&t=") +
                                 QString::fromLatin1(QUrl::toPercentEncoding(m_songs[1].Token));
        // Stop, Title, Wait and Play make four. The last arrives only after the resolver has its
        // answer from the site, hence the long limit.
        QTRY_VERIFY_WITH_TIMEOUT(m_vars.size() == 4, kResolveTimeout);
        QCOMPARE(m_vars, (QStringList{"callbackvar=Stop,", "callbackvar=Title," + m_songs[1].Title,
                                      "callbackvar=Wait,", "callbackvar=Play," + expected}));
        QCOMPARE(m_host.Calls, (QStringList{"dispatch:1", "status:Connecting...", "back"}));
        QCOMPARE(m_host.Info.FlvURL, expected);
        QCOMPARE(m_player->CurrentPlayingURLInfo().Id, m_songs[1].Id);

        // The player's download button now downloads the song it plays.
        m_host.Calls.clear();
        Command(QStringLiteral("DOWNLOAD"), QStringLiteral("CURRENT"));
        QCOMPARE(m_host.Calls, QStringList{"download:" + m_songs[1].Id});
        QCOMPARE(m_host.Downloaded.first().Title, m_songs[1].Title);
        // The record is handed over as it was played, so its action is still UA_PLAY and not a
        // download action.
        QCOMPARE(m_host.Downloaded.first().Action, UA_PLAY);
        m_host.Calls.clear();
        // DOWNLOAD acts on CURRENT; NEXT is ignored even though a song is now playing.
        Command(QStringLiteral("DOWNLOAD"), QStringLiteral("NEXT"));
        QVERIFY(m_host.Calls.isEmpty());
    }

    // An unknown video fails at both endpoints: the status comes back once and the page keeps waiting.
    void failedResolutionRestoresStatus()
    {
        m_host.Info.URLInfo.Id = QStringLiteral("nosuchvideo");
        m_player->GetFlv(QStringLiteral("nosuchvideo"));
        // A failure sends nothing to the page, so the restored status is the only sign that the
        // attempt is over.
        QTRY_VERIFY_WITH_TIMEOUT(m_host.Calls.contains(QStringLiteral("back")), kResolveTimeout);
        // Leaves time for a second "back" or a late Play to show up before the exact compare.
        QTest::qWait(300);
        QCOMPARE(m_host.Calls, (QStringList{"status:Connecting...", "back"}));
        QVERIFY(m_vars.isEmpty());
        QVERIFY(m_host.Info.FlvURL.isEmpty());
    }

    // A second preview while the first resolves: the status text from before both comes back.
    void previewWhileResolving()
    {
        // No event loop runs between the two calls, so the second finds the first still
        // unresolved.
        m_player->GetFlv(m_songs[0].Id);
        m_player->GetFlv(m_songs[1].Id);
        QTRY_VERIFY_WITH_TIMEOUT(!m_vars.isEmpty(), kResolveTimeout);
        QTest::qWait(300);
        // One pair for two previews: had the second call saved the text then showing,
        // "Connecting..." would have been restored at the end.
        QCOMPARE(m_host.Calls, (QStringList{"status:Connecting...", "back"}));
        // GetFlv called directly sends no Stop, Title or Wait, so the single text is the Play of
        // the second song. The first song's address must not arrive even late.
        QCOMPARE(m_vars.size(), 1);
        QVERIFY(m_vars.first().contains(m_songs[1].Id));
    }

    void repeatAndStopTexts()
    {
        // Fixes the exact texts the page parses: name, comma, value, with a bare Stop here. The
        // address goes through untouched, so %2B stays encoded and its ampersand stays in place.
        m_player->SetRepeatMode(3);
        m_player->Stop();
        m_player->PlayFlv(QStringLiteral("http://h/a?b=1&c=%2B"));
        QCOMPARE(m_vars, (QStringList{"callbackvar=RepeatMode,3", "callbackvar=Stop",
                                      "callbackvar=Play,http://h/a?b=1&c=%2B"}));
    }
};

// The guiless main gives a core application, whose event loop is enough for the timers and network
// used here, so no display is needed.
QTEST_GUILESS_MAIN(TestPlayerControl)
#include "tst_PlayerControl.moc"
