// The "Options" dialog as a real window over a real download session: Cancel
// changes nothing, OK stores every option, a raised limit starts waiting
// tasks at once, the autostart entry follows its box, and "Clear Show Again
// Flag" acts at once.
#include "CaptionFit.h"
#include "DownloadItem.h"
#include "DownloadSession.h"
#include "FrontEndFixture.h"
#include "GuiHost.h"
#include "KTSettings.h"
#include "OptionsDialog.h"
#include "PrepareDownloadModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

namespace {

// Counts every task that is not waiting, finished or failed. A task whose request has stalled
// therefore counts as running, and so would any state not named here.
int Active(const TDownloadSession& session)
{
    int active = 0;
    for (int i = 0; i < session.TaskCount(); ++i) {
        const EDownloadState state = session.Task(i)->DownloadState();
        if (state != KReady && state != KFinished && state != KFailed)
            ++active;
    }
    return active;
}

} // namespace

class TestOptionsDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the test functions, so none of them runs without the
        // fixture.
        QVERIFY2(m_fixture.Start(), qPrintable(m_fixture.ErrorString()));
        // The shipped languages and skins, for the caption check.
        QVERIFY(m_fixture.CopyWindowFiles());
    }
    void cleanupTestCase() { m_fixture.Stop(); }

    void cancelChangesNothing()
    {
        TGuiHost host;
        TDownloadSession session({});
        session.SetMaxTasks(2);
        // Read after SetMaxTasks, so that anything this call writes belongs to the baseline and a
        // difference can come only from the dialog.
        const QByteArray before = HermeticEnv::ReadFile(GetSettings()->SettingFileName());
        TfrmSettings dialog(session, &host.Window);
        // open() returns at once, whereas exec() would block in its own event loop and the clicks
        // below would never be sent.
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Without a point, mouseClick aims at the widget's centre, which in a wide row can lie
        // beyond the caption, where a QCheckBox ignores clicks. The point near the left edge lands
        // on the box.
        for (const char* name : {"cbAutoRun", "cbAutoUpdate", "cbRestart", "cbShowAddTask"})
            QTest::mouseClick(dialog.findChild<QCheckBox*>(name), Qt::LeftButton, {}, QPoint(5, 10));
        dialog.findChild<QSpinBox*>("edtMaxTasks")->setValue(9);
        QTest::mouseClick(dialog.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(session.MaxTasks(), 2);
        QCOMPARE(HermeticEnv::ReadFile(GetSettings()->SettingFileName()), before);
        QVERIFY(!QFile::exists(AutostartFileName("Tunewell")));
    }

    // Four songs whose first request stalls, with one at a time: raising the
    // limit to three starts two of the waiting ones as OK is clicked.
    void raisedLimitStartsWaitingTasks()
    {
        TGuiHost host;
        // Set before any task is queued, so that a started task hangs on its request instead of
        // finishing, and the counts below hold still while they are compared.
        GetSettings()->SetSettingstring("DownloadURL",
                                        m_fixture.Site().Url("/download_task?fault=stall&delay=60000&v="));
        TDownloadSession session({});
        QVERIFY(session.LoadSearchInfo());
        // With the limit at 1 before the first Download call, the first song starts and the other
        // three wait.
        session.SetMaxTasks(1);
        const QList<TSiteSim::TSong> songs = m_fixture.ShortSongs();
        for (int i = 0; i < 4; ++i) {
            TPrepareDownloadModel model;
            model.Load();
            model.SetSaveTo(m_fixture.MusicDir());
            model.SetInfo(TFrontEndFixture::Link(songs[i], i));
            session.Download(TFrontEndFixture::Link(songs[i], i), model.Request());
        }
        QCOMPARE(session.TaskCount(), 4);
        QCOMPARE(Active(session), 1);
        TfrmSettings dialog(session, &host.Window);
        dialog.open();
        QCOMPARE(dialog.findChild<QSpinBox*>("edtMaxTasks")->value(), 1);
        dialog.findChild<QSpinBox*>("edtMaxTasks")->setValue(3);
        QTest::mouseClick(dialog.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        // Compared without any waiting, so the tasks must have been started within the click
        // itself: one was running, and a limit of 3 leaves room for two more. The task at index 3
        // is still waiting, which shows that the list is served from the front.
        QCOMPARE(Active(session), 3);
        QCOMPARE(session.Task(3)->DownloadState(), KReady);
        QCOMPARE(GetSettings()->GetSettingInteger("Settings.MaxTasks"), 3);
        GetSettings()->SetSettingstring("DownloadURL", QString());
    }

    void okStoresOptionsAndAutostart()
    {
        TGuiHost host;
        TDownloadSession session({});
        const QString entry = AutostartFileName("Tunewell");
        // Ticked comes first, so that the second pass has an autostart entry to remove and stored
        // values to overturn. It also leaves no entry behind.
        for (const bool ticked : {true, false}) {
            TfrmSettings dialog(session, &host.Window);
            dialog.open();
            for (const char* name : {"cbAutoRun", "cbAutoUpdate", "cbRestart", "cbShowAddTask"})
                dialog.findChild<QCheckBox*>(name)->setChecked(ticked);
            QTest::mouseClick(dialog.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(QFile::exists(entry), ticked);
            // The path is expected in quotes, which keeps a program path containing spaces
            // together as one argument.
            if (ticked)
                QVERIFY(HermeticEnv::ReadFile(entry).contains(
                    QByteArray("Exec=\"" + QCoreApplication::applicationFilePath().toUtf8() + "\"")));
            QCOMPARE(GetSettings()->GetSettingBool("Settings.AutoRun"), ticked);
            QCOMPARE(GetSettings()->GetSettingBool("Update.AutoCheck"), ticked);
            QCOMPARE(GetSettings()->GetSettingBool("Settings.ShowListWhenAddTask"), ticked);
            // cbRestart is stored as the remembered answer to message 24, not under a key of its
            // own like the other three boxes: 1 when ticked, 2 when not.
            QCOMPARE(GetSettings()->GetMessageShowAgainResult(24), ticked ? 1 : 2);
            // The next opening shows what was stored.
            TfrmSettings next(session, &host.Window);
            // This second dialog is never opened, so its boxes must already be filled once it is
            // constructed.
            QCOMPARE(next.findChild<QCheckBox*>("cbRestart")->isChecked(), ticked);
            QCOMPARE(next.findChild<QCheckBox*>("cbAutoRun")->isChecked(), ticked);
        }
    }

    // No caption is cut, in any shipped language and skin: every label and
    // button gets at least the room its text asks for.
    void captionsFit_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("skin");
        // Two languages times three skins give six rows, named for example "Deutsch, Midnight".
        for (const char* language : {"English", "Deutsch"})
            for (const char* skin : {"Default", "Daylight", "Midnight"})
                QTest::addRow("%s, %s", language, skin) << language << skin;
    }
    void captionsFit()
    {
        QFETCH(QString, language);
        QFETCH(QString, skin);
        TGuiHost host;
        host.Engine->SetLanguage(language);
        host.Engine->SetSkin(skin);
        // Read back so that a row cannot pass while measuring another language or skin than the
        // one it names.
        QCOMPARE(host.Engine->Language(), language);
        QCOMPARE(host.Engine->Skin(), skin);
        TDownloadSession session({});
        TfrmSettings dialog(session, &host.Window);
        dialog.open();
        // Captions are measured only once the window is on screen, when the layout has given the
        // controls their real sizes.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QStringList cut = CutCaptions(&dialog);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("\n")));
        // Still small enough for an 800x600 screen.
        QVERIFY(dialog.frameGeometry().width() <= 800 && dialog.frameGeometry().height() <= 600);
        // The number box takes a typed value beyond its range as its limit, visibly.
        auto* limit = dialog.findChild<QSpinBox*>("edtMaxTasks");
        // Selecting everything first makes the typed digits replace the old value. The 2 is within
        // range, the 0 would make 20, and the box then shows its maximum of 10, which OK passes on
        // to the session.
        limit->selectAll();
        QTest::keyClicks(limit, "20");
        QCOMPARE(limit->text(), QString("10"));
        QTest::mouseClick(dialog.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        QCOMPARE(session.MaxTasks(), 10);
        host.Engine->SetSkin("Default");
        // The style sheet belongs to the application and not to the host, so it would outlive this
        // row and colour the next test.
        qApp->setStyleSheet(QString());
    }

    // The Downloads page: every box stored by OK and shown again; the
    // refinements follow the box they refine; the dialog fits an 800x600 screen.
    void downloadsPage()
    {
        TGuiHost host;
        TDownloadSession session({});
        const QString archive = QStringLiteral("/lists/a.txt");
        {
            // The inner block ends the first dialog before the settings are read, so what the
            // second one shows can come only from storage.
            TfrmSettings dialog(session, &host.Window);
            QVERIFY(dialog.width() <= 800 && dialog.height() <= 600);
            dialog.open();
            // Nothing stored yet: on, except the archive, whose file entry is greyed.
            for (const char* name : {"cbResumeDownloads", "cbNotifications", "cbCoverArt", "cbCoverSquare"})
                QVERIFY2(dialog.findChild<QCheckBox*>(name)->isChecked(), name);
            QVERIFY(!dialog.findChild<QCheckBox*>("cbArchive")->isChecked());
            QLineEdit* file = dialog.findChild<QLineEdit*>("edtArchiveFile");
            QVERIFY(!file->isEnabled());
            QCOMPARE(file->placeholderText(), GetSettings()->UserDataPath() + "archive.txt");
            dialog.findChild<QCheckBox*>("cbArchive")->setChecked(true);
            QVERIFY(file->isEnabled());
            QVERIFY(dialog.findChild<QPushButton*>("btnArchiveFile")->isEnabled());
            file->setText(archive);
            // Unticking the cover box only greys cbCoverSquare and leaves its tick in place, which
            // is why OK still stores that option as true below.
            dialog.findChild<QCheckBox*>("cbCoverArt")->setChecked(false);
            QVERIFY(!dialog.findChild<QCheckBox*>("cbCoverSquare")->isEnabled());
            for (const char* name : {"cbResumeDownloads", "cbNotifications"})
                dialog.findChild<QCheckBox*>(name)->setChecked(false);
            QTest::mouseClick(dialog.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        }
        TKTSettings* settings = GetSettings();
        QCOMPARE(settings->GetSettingBool("Settings.ArchiveEnabled"), true);
        QCOMPARE(settings->GetSettingString("Settings.ArchiveFile"), archive);
        for (const char* key : {"Settings.ResumeDownloads", "Settings.Notifications", "Settings.CoverArt"}) {
            // Existence is checked as well as the value, because these boxes come up ticked when
            // nothing is stored: a missing key could read as false here and still reopen as on.
            QVERIFY2(settings->GetSettingExists(key), key);
            QVERIFY2(!settings->GetSettingBool(key), key);
        }
        QCOMPARE(settings->GetSettingBool("Settings.CoverSquare"), true);
        TfrmSettings next(session, &host.Window);
        QVERIFY(next.findChild<QCheckBox*>("cbArchive")->isChecked());
        QCOMPARE(next.findChild<QLineEdit*>("edtArchiveFile")->text(), archive);
        QVERIFY(!next.findChild<QCheckBox*>("cbCoverArt")->isChecked());
        QVERIFY(!next.findChild<QCheckBox*>("cbCoverSquare")->isEnabled());
        QVERIFY(!next.findChild<QCheckBox*>("cbNotifications")->isChecked());
        // Emptied so that later tests do not start from this test's choices.
        for (const char* key : {"Settings.ArchiveEnabled", "Settings.ArchiveFile", "Settings.ResumeDownloads",
                                "Settings.Notifications", "Settings.CoverArt", "Settings.CoverSquare"})
            settings->SetSettingstring(key, QString());
    }

    // The song options: loudness, the file name pattern with its preview
    // following each key typed (OK greyed while the pattern leads out of the
    // save folder), whole titles; stored by OK and shown again.
    void songOptions()
    {
        TGuiHost host;
        TDownloadSession session({});
        {
            TfrmSettings dialog(session, &host.Window);
            dialog.open();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            auto* loudness = dialog.findChild<QComboBox*>("cbxLoudness");
            auto* pattern = dialog.findChild<QLineEdit*>("edtFileNamePattern");
            auto* preview = dialog.findChild<QLabel*>("lblFileNamePreview");
            auto* ok = dialog.findChild<QPushButton*>("btnOk");
            auto* whole = dialog.findChild<QCheckBox*>("cbWholeTitles");
            // With nothing stored, the controls show the defaults, and the preview fills the
            // pattern with sample words: {artist}-{title} becomes Artist-Title.mp3.
            QCOMPARE(loudness->currentText(), QStringLiteral("Tag only"));
            QCOMPARE(pattern->text(), QStringLiteral("{artist}-{title}"));
            QCOMPARE(preview->text(), QStringLiteral("For example: Artist-Title.mp3"));
            QVERIFY(!whole->isChecked());

            pattern->selectAll();
            QTest::keyClick(pattern, Qt::Key_Delete);
            // An empty pattern names no file, so OK is greyed.
            QVERIFY(!ok->isEnabled());
            const QStringList steps = {QStringLiteral("{album}"), QStringLiteral("/"),
                                       QStringLiteral("{title}")};
            const QStringList previews = {
                QStringLiteral("For example: Album.mp3"),
                QStringLiteral("The file name pattern ends with a folder and names no file."),
                QStringLiteral("For example: Album/Title.mp3")};
            // The pattern grows from {album} to {album}/ and then {album}/{title}. Only the middle
            // stage, i == 1, ends in a folder, so only there is OK greyed and the preview replaced
            // by a message.
            for (int i = 0; i < steps.size(); ++i) {
                QTest::keyClicks(pattern, steps.at(i));
                QCOMPARE(preview->text(), previews.at(i));
                QCOMPARE(ok->isEnabled(), i != 1);
            }
            QTest::keyClicks(pattern, QStringLiteral("/.."));
            QVERIFY(preview->text().contains(QStringLiteral("..")));
            QVERIFY(!ok->isEnabled());
            // Three backspaces take off the "/.." again and leave {album}/{title}, the pattern
            // that OK stores below.
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(pattern, Qt::Key_Backspace);
            QVERIFY(ok->isEnabled());
            loudness->setCurrentIndex(loudness->findText(QStringLiteral("Level the audio")));
            whole->setChecked(true);
            QTest::mouseClick(ok, Qt::LeftButton);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        TKTSettings* settings = GetSettings();
        // The setting holds the fixed word "level" and not the caption chosen in the list, so the
        // two must be mapped both ways.
        QCOMPARE(settings->GetSettingString("Settings.Loudness"), QStringLiteral("level"));
        QCOMPARE(settings->GetSettingString("Settings.FileNamePattern"), QStringLiteral("{album}/{title}"));
        QCOMPARE(settings->GetSettingBool("Settings.WholeTitles"), true);
        TfrmSettings next(session, &host.Window);
        QCOMPARE(next.findChild<QComboBox*>("cbxLoudness")->currentText(), QStringLiteral("Level the audio"));
        QCOMPARE(next.findChild<QLineEdit*>("edtFileNamePattern")->text(), QStringLiteral("{album}/{title}"));
        QVERIFY(next.findChild<QCheckBox*>("cbWholeTitles")->isChecked());
        for (const char* key : {"Settings.Loudness", "Settings.FileNamePattern", "Settings.WholeTitles"})
            settings->SetSettingstring(key, QString());
    }

    void clearShowAgainFlagActsAtOnce()
    {
        TGuiHost host;
        TDownloadSession session({});
        // Two different messages are silenced, so that clearing just one of them would not pass.
        GetSettings()->SetMessageShowAgainFlag(24, false);
        GetSettings()->SetMessageShowAgainFlag(19, false);
        TfrmSettings dialog(session, &host.Window);
        dialog.open();
        QTest::mouseClick(dialog.findChild<QPushButton*>("btnClearShowAgainFlag"), Qt::LeftButton);
        // Leaving by Cancel is the point: if the clearing waited for OK, both flags would still be
        // false below.
        QTest::mouseClick(dialog.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
        QVERIFY(GetSettings()->GetMessageShowAgainFlag(24));
        QVERIFY(GetSettings()->GetMessageShowAgainFlag(19));
    }

    // The Site page over the demo profile: the configured site named by its
    // address and chosen, videos; cookies offered from the browsers whose
    // profile folders exist; the extractor's line in its own group; OK stores
    // the choices, which the next dialog shows.
    void sitePage()
    {
        TGuiHost host;
        TDownloadSession session({});
        QVERIFY(QDir(m_fixture.Env().Home()).mkpath(QStringLiteral(".mozilla/firefox")));
        {
            TfrmSettings dialog(session, &host.Window);
            dialog.open();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            auto* tabs = dialog.findChild<QTabWidget*>("pcSetting");
            QCOMPARE(tabs->tabText(2), QStringLiteral("Site"));
            tabs->setCurrentIndex(2);
            auto* site = dialog.findChild<QComboBox*>("cbxSite");
            auto* kind = dialog.findChild<QComboBox*>("cbxSearchKind");
            auto* cookies = dialog.findChild<QComboBox*>("cbxCookies");
            QCOMPARE(site->currentIndex(), 1);
            QVERIFY2(
                site->itemText(1).endsWith(QLatin1Char('(') + m_fixture.Site().Host() + QLatin1Char(')')),
                qPrintable(site->itemText(1)));
            QCOMPARE(kind->currentText(), QStringLiteral("Videos"));
            QStringList offered;
            for (int i = 0; i < cookies->count(); ++i)
                offered << cookies->itemText(i);
            QCOMPARE(offered, (QStringList{"none", "firefox"}));
            auto* group = dialog.findChild<QWidget*>("grpExtractor");
            QVERIFY(group && group->isVisible());
            QVERIFY(group->findChild<QLabel*>("lblExtractor"));
            site->setCurrentIndex(0);
            kind->setCurrentIndex(0);
            cookies->setCurrentIndex(1);
            QTest::mouseClick(dialog.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        }
        TKTSettings* settings = GetSettings();
        QCOMPARE(settings->GetSettingString("SearchProvider"), QStringLiteral("extractor"));
        QCOMPARE(settings->GetSettingString("Site.SearchKind"), QStringLiteral("songs"));
        QCOMPARE(settings->GetSettingString("Extractor.CookiesFromBrowser"), QStringLiteral("firefox"));
        {
            TfrmSettings next(session, &host.Window);
            QCOMPARE(next.findChild<QComboBox*>("cbxSite")->currentIndex(), 0);
            QCOMPARE(next.findChild<QComboBox*>("cbxSearchKind")->currentIndex(), 0);
            QCOMPARE(next.findChild<QComboBox*>("cbxCookies")->currentText(), QStringLiteral("firefox"));
            // Back to the demo profile's own choices: nothing of the user's is left.
            next.findChild<QComboBox*>("cbxSite")->setCurrentIndex(1);
            next.findChild<QComboBox*>("cbxSearchKind")->setCurrentIndex(1);
            next.findChild<QComboBox*>("cbxCookies")->setCurrentIndex(0);
            QTest::mouseClick(next.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        }
        const QByteArray file = HermeticEnv::ReadFile(settings->SettingFileName());
        for (const char* key : {"SearchProvider=", "Site.SearchKind=", "Extractor.CookiesFromBrowser="})
            QVERIFY2(!file.contains(key), file.constData());
    }

private:
    // One fixture serves the whole run, started in initTestCase and stopped in cleanupTestCase, so
    // files and settings it holds carry over from test to test.
    TFrontEndFixture m_fixture;
};

// Supplies main() with an application object and runs the private slots in the order they are
// declared. The moc file is included after it because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(TestOptionsDialog)
#include "tst_OptionsDialog.moc"
