// Getting the extractor's current release and the deno runtime, checked:
// real libcurl against tunewell-sitesim's release folder on loopback, real
// gpgv against a key generated for the test, a real Python zipapp standing in
// for the extractor (it records every argument list it is given).
#include "ExtractorInstaller.h"
#include "ExtractorProcess.h"
#include "ExtractorSetup.h"
#include "FetchSettingKeys.h"
#include "HermeticEnv.h"
#include "KTSettings.h"
#include "ReleaseCheck.h"
#include "ReleaseFixture.h"
#include "SiteSim.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using TFlaw = TReleaseFixture::TFlaw;
Q_DECLARE_METATYPE(TReleaseFixture::TFlaw)

namespace {

constexpr int kWait = 120000;

struct TInstall
{
    bool Done = false;
    TInstallOutcome Outcome;
    QStringList Steps;
};

TInstall RunInstall(TExtractorInstaller::TWhat what)
{
    TInstall run;
    TExtractorInstaller installer;
    installer.OnProgress = [&run](TExtractorInstaller::TStep step, const QString& name, qint64, qint64) {
        const QString text = QString::number(int(step)) + name;
        if (run.Steps.isEmpty() || run.Steps.last() != text)
            run.Steps << text;
    };
    installer.OnFinished = [&run](const TInstallOutcome& outcome) {
        run.Done = true;
        run.Outcome = outcome;
    };
    installer.Start(what);
    (void)QTest::qWaitFor([&run] { return run.Done; }, kWait);
    return run;
}

// The names in the managed folder: nothing half-made stays behind.
QStringList ManagedFiles()
{
    return QDir(ExtractorSetup::ManagedFolder())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

TExtractorResult RunExtractor(const QStringList& arguments)
{
    TExtractorProcess run;
    bool done = false;
    TExtractorResult result;
    run.OnFinished = [&](const TExtractorResult& r) {
        done = true;
        result = r;
    };
    run.Start(arguments);
    (void)QTest::qWaitFor([&done] { return done; }, kWait);
    return result;
}

} // namespace

class TestExtractorInstaller : public QObject
{
    Q_OBJECT

    std::unique_ptr<HermeticEnv> m_env;
    TSiteSim m_site;
    TReleaseFixture m_release;
    QString m_dir; // what the site serves
    QByteArray m_savedPath;

    void Publish(const QString& version, TFlaw flaw = TFlaw::None)
    {
        QVERIFY2(m_release.PublishExtractor(m_dir, version, flaw), qPrintable(m_release.Error()));
    }
    QStringList Recorded() const
    {
        return QString::fromUtf8(HermeticEnv::ReadFile(m_release.RecordFile()))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<HermeticEnv>();
        QVERIFY2(m_release.Prepare(m_env->Root() + QStringLiteral("/rel")), qPrintable(m_release.Error()));
        m_dir = m_env->Root() + QStringLiteral("/served");
        QDir().mkpath(m_dir);
        QVERIFY2(m_site.Start({QStringLiteral("--release-dir"), m_dir}), qPrintable(m_site.ErrorString()));
        TKTSettings* settings = GetSettings();
        settings->SetSettingstring(FetchKey::ExtractorReleaseURL,
                                   m_site.Url(QStringLiteral("/release/latest/download")));
        settings->SetSettingstring(FetchKey::ExtractorRuntimeURL,
                                   m_site.Url(QStringLiteral("/release/latest/download")));
        settings->SetSettingstring(FetchKey::ExtractorReleaseKey, m_release.KeyFile());
        m_savedPath = qgetenv("PATH");
    }

    void cleanupTestCase() { qputenv("PATH", m_savedPath); }

    // Nothing in place yet: the release is fetched, checked, tried and
    // installed; from then on it is the extractor every run starts.
    void installsAndTheNextRunUsesIt()
    {
        Publish(QStringLiteral("2099.01.01"));
        const TInstall run = RunInstall(TExtractorInstaller::TWhat::Extractor);
        QVERIFY(run.Done);
        QVERIFY2(run.Outcome.Ok, qPrintable(run.Outcome.Reason));
        QVERIFY(!run.Outcome.AlreadyCurrent);
        QCOMPARE(run.Outcome.Version, QStringLiteral("2099.01.01"));
        QCOMPARE(run.Outcome.Path, ExtractorSetup::ManagedExtractor());
        QCOMPARE(ReleaseCheck::FileSha256(run.Outcome.Path),
                 ReleaseCheck::FileSha256(m_dir + QStringLiteral("/yt-dlp")));
        QCOMPARE(ManagedFiles(), QStringList{QStringLiteral("yt-dlp")});
        // Every step in its order, the program last.
        QCOMPARE(run.Steps.first(), QStringLiteral("0SHA2-256SUMS"));
        QVERIFY(run.Steps.contains(QStringLiteral("1")));
        QVERIFY(run.Steps.indexOf(QStringLiteral("0yt-dlp")) > run.Steps.indexOf(QStringLiteral("1")));

        QCOMPARE(TExtractorProcess::ConfiguredProgram(), ExtractorSetup::ManagedExtractor());
        QFile::remove(m_release.RecordFile());
        const TExtractorResult result =
            RunExtractor(TExtractorProcess::ListArguments(QStringLiteral("http://127.0.0.1:9/feed")));
        QVERIFY2(result.Ok, qPrintable(result.Reason));
        QVERIFY2(result.Output.contains("stand-in 2099.01.01"), result.Output.constData());
        QCOMPARE(Recorded().size(), 1);
        QVERIFY2(Recorded().first().startsWith(QLatin1String("2099.01.01: -J --flat-playlist")),
                 qPrintable(Recorded().first()));

        // The same release again: nothing is downloaded but the signed list.
        const TInstall again = RunInstall(TExtractorInstaller::TWhat::Extractor);
        QVERIFY2(again.Outcome.Ok && again.Outcome.AlreadyCurrent, qPrintable(again.Outcome.Reason));
        QVERIFY(!again.Steps.contains(QStringLiteral("0yt-dlp")));
    }

    // Each of these is refused with its reason; the copy in place stays, byte
    // for byte, and nothing half-made is left.
    void refusedReleasesKeepTheOldOne_data()
    {
        QTest::addColumn<TFlaw>("flaw");
        QTest::addColumn<QString>("fault");   // how the site sends "yt-dlp"
        QTest::addColumn<QString>("address"); // empty: the site's release folder
        QTest::addColumn<QString>("reason");
        QTest::newRow("tampered file") << TFlaw::TamperedFile << ""
                                       << ""
                                       << "does not match its checksum";
        QTest::newRow("tampered sums") << TFlaw::TamperedSums << ""
                                       << ""
                                       << "signature of SHA2-256SUMS does not match";
        QTest::newRow("other key") << TFlaw::OtherKey << ""
                                   << ""
                                   << "signature of SHA2-256SUMS does not match";
        QTest::newRow("cut off") << TFlaw::None << "short"
                                 << ""
                                 << "cannot be downloaded";
        QTest::newRow("reset") << TFlaw::None << "reset"
                               << ""
                               << "cannot be downloaded";
        QTest::newRow("dead server") << TFlaw::None << ""
                                     << "dead"
                                     << "cannot be downloaded";
        QTest::newRow("missing file") << TFlaw::None << ""
                                      << "/release/latest/download/none"
                                      << "HTTP 404";
        QTest::newRow("plain http elsewhere") << TFlaw::None << ""
                                              << "http://example.com/release"
                                              << "not an https address";
        QTest::newRow("does not start") << TFlaw::DoesNotStart << ""
                                        << ""
                                        << "does not start";
    }
    void refusedReleasesKeepTheOldOne()
    {
        QFETCH(TFlaw, flaw);
        QFETCH(QString, fault);
        QFETCH(QString, address);
        QFETCH(QString, reason);
        const QString installed = ExtractorSetup::ManagedExtractor();
        QVERIFY2(QFileInfo(installed).isFile(), "installsAndTheNextRunUsesIt runs first");
        const QString before = ReleaseCheck::FileSha256(installed);
        const QStringList filesBefore = ManagedFiles();

        Publish(QStringLiteral("2099.02.02"), flaw);
        if (!fault.isEmpty())
            HermeticEnv::WriteFile(m_dir + QStringLiteral("/yt-dlp.fault"), fault.toUtf8());
        QString base = m_site.Url(QStringLiteral("/release/latest/download"));
        if (address == QLatin1String("dead")) {
            QTcpServer closed; // a port that was free a moment ago
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            base = QStringLiteral("http://127.0.0.1:%1/release/latest/download").arg(closed.serverPort());
        } else if (address.startsWith(QLatin1Char('/'))) {
            base = m_site.Url(address);
        } else if (!address.isEmpty()) {
            base = address;
        }
        GetSettings()->SetSettingstring(FetchKey::ExtractorReleaseURL, base);
        const TInstall run = RunInstall(TExtractorInstaller::TWhat::Extractor);
        GetSettings()->SetSettingstring(FetchKey::ExtractorReleaseURL,
                                        m_site.Url(QStringLiteral("/release/latest/download")));
        QFile::remove(m_dir + QStringLiteral("/yt-dlp.fault"));

        QVERIFY(run.Done);
        QVERIFY(!run.Outcome.Ok);
        QVERIFY2(run.Outcome.Reason.contains(reason), qPrintable(run.Outcome.Reason));
        QCOMPARE(ReleaseCheck::FileSha256(installed), before);
        QCOMPARE(ManagedFiles(), filesBefore);
        const TExtractorResult still = RunExtractor({QStringLiteral("--version")});
        QCOMPARE(QString::fromUtf8(still.Output).trimmed(), QStringLiteral("2099.01.01"));
    }

    // A newer good release replaces the old one, which stays beside it.
    void updateKeepsThePreviousCopy()
    {
        const QString installed = ExtractorSetup::ManagedExtractor();
        const QString old = ReleaseCheck::FileSha256(installed);
        Publish(QStringLiteral("2099.03.03"));
        const TInstall run = RunInstall(TExtractorInstaller::TWhat::Extractor);
        QVERIFY2(run.Outcome.Ok, qPrintable(run.Outcome.Reason));
        QCOMPARE(run.Outcome.Version, QStringLiteral("2099.03.03"));
        QCOMPARE(ReleaseCheck::FileSha256(installed + QStringLiteral(".previous")), old);
        QCOMPARE(ManagedFiles(), (QStringList{QStringLiteral("yt-dlp"), QStringLiteral("yt-dlp.previous")}));
    }

    // Let go in the middle of the download (the program ending): the worker
    // stops, the half file goes with its folder, the copy in place stays.
    void droppedMidDownloadLeavesNothing()
    {
        const QString installed = ExtractorSetup::ManagedExtractor();
        const QString before = ReleaseCheck::FileSha256(installed);
        const QStringList filesBefore = ManagedFiles();
        Publish(QStringLiteral("2099.09.09"));
        HermeticEnv::WriteFile(m_dir + QStringLiteral("/yt-dlp.fault"), "stall");
        bool finished = false;
        bool downloading = false;
        {
            TExtractorInstaller installer;
            installer.OnProgress = [&](TExtractorInstaller::TStep step, const QString& name, qint64, qint64) {
                downloading =
                    downloading || (step == TExtractorInstaller::TStep::Download && name == "yt-dlp");
            };
            installer.OnFinished = [&](const TInstallOutcome&) { finished = true; };
            installer.Start(TExtractorInstaller::TWhat::Extractor);
            QTRY_VERIFY_WITH_TIMEOUT(downloading, kWait);
            QVERIFY(installer.Busy());
        }
        QFile::remove(m_dir + QStringLiteral("/yt-dlp.fault"));
        QVERIFY(!finished);
        QCOMPARE(ManagedFiles(), filesBefore);
        QCOMPARE(ReleaseCheck::FileSha256(installed), before);
    }

    // A key file that is no key refuses every release.
    void unusableKeyRefuses()
    {
        const QString bad = m_env->Root() + QStringLiteral("/bad.asc");
        HermeticEnv::WriteFile(
            bad, "-----BEGIN PGP PUBLIC KEY BLOCK-----\n\n!!!!\n-----END PGP PUBLIC KEY BLOCK-----\n");
        GetSettings()->SetSettingstring(FetchKey::ExtractorReleaseKey, bad);
        Publish(QStringLiteral("2099.04.04"));
        const TInstall run = RunInstall(TExtractorInstaller::TWhat::Extractor);
        GetSettings()->SetSettingstring(FetchKey::ExtractorReleaseKey, m_release.KeyFile());
        QVERIFY(!run.Outcome.Ok);
        QVERIFY2(run.Outcome.Reason.contains(QLatin1String("cannot be used")),
                 qPrintable(run.Outcome.Reason));
    }

    // The runtime: found on PATH or in the managed folder, judged by its
    // version, and named to the extractor explicitly.
    void runtimeIsFoundAndPassed()
    {
        const QString bin = m_env->Root() + QStringLiteral("/bin");
        const auto fake = [&bin](const QString& name, const QByteArray& answer) {
            HermeticEnv::WriteFile(bin + QLatin1Char('/') + name, "#!/bin/sh\necho '" + answer + "'\n");
            QFile::setPermissions(bin + QLatin1Char('/') + name,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        fake(QStringLiteral("node"), "v18.19.0"); // Debian 12's: too old
        qputenv("PATH", QFile::encodeName(bin) + ':' + m_savedPath);

        TExtractorCheck check;
        QSignalSpy done(&check, &TExtractorCheck::Finished);
        check.Start();
        QVERIFY(done.wait(kWait));
        QCOMPARE(check.Facts().Version, QStringLiteral("2099.03.03"));
        QVERIFY(!check.Facts().RuntimeFound);
        QCOMPARE(check.Facts().State, ExtractorChoice::TState::NoRuntime);
        QVERIFY(ExtractorSetup::Launch().Arguments.isEmpty());

        fake(QStringLiteral("deno"), "deno 2.4.1 (stable, release, x86_64-unknown-linux-gnu)");
        check.Start();
        QVERIFY(done.wait(kWait));
        QVERIFY(check.Facts().RuntimeFound);
        QCOMPARE(check.Facts().RuntimePath, bin + QStringLiteral("/deno"));
        QCOMPARE(check.Facts().State, ExtractorChoice::TState::Current);

        QFile::remove(m_release.RecordFile());
        const TExtractorResult result =
            RunExtractor(TExtractorProcess::VideoArguments(QStringLiteral("http://127.0.0.1:9/v/x")));
        QVERIFY2(result.Ok, qPrintable(result.Reason));
        QVERIFY2(Recorded().value(0).startsWith(
                     QStringLiteral("2099.03.03: --no-js-runtimes --js-runtimes deno:") + bin +
                     QStringLiteral("/deno -J")),
                 qPrintable(Recorded().value(0)));
        QFile::remove(bin + QStringLiteral("/deno"));
        QFile::remove(bin + QStringLiteral("/node"));
        qputenv("PATH", m_savedPath);
    }

    // deno's release: checksum only; a tampered zip is refused, a good one is
    // unpacked, tried and found as the runtime.
    void runtimeInstall()
    {
        const QString asset = TExtractorInstaller::RuntimeAsset();
        if (asset.isEmpty())
            QSKIP("deno publishes no build for this machine");
        QVERIFY2(m_release.PublishRuntime(m_dir, asset, QStringLiteral("2.5.0"), TFlaw::TamperedFile),
                 qPrintable(m_release.Error()));
        const TInstall bad = RunInstall(TExtractorInstaller::TWhat::Runtime);
        QVERIFY(!bad.Outcome.Ok);
        QVERIFY2(bad.Outcome.Reason.contains(QLatin1String("does not match its .sha256sum")),
                 qPrintable(bad.Outcome.Reason));
        QVERIFY(!QFileInfo::exists(ExtractorSetup::ManagedRuntime()));

        QVERIFY2(m_release.PublishRuntime(m_dir, asset, QStringLiteral("2.5.0")),
                 qPrintable(m_release.Error()));
        const TInstall run = RunInstall(TExtractorInstaller::TWhat::Runtime);
        QVERIFY2(run.Outcome.Ok, qPrintable(run.Outcome.Reason));
        QCOMPARE(run.Outcome.Version, QStringLiteral("2.5.0"));
        QVERIFY(QFileInfo(ExtractorSetup::ManagedRuntime()).isExecutable());

        TExtractorCheck check;
        QSignalSpy done(&check, &TExtractorCheck::Finished);
        check.Start();
        QVERIFY(done.wait(kWait));
        QVERIFY(check.Facts().RuntimeFound);
        QCOMPARE(check.Facts().RuntimePath, ExtractorSetup::ManagedRuntime());
        QCOMPARE(
            ExtractorSetup::Launch().Arguments,
            (QStringList{"--no-js-runtimes", "--js-runtimes", "deno:" + ExtractorSetup::ManagedRuntime()}));

        // Too old a deno is not taken.
        QVERIFY2(m_release.PublishRuntime(m_dir, asset, QStringLiteral("2.2.0")),
                 qPrintable(m_release.Error()));
        const TInstall old = RunInstall(TExtractorInstaller::TWhat::Runtime);
        QVERIFY(!old.Outcome.Ok);
        QVERIFY2(old.Outcome.Reason.contains(QLatin1String("not 2.3 or newer")),
                 qPrintable(old.Outcome.Reason));
        QProcess kept;
        kept.start(ExtractorSetup::ManagedRuntime(), {QStringLiteral("--version")});
        QVERIFY(kept.waitForFinished(kWait));
        QVERIFY2(kept.readAllStandardOutput().startsWith("deno 2.5.0"), "the installed deno was replaced");
    }
};

QTEST_GUILESS_MAIN(TestExtractorInstaller)
#include "tst_ExtractorInstaller.moc"
