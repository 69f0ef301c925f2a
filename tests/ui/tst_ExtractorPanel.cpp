// The extractor's panel in Options → Site as a real window: Debian's yt-dlp
// judged against a minimum it does not reach, "Get the current extractor"
// against tunewell-sitesim's release folder with its progress bar, the new
// version shown, then deno fetched when no runtime is found; and the start's
// notice said once. TW_SHOT_DIR, when set, receives pictures of the screen.
#include "AppSettingKeys.h"
#include "DownloadSession.h"
#include "ExtractorPanel.h"
#include "ExtractorSetup.h"
#include "ExtractorStatusModel.h"
#include "FetchSettingKeys.h"
#include "GuiHost.h"
#include "HermeticEnv.h"
#include "KTSettings.h"
#include "OptionsDialog.h"
#include "ReleaseFixture.h"
#include "SiteSim.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QtTest>

namespace {

constexpr int kWait = 120000;

// settle: time for the window manager's frame; none while work is under way.
void Shot(const QString& name, int settleMs = 300)
{
    const QString dir = qEnvironmentVariable("TW_SHOT_DIR");
    if (dir.isEmpty())
        return;
    if (settleMs > 0)
        QTest::qWait(settleMs);
    else
        QCoreApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QLatin1Char('/') + name);
}

} // namespace

class TestExtractorPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<HermeticEnv> m_env;
    TSiteSim m_site;
    TReleaseFixture m_release;
    QString m_dir;

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<HermeticEnv>();
        QVERIFY2(m_release.Prepare(m_env->Root() + QStringLiteral("/rel")), qPrintable(m_release.Error()));
        m_dir = m_env->Root() + QStringLiteral("/served");
        QVERIFY2(m_release.PublishExtractor(m_dir, QStringLiteral("2099.01.01")),
                 qPrintable(m_release.Error()));
        const QString asset = TExtractorInstaller::RuntimeAsset();
        QVERIFY(!asset.isEmpty());
        QVERIFY2(m_release.PublishRuntime(m_dir + QStringLiteral("/deno"), asset, QStringLiteral("2.5.0")),
                 qPrintable(m_release.Error()));
        for (const QString& name : QStringList{asset, asset + QStringLiteral(".sha256sum")})
            QVERIFY(QFile::rename(m_dir + QStringLiteral("/deno/") + name, m_dir + QLatin1Char('/') + name));
        QVERIFY2(m_site.Start({QStringLiteral("--release-dir"), m_dir}), qPrintable(m_site.ErrorString()));
        TKTSettings* settings = GetSettings();
        const QString release = m_site.Url(QStringLiteral("/release/latest/download"));
        settings->SetSettingstring(FetchKey::ExtractorReleaseURL, release);
        settings->SetSettingstring(FetchKey::ExtractorRuntimeURL, release);
        settings->SetSettingstring(FetchKey::ExtractorReleaseKey, m_release.KeyFile());
        // Debian's yt-dlp (2023.03.04) is far older than this.
        settings->SetSettingstring(FetchKey::ExtractorMinVersion, QStringLiteral("2030.01.01"));
    }

    // Told once, at the first start that finds it too old.
    void startNoticeOnce()
    {
        TExtractorStatusModel model;
        QSignalSpy changed(&model, &TExtractorStatusModel::Changed);
        model.Refresh();
        QVERIFY(changed.wait(kWait));
        QCOMPARE(model.Facts().State, ExtractorChoice::TState::TooOld);
        QVERIFY(model.NeedsAttention());
        QVERIFY(model.TakeStartNotice());
        QVERIFY(!model.TakeStartNotice());
        // Not the person's own choice of program: the weekly check leaves it alone.
        QVERIFY(!model.StartWeeklyCheckIfDue());
    }

    void getTheCurrentExtractorFromOptions()
    {
        TGuiHost host;
        TDownloadSession session({});
        TfrmSettings dialog(session, &host.Window);
        dialog.ShowSiteTab();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.findChild<QTabWidget*>("pcSetting")->currentWidget()->objectName(),
                 QStringLiteral("tsSite"));
        TfrmExtractorPanel* panel = dialog.ExtractorPanel();
        QVERIFY(panel);
        auto* state = panel->findChild<QLabel*>("lblState");
        auto* version = panel->findChild<QLabel*>("lblVersion");
        auto* path = panel->findChild<QLabel*>("lblPath");
        auto* update = panel->findChild<QPushButton*>("btnUpdate");
        auto* runtime = panel->findChild<QPushButton*>("btnGetRuntime");
        auto* progress = panel->findChild<QProgressBar*>("pbProgress");
        auto* message = panel->findChild<QLabel*>("lblMessage");
        QTRY_COMPARE_WITH_TIMEOUT(state->text(), QStringLiteral("older than the site needs"), kWait);
        QCOMPARE(version->text(), QStringLiteral("2023.03.04"));
        QCOMPARE(path->text(), QStringLiteral("/usr/bin/yt-dlp"));
        QCOMPARE(update->text(), QStringLiteral("Get the current extractor"));
        QVERIFY(update->isEnabled());
        QVERIFY(!progress->isVisible());
        Shot(QStringLiteral("1-options-too-old.png"));

        QTest::mouseClick(update, Qt::LeftButton);
        QVERIFY(progress->isVisible());
        QVERIFY(!update->isEnabled());
        Shot(QStringLiteral("2-options-downloading.png"), 0);
        QTRY_COMPARE_WITH_TIMEOUT(version->text(), QStringLiteral("2099.01.01"), kWait);
        QCOMPARE(path->text(), ExtractorSetup::ManagedExtractor());
        QVERIFY2(message->text().startsWith(QLatin1String("yt-dlp 2099.01.01 is installed")),
                 qPrintable(message->text()));
        QCOMPARE(progress->value(), 100);
        // The release needs a runtime, and only Debian's too old node is there.
        QCOMPARE(state->text(), QStringLiteral("no JavaScript runtime"));
        QCOMPARE(update->text(), QStringLiteral("Check for updates"));
        QVERIFY(runtime->isVisible());
        Shot(QStringLiteral("3-options-installed.png"));

        QTest::mouseClick(runtime, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(state->text(), QStringLiteral("current"), kWait);
        QVERIFY2(panel->findChild<QLabel*>("lblRuntime")->text().startsWith(QLatin1String("deno 2.5.0 (")),
                 qPrintable(panel->findChild<QLabel*>("lblRuntime")->text()));
        QVERIFY(!runtime->isVisible());
        Shot(QStringLiteral("4-options-current.png"));

        // The same release again is already there.
        QTest::mouseClick(update, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            message->text().startsWith(QLatin1String("The current release is already installed")), kWait);

        // The weekly box is stored with OK only.
        auto* weekly = panel->findChild<QCheckBox*>("cbWeeklyCheck");
        QVERIFY(weekly->isChecked());
        weekly->setChecked(false);
        QVERIFY(TExtractorStatusModel::WeeklyCheckOn());
        QTest::mouseClick(dialog.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        QVERIFY(!TExtractorStatusModel::WeeklyCheckOn());
    }

    // With the program's own copy in use, a week after the last check the
    // release is checked again (here: found in place); off, never.
    void weeklyCheckKeepsTheOwnCopy()
    {
        GetSettings()->SetSettingstring(AppKey::ExtractorLastCheck,
                                        QDateTime::currentDateTimeUtc().addDays(-8).toString(Qt::ISODate));
        TExtractorStatusModel model;
        QSignalSpy changed(&model, &TExtractorStatusModel::Changed);
        QSignalSpy finished(&model, &TExtractorStatusModel::Finished);
        model.Refresh();
        QVERIFY(changed.wait(kWait));
        QCOMPARE(model.Facts().Source, ExtractorChoice::TSource::Managed);
        QVERIFY2(!TExtractorStatusModel::WeeklyCheckOn(), "left off by the dialog before");
        QVERIFY(!model.StartWeeklyCheckIfDue());

        TExtractorStatusModel::SetWeeklyCheck(true);
        QVERIFY(model.StartWeeklyCheckIfDue());
        QVERIFY(finished.wait(kWait));
        QVERIFY(finished.first().at(0).toBool());
        QVERIFY2(finished.first().at(1).toString().startsWith(
                     QLatin1String("The current release is already installed")),
                 qPrintable(finished.first().at(1).toString()));
        // Checked now: not again for a week.
        QVERIFY(!model.StartWeeklyCheckIfDue());
    }

    // The weekly check: due after seven days, never when off, a clock put back counts as due.
    void weeklyCheckDue()
    {
        const QDateTime now = QDateTime(QDate(2027, 1, 10), QTime(12, 0), Qt::UTC);
        QVERIFY(TExtractorStatusModel::CheckDue(true, QDateTime(), now));
        QVERIFY(TExtractorStatusModel::CheckDue(true, now.addDays(-7), now));
        QVERIFY(!TExtractorStatusModel::CheckDue(true, now.addDays(-6), now));
        QVERIFY(TExtractorStatusModel::CheckDue(true, now.addDays(3), now));
        QVERIFY(!TExtractorStatusModel::CheckDue(false, QDateTime(), now));
    }
};

QTEST_MAIN(TestExtractorPanel)
#include "tst_ExtractorPanel.moc"
