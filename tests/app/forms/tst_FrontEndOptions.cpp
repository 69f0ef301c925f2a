// The options and the prepare-download dialog's memory without a display:
// options stored and read back, the autostart entry written and removed (and
// an unwritable autostart folder that changes nothing else), the folder,
// artist and album histories, and the save folder rule.
#include "DownloadHandoff.h"
#include "DownloadItem.h"
#include "DownloadList.h"
#include "DownloadSession.h"
#include "FrontEndFixture.h"
#include "HermeticEnv.h"
#include "KTEngineCore.h"
#include "KTSettings.h"
#include "OptionsModel.h"
#include "PrepareDownloadHistory.h"
#include "PrepareDownloadModel.h"
#include "SongRecord.h"
#include "TaskListRestore.h"
#include "TempFolder.h"

#include <QtTest>

// Checks how options, histories and the saved task list travel between the settings, the models
// and a download session. Qt Test calls init() and cleanup() around each data row, so a row starts
// with its own program and home folders and newly opened settings. GetSettings() gives the one
// settings object the tested functions and the checks share; several tests write through one
// function and then look at the stored keys as well as at what loading returns. The restart tests
// save a list with one session and restore it in a second, as two runs of the program would.
class TestFrontEndOptions : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_env = std::make_unique<HermeticEnv>();
        // const.dat has to be in place before InitSettings is given the program folder. App.Name
        // matters to optionsRoundTrip: SaveOptions gets no program name, yet the autostart entry
        // is looked for under Tunewell.
        HermeticEnv::WriteFile(m_env->ProgramDir() + QStringLiteral("/const.dat"),
                               "[setting]\nApp.ConfigPath=Tw\nApp.Name=Tunewell\n");
        InitSettings(QString(), m_env->ProgramDir());
    }
    void cleanup()
    {
        // The reverse order of init(): the settings were opened on this environment's program
        // folder, so they are released before the environment goes.
        FreeSettings();
        m_env.reset();
    }

    void optionsRoundTrip_data()
    {
        QTest::addColumn<bool>("flags");
        QTest::addColumn<int>("maxTasks");
        // The two rows use opposite values, so a flag that is not stored, or reads the same
        // whatever was saved, fails in at least one of them.
        QTest::newRow("all ticked, three at once") << true << 3;
        QTest::newRow("none ticked, one at once") << false << 1;
    }
    void optionsRoundTrip()
    {
        QFETCH(bool, flags);
        QFETCH(int, maxTasks);
        TDownloadSession session({});
        TOptionsValues v;
        v.AutoRun = flags;
        v.AutoUpdate = flags;
        v.Restart = flags;
        v.ShowAddTask = flags;
        v.MaxTasks = maxTasks;
        // The Downloads page, each box the other way round from its default.
        v.ResumeDownloads = !flags;
        v.ArchiveEnabled = flags;
        v.ArchiveFile = flags ? QStringLiteral("/lists/my archive.txt") : QString();
        v.Notifications = !flags;
        v.CoverArt = !flags;
        v.CoverSquare = !flags;
        // Neither mode is the default Tag, so a mode that was not stored fails in both rows. The
        // settings hold it as a word, level or off, which is checked below.
        v.Loudness = flags ? TLoudnessMode::Level : TLoudnessMode::Off;
        // An empty pattern must come back empty. The default takes its place only in
        // FileNamePatternSetting(), so the options still show that nothing was entered.
        v.FileNamePattern = flags ? QStringLiteral("{artist}/{album}/{title}") : QString();
        v.WholeTitles = flags;
        SaveOptions(v, session);
        // SaveOptions changes the running session as well as the settings, so a new limit counts
        // without a restart.
        QCOMPARE(session.MaxTasks(), maxTasks);
        TKTSettings* settings = GetSettings();
        QCOMPARE(settings->GetSettingInteger("Settings.MaxTasks"), maxTasks);
        QCOMPARE(settings->GetSettingBool("Settings.AutoRun"), flags);
        QCOMPARE(settings->GetSettingBool("Update.AutoCheck"), flags);
        QCOMPARE(settings->GetSettingBool("Settings.ShowListWhenAddTask"), flags);
        // The restart box is kept as the remembered answer to a message: 1 when ticked, 2 when
        // not. restartQuestion relies on the same two numbers.
        QCOMPARE(settings->GetMessageShowAgainResult(KRestartQuestion), flags ? 1 : 2);
        // AutoRun also has an effect outside the settings: the entry file exists exactly when the
        // box is ticked.
        QCOMPARE(QFile::exists(AutostartFileName("Tunewell")), flags);
        QCOMPARE(settings->GetSettingBool("Settings.ResumeDownloads"), !flags);
        QCOMPARE(settings->GetSettingBool("Settings.ArchiveEnabled"), flags);
        QCOMPARE(settings->GetSettingString("Settings.ArchiveFile"), v.ArchiveFile);
        QCOMPARE(settings->GetSettingBool("Settings.Notifications"), !flags);
        QCOMPARE(settings->GetSettingBool("Settings.CoverArt"), !flags);
        QCOMPARE(settings->GetSettingBool("Settings.CoverSquare"), !flags);
        QCOMPARE(settings->GetSettingString("Settings.Loudness"), flags ? "level" : "off");
        QCOMPARE(settings->GetSettingString("Settings.FileNamePattern"), v.FileNamePattern);
        QCOMPARE(settings->GetSettingBool("Settings.WholeTitles"), flags);
        // The lines above looked at single keys; this reads them back through LoadOptions and
        // compares the whole struct. Together they catch a key misspelt the same way in saving and
        // loading, which a round trip alone would pass.
        QCOMPARE(LoadOptions(session), v);
    }

    // What the converter, the dialog and the tool read of the song options:
    // a stored word or pattern they cannot use reads as the default.
    void songOptionSettings_data()
    {
        QTest::addColumn<QString>("loudness");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("usedPattern");
        // Expected wherever the stored pattern is empty, climbs out with .. or starts at the root.
        const QString def = QStringLiteral("{artist}-{title}");
        QTest::newRow("nothing stored") << ""
                                        << "" << int(TLoudnessMode::Tag) << def;
        QTest::newRow("level, a subfolder")
            << "level"
            << "{album}/{title}" << int(TLoudnessMode::Level) << "{album}/{title}";
        // The stored word is matched without regard to case.
        QTest::newRow("off in capitals") << "OFF"
                                         << "{title}" << int(TLoudnessMode::Off) << "{title}";
        QTest::newRow("unknown word, a pattern leading out")
            << "loud"
            << "../{title}" << int(TLoudnessMode::Tag) << def;
        QTest::newRow("absolute pattern") << "tag"
                                          << "/etc/{title}" << int(TLoudnessMode::Tag) << def;
    }
    void songOptionSettings()
    {
        QFETCH(QString, loudness);
        QFETCH(QString, pattern);
        QFETCH(int, mode);
        QFETCH(QString, usedPattern);
        // The raw strings go in past SaveOptions. TOptionsValues holds the mode as an enum and
        // could not carry a word such as loud, but a settings file can.
        GetSettings()->SetSettingstring("Settings.Loudness", loudness);
        GetSettings()->SetSettingstring("Settings.FileNamePattern", pattern);
        QCOMPARE(int(LoudnessSetting()), mode);
        QCOMPARE(FileNamePatternSetting(), usedPattern);
    }

    // The options added later read as their defaults until one is stored: on,
    // except the archive; a value shipped in the constant settings counts.
    void laterOptionsDefaults()
    {
        TDownloadSession session({});
        const TOptionsValues v = LoadOptions(session);
        QVERIFY(v.ResumeDownloads);
        QVERIFY(v.Notifications);
        QVERIFY(v.CoverArt);
        QVERIFY(v.CoverSquare);
        QVERIFY(!v.ArchiveEnabled);
        QCOMPARE(v.ArchiveFile, QString());
        QCOMPARE(v.Loudness, TLoudnessMode::Tag);
        QCOMPARE(v.FileNamePattern, QString());
        QVERIFY(!v.WholeTitles);
        // The settings are freed before const.dat is rewritten and opened again afterwards, so the
        // next LoadOptions starts from the new shipped value. cleanup() then frees this second
        // opening.
        FreeSettings();
        HermeticEnv::WriteFile(m_env->ProgramDir() + QStringLiteral("/const.dat"),
                               "[setting]\nApp.ConfigPath=Tw\nApp.Name=Tunewell\nSettings.CoverSquare=0\n");
        InitSettings(QString(), m_env->ProgramDir());
        // CoverSquare was on by default above, so false can only come from the shipped 0. CoverArt
        // is not named in const.dat and keeps its default.
        QVERIFY(!LoadOptions(session).CoverSquare);
        QVERIFY(LoadOptions(session).CoverArt);
    }

    // The limit shown is the scheduler's, not the stored one.
    void limitShownIsTheSchedulers()
    {
        // Two different numbers, 7 stored and 4 in the session, show which one LoadOptions takes.
        // SetMaxTasks follows the construction, so 4 stands whatever limit the session began with.
        GetSettings()->SetSettingInteger("Settings.MaxTasks", 7);
        TDownloadSession session({});
        session.SetMaxTasks(4);
        QCOMPARE(LoadOptions(session).MaxTasks, 4);
        // A stored answer never given reads as "ask": ticked.
        QVERIFY(LoadOptions(session).Restart);
    }

    void autostartEntry()
    {
        // The blank in the folder name makes the quotes of the Exec line matter: without them the
        // command would end at "my".
        const QString program = m_env->Root() + QStringLiteral("/my programs/tunewell");
        QVERIFY(SetAutoRun(true, "Tunewell", program));
        const QString file = m_env->Home() + QStringLiteral("/.config/autostart/Tunewell.desktop");
        // The path is spelt out by hand, so AutostartFileName, which optionsRoundTrip relies on,
        // is itself checked.
        QCOMPARE(AutostartFileName("Tunewell"), file);
        const QString text = QString::fromUtf8(HermeticEnv::ReadFile(file));
        QVERIFY2(text.startsWith("[Desktop Entry]\n"), qPrintable(text));
        QVERIFY2(text.contains("\nType=Application\n"), qPrintable(text));
        QVERIFY2(text.contains("\nExec=\"" + program + "\"\n"), qPrintable(text));
        QVERIFY(SetAutoRun(false, "Tunewell", program));
        QVERIFY(!QFile::exists(file));
        // Removing what is not there is no failure.
        QVERIFY(SetAutoRun(false, "Tunewell", program));
    }

    // A name from the settings never leads the entry out of the autostart folder.
    void autostartNameStaysInItsFolder()
    {
        QVERIFY(SetAutoRun(true, "../../evil/x", "/usr/bin/tunewell"));
        const QString folder = m_env->Home() + QStringLiteral("/.config/autostart");
        // Slashes and leading dots are gone from the name, so ../../evil/x ends as evilx. Listing
        // the folder shows that this one entry landed there and no other.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"evilx.desktop"});
    }

    void execQuoting_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        // The quotes are put on even when the path needs none.
        QTest::newRow("plain") << "/usr/bin/tunewell"
                               << "\"/usr/bin/tunewell\"";
        QTest::newRow("space") << "/opt/My Apps/tunewell"
                               << "\"/opt/My Apps/tunewell\"";
        // A percent sign starts a field code such as %f in an Exec value, so a literal one is
        // written twice.
        QTest::newRow("percent doubled") << "/opt/100%/tw"
                                         << "\"/opt/100%%/tw\"";
        // Quote, dollar and backslash escaped for the command line, then the
        // backslashes once more for the file's string rules.
        QTest::newRow("reserved characters") << "/opt/a\"b$c\\d"
                                             << "\"/opt/a\\\\\"b\\\\$c\\\\\\\\d\"";
        // A tab is written as the format's "\t", which readers turn back into a tab.
        QTest::newRow("tab") << "/opt/a\tb/tw"
                             << "\"/opt/a\\tb/tw\"";
    }
    void execQuoting()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        // In the row with reserved characters a"b$c\d first becomes a\"b\$c\\d, and doubling each
        // backslash then gives a\\"b\\$c\\\\d. One backslash of the path therefore ends as four in
        // the file.
        QCOMPARE(DesktopExecValue(program), exec);
    }

    // An autostart folder that cannot be written is no reason to lose the other options.
    void unwritableAutostartFolder()
    {
        const QString config = m_env->Home() + QStringLiteral("/.config");
        QVERIFY(QDir().mkpath(config));
        // A plain file stands where the folder belongs, so no entry can be created below it. This
        // also holds when the tests run as root, whom missing write permission would not stop.
        HermeticEnv::WriteFile(config + QStringLiteral("/autostart"), "not a folder");
        QVERIFY(!SetAutoRun(true, "Tunewell", "/usr/bin/tunewell"));
        TDownloadSession session({});
        TOptionsValues v;
        v.AutoRun = true;
        v.ShowAddTask = true;
        v.MaxTasks = 2;
        SaveOptions(v, session);
        // The obstacle must survive: SaveOptions neither deletes nor overwrites it to make room
        // for the entry.
        QCOMPARE(HermeticEnv::ReadFile(config + QStringLiteral("/autostart")), QByteArray("not a folder"));
        QCOMPARE(GetSettings()->GetSettingBool("Settings.ShowListWhenAddTask"), true);
        QCOMPARE(session.MaxTasks(), 2);
    }

    void historyRoundTrip()
    {
        TKTSettings* settings = GetSettings();
        // A history is stored as a count and numbered keys. The empty Artist1 is skipped on
        // loading, so three stored entries give two names.
        settings->SetSettingInteger("ArtistCount", 3);
        settings->SetSettingstring("Artist0", "Band");
        settings->SetSettingstring("Artist1", "");
        settings->SetSettingstring("Artist2", "Choir");
        TPrepareDownloadHistory history;
        history.Load();
        QCOMPARE(history.Artists, (QStringList{"Band", "Choir"}));
        QVERIFY(history.Albums.isEmpty());

        TPrepareDownloadModel model;
        model.Load();
        model.SetSaveTo("/music/new");
        model.SetBitrateIndex(2);
        model.SetArtist("Choir"); // already known: not added again
        model.SetAlbum("First");  // new: added at the end
        history.Folders = QStringList{"/music/a", "- Clear -"};
        // Save takes the current choices from the model and the lists from the history. /music/new
        // becomes MusicSaveTo but is not added to Folders, whose saved count stays at 1.
        history.Save(model);
        QCOMPARE(settings->GetSettingString("MusicSaveTo"), "/music/new");
        QCOMPARE(settings->GetSettingInteger("MusicBitrate"), 2);
        // Two and not three: the count follows the loaded list, which had lost the empty name and
        // already held Choir. It also bounds the next load, so an old Artist2 would no longer be
        // read.
        QCOMPARE(settings->GetSettingInteger("ArtistCount"), 2);
        QCOMPARE(settings->GetSettingInteger("AlbumCount"), 1);
        QCOMPARE(settings->GetSettingString("Album0"), "First");
        // The clearing entry is a command, never a remembered folder.
        QCOMPARE(settings->GetSettingInteger("SaveToCount"), 1);

        // A second object shows that the lists come from the settings and not from the first one's
        // memory.
        TPrepareDownloadHistory again;
        again.Load();
        QCOMPARE(again.Folders, QStringList{"/music/a"});
        QCOMPARE(again.Artists, (QStringList{"Band", "Choir"}));
        QCOMPARE(again.Albums, QStringList{"First"});
    }

    void recentFolders()
    {
        // The newest entry goes first and the list holds ten, so these inserts end with /f10 on
        // top and /f1 last.
        QStringList folders;
        for (int i = 1; i <= 10; ++i)
            InsertRecentFolder(folders, QStringLiteral("/f%1").arg(i));
        QCOMPARE(folders.size(), 10);
        QCOMPARE(folders.first(), "/f10");
        InsertRecentFolder(folders, "/f11");
        QCOMPARE(folders.size(), 10);
        QCOMPARE(folders.first(), "/f11");
        QCOMPARE(folders.last(), "/f2"); // the oldest dropped out
        // A folder further down is inserted again at the top.
        InsertRecentFolder(folders, "/f5");
        QCOMPARE(folders.first(), "/f5");
        // The earlier copy is not taken out. The list ran from /f11 down to /f2, so /f5 now stands
        // first and once more further down. Code that uses the list must not take its entries to
        // be unique.
        QCOMPARE(folders.count("/f5"), 2);
    }

    void clearEntry_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("shown");
        // With no entries there is nothing to clear, so the command is not offered.
        QTest::newRow("empty stays empty") << QStringList() << QStringList();
        QTest::newRow("appended") << QStringList{"A"} << QStringList{"A", "- Clear -"};
        // A list that already ends in the clearing entry comes back as it was, so a second call
        // does no harm.
        QTest::newRow("once only") << QStringList{"A", "- Clear -"} << QStringList{"A", "- Clear -"};
    }
    void clearEntry()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, shown);
        QCOMPARE(WithClearEntry(entries, "- Clear -"), shown);
    }

    void saveFolderRule_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("existsAfter");
        // The @ is replaced by the environment's root, which is known only when the test runs.
        QTest::newRow("existing") << "@/music" << true << true;
        QTest::newRow("absolute, created with its parents") << "@/new/deep/folder" << true << true;
        // The folder music exists where the test moves to, so music/here could be created there.
        // The last column shows that the refusal leaves no such folder behind.
        QTest::newRow("relative refused") << "music/here" << false << false;
        // A plain file is in the way, so the folder cannot be made even though the path is
        // absolute.
        QTest::newRow("below a file refused") << "@/file/sub" << false << false;
    }
    void saveFolderRule()
    {
        QFETCH(QString, folder);
        QFETCH(bool, accepted);
        QFETCH(bool, existsAfter);
        QVERIFY(QDir().mkpath(m_env->Root() + "/music"));
        HermeticEnv::WriteFile(m_env->Root() + "/file", "x");
        folder.replace("@", m_env->Root());
        // A relative path would be taken from where the test runs: run it in a scratch folder.
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(m_env->Root());
        QCOMPARE(PrepareSaveFolder(folder), accepted);
        // Looked at before the working folder is set back, because a relative path has to be
        // resolved against the same place PrepareSaveFolder would have used.
        QCOMPARE(QFileInfo(folder).isDir(), existsAfter);
        QDir::setCurrent(cwd);
    }

    void restartQuestion_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("showAgain");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("resumed");
        // A stored 1 stands for resuming and 2 for removing; showAgain says whether the question
        // may still be put.
        QTest::newRow("asked, OK resumes") << 1 << true << int(mrOk) << true << true;
        QTest::newRow("asked, Cancel removes") << 1 << true << int(mrCancel) << true << false;
        // A stored 2 wins over showAgain. The answer is OK on purpose: had the question been
        // asked, the tasks would have been resumed and the row would fail.
        QTest::newRow("option unticked removes unasked") << 2 << true << int(mrOk) << false << false;
        // With showAgain off the remembered 1 decides. Here Cancel is the answer that would give
        // the wrong result if the engine were consulted.
        QTest::newRow("stored OK without the box") << 1 << false << int(mrCancel) << false << true;
    }
    void restartQuestion()
    {
        QFETCH(int, stored);
        QFETCH(bool, showAgain);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, resumed);
        {
            // The inner block ends the first session before the second is made, so the tasks can
            // reach the second only through the saved list.
            TDownloadSession previous({});
            // One waiting, one finished and one failed task. The first and the last count as
            // interrupted; the finished one is kept whatever the answer.
            const QList<EDownloadState> states{KReady, KFinished, KFailed};
            for (int i = 0; i < states.size(); ++i) {
                auto item = std::make_unique<TDownloadItem>();
                // Nobody listens there: a resumed task fails at once.
                item->SetURL(QStringLiteral("http://127.0.0.1:1/download_task?v=song%1").arg(i));
                // Only tasks of the program's own folders load again.
                item->SetFileName(GetTempFolder() + QStringLiteral("song%1.mtd").arg(i));
                item->Comment().SetValue(QStringLiteral("SavePath"),
                                         m_env->Root() + QStringLiteral("/song%1.mp3").arg(i));
                // A finished song's MP3 is there; one without it loads as failed.
                if (states[i] == KFinished)
                    HermeticEnv::WriteFile(m_env->Root() + QStringLiteral("/song%1.mp3").arg(i), "ID3");
                item->LoadState(states[i]);
                QVERIFY(previous.AppendTask(std::move(item)));
            }
            QVERIFY(previous.SaveTaskList());
        }
        GetSettings()->SetMessageShowAgainResult(KRestartQuestion, stored);
        GetSettings()->SetMessageShowAgainFlag(KRestartQuestion, showAgain);
        // RestoreTaskList is not handed the engine, so the engine and its answer have to be in
        // place before the call.
        TAnsweringEngine engine;
        engine.Answer = answer;
        TDownloadSession session({});
        // Attached before the restore, because the state changes checked below are sent while
        // RestoreTaskList runs.
        QSignalSpy states(&session, &TDownloadSession::TaskStateChanged);
        QVERIFY(RestoreTaskList(session));
        // Comparing the whole list also rules out a second question, for instance one for each
        // interrupted task.
        QCOMPARE(engine.Asked, asked ? QStringList{"[AppRes]MsgBox.ContinueLastTask"} : QStringList());
        if (resumed) {
            QCOMPARE(session.TaskCount(), 3);
            QVERIFY(!states.isEmpty()); // the unfinished tasks started again
        } else {
            // Of the three saved tasks only the middle one is left, so it has moved to index 0.
            QCOMPARE(session.TaskCount(), 1);
            QCOMPARE(session.Task(0)->DownloadState(), KFinished);
        }
    }

    // Tasks the user paused on purpose come back paused across a restart;
    // the question and its Cancel concern only the interrupted ones.
    void pausedTasksComeBackPaused_data()
    {
        QTest::addColumn<QList<int>>("states"); // the tasks as the last run left them
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QList<int>>("after"); // the tasks after the start
        // Cancel is the prepared answer although nothing is asked; if it were used, it still must
        // not cost the paused task.
        QTest::newRow("only paused: nothing asked")
            << QList<int>{KPaused, KFinished} << int(mrCancel) << false << QList<int>{KPaused, KFinished};
        // The waiting and the failed task are removed, so the paused one moves from index 1 to 0.
        QTest::newRow("paused and interrupted, Cancel")
            << QList<int>{KReady, KPaused, KFailed} << int(mrCancel) << true << QList<int>{KPaused};
        // The -1 marks a resumed task, whose exact state depends on how quickly its connection
        // fails.
        QTest::newRow("paused and interrupted, OK")
            << QList<int>{KPaused, KReady} << int(mrOk) << true << QList<int>{KPaused, -1};
    }
    void pausedTasksComeBackPaused()
    {
        QFETCH(QList<int>, states);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(QList<int>, after);
        QStringList pausedFiles;
        {
            TDownloadSession previous({});
            for (int i = 0; i < states.size(); ++i) {
                auto item = std::make_unique<TDownloadItem>();
                item->SetURL(QStringLiteral("http://127.0.0.1:1/download_task?v=paused%1").arg(i));
                const QString media = GetTempFolder() + QStringLiteral("paused%1.mtd").arg(i);
                item->SetFileName(media);
                const QString mp3 = m_env->Root() + QStringLiteral("/paused%1.mp3").arg(i);
                item->Comment().SetValue(SongKey::SavePath, mp3);
                if (states[i] == KFinished)
                    HermeticEnv::WriteFile(mp3, "ID3");
                if (states[i] == KPaused) {
                    // The bytes the paused task keeps.
                    HermeticEnv::WriteFile(media, QByteArray(4096, 'm'));
                    pausedFiles.append(media);
                }
                item->LoadState(EDownloadState(states[i]));
                QVERIFY(previous.AppendTask(std::move(item)));
            }
            QVERIFY(previous.SaveTaskList());
        }
        // With 1 stored and the flag set, restartQuestion does get its question. A row without one
        // is therefore silent because no task was interrupted, not because of the settings.
        GetSettings()->SetMessageShowAgainResult(KRestartQuestion, 1);
        GetSettings()->SetMessageShowAgainFlag(KRestartQuestion, true);
        TAnsweringEngine engine;
        engine.Answer = answer;
        TDownloadSession session({});
        // The result does not mean that a question was shown: restartQuestion gets true in the
        // rows that ask nothing. It is false here for the row without interrupted tasks, and the
        // two agree only because these settings allow the question.
        QCOMPARE(RestoreTaskList(session), asked);
        QCOMPARE(engine.Asked, asked ? QStringList{"[AppRes]MsgBox.ContinueLastTask"} : QStringList());
        QCOMPARE(session.TaskCount(), after.size());
        for (int i = 0; i < after.size(); ++i) {
            if (after[i] >= 0)
                QCOMPARE(int(session.Task(i)->DownloadState()), after[i]);
            else // resumed: no longer paused nor finished, whatever its download does next
                QVERIFY(session.Task(i)->DownloadState() != KPaused);
        }
        // Neither the restore nor Cancel may delete or shorten the file of a paused task; the 4096
        // bytes written above must all be there.
        for (const QString& media : pausedFiles)
            QCOMPARE(QFileInfo(media).size(), 4096);
        // In the OK row a resumed task may still be busy, so the session is stopped while the
        // engine and the environment exist.
        session.Shutdown();
    }

private:
    // A pointer, so that init() can build a new environment for each row and cleanup() can end it
    // at a chosen moment.
    std::unique_ptr<HermeticEnv> m_env;
};

// The .moc include below is needed because the Q_OBJECT class stands in a .cpp file: its generated
// code has to be compiled where the class is visible.
QTEST_GUILESS_MAIN(TestFrontEndOptions)
#include "tst_FrontEndOptions.moc"
