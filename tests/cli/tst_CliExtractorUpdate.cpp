// tunewell-cli extractor status|update: the real tool against a release
// folder on tunewell-sitesim, signed by a key the test makes; the shipped
// release key refuses that signature, the configured one takes it, and the
// next search through the extractor runs the new copy.
#include "CliProgram.h"
#include "HermeticEnv.h"
#include "ReleaseFixture.h"
#include "SiteSim.h"

#include <QCryptographicHash>
#include <QTcpServer>
#include <QtTest>

class TestCliExtractorUpdate : public QObject
{
    Q_OBJECT

    HermeticEnv m_env;
    TSiteSim m_site;
    TCliProgram m_cli;
    TReleaseFixture m_release;

    void Config(const QString& key, const QString& value)
    {
        const TCliResult r = m_cli.Run({QStringLiteral("config"), QStringLiteral("set"), key, value});
        QCOMPARE(r.ExitCode, 0);
    }
    QMap<QString, QString> Status()
    {
        const TCliResult r = m_cli.Run({QStringLiteral("extractor"), QStringLiteral("status")});
        [&] { QCOMPARE(r.ExitCode, 0); }();
        QMap<QString, QString> fields;
        for (const QString& line : r.OutLines())
            fields.insert(line.section(QLatin1Char('\t'), 0, 0), line.section(QLatin1Char('\t'), 1));
        return fields;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_release.Prepare(m_env.Root() + QStringLiteral("/rel")), qPrintable(m_release.Error()));
        const QString served = m_env.Root() + QStringLiteral("/served");
        QVERIFY2(m_release.PublishExtractor(served, QStringLiteral("2099.01.01")),
                 qPrintable(m_release.Error()));
        QVERIFY2(m_site.Start({QStringLiteral("--release-dir"), served}), qPrintable(m_site.ErrorString()));
        QVERIFY(m_cli.Prepare(m_env, m_site));
        // The release key ships beside const.dat.
        QVERIFY(QFile::copy(qEnvironmentVariable("TW_BIN_DIR") + QStringLiteral("/yt-dlp-release-key.asc"),
                            m_env.ProgramDir() + QStringLiteral("/yt-dlp-release-key.asc")));
        Config(QStringLiteral("Extractor.ReleaseURL"),
               m_site.Url(QStringLiteral("/release/latest/download")));
        Config(QStringLiteral("Extractor.MinVersion"), QStringLiteral("2030.01.01"));
    }

    void statusUpdateAndTheNextSearch()
    {
        QMap<QString, QString> status = Status();
        QCOMPARE(status.value(QStringLiteral("path")), QStringLiteral("/usr/bin/yt-dlp"));
        QCOMPARE(status.value(QStringLiteral("version")), QStringLiteral("2023.03.04"));
        QCOMPARE(status.value(QStringLiteral("state")), QStringLiteral("older than the site needs"));

        // The shipped key is the publisher's: the test's signature is not theirs.
        TCliResult r = m_cli.Run({QStringLiteral("extractor"), QStringLiteral("update")});
        QCOMPARE(r.ExitCode, 1);
        QVERIFY2(r.Err.contains(QLatin1String("signature of SHA2-256SUMS does not match the release key")),
                 qPrintable(r.Err));
        QCOMPARE(Status().value(QStringLiteral("version")), QStringLiteral("2023.03.04"));

        Config(QStringLiteral("Extractor.ReleaseKey"), m_release.KeyFile());
        r = m_cli.Run({QStringLiteral("extractor"), QStringLiteral("update")});
        QVERIFY2(r.ExitCode == 0, qPrintable(r.Err));
        QVERIFY2(r.OutLines().value(0).startsWith(QLatin1String("yt-dlp 2099.01.01 is installed: ")),
                 qPrintable(r.Out));
        // The progress lines, in their order.
        const qsizetype sums = r.Err.indexOf(QLatin1String("Downloading SHA2-256SUMS"));
        const qsizetype signature = r.Err.indexOf(QLatin1String("Checking the signature"));
        const qsizetype program = r.Err.indexOf(QLatin1String("Downloading yt-dlp"));
        QVERIFY2(sums >= 0 && signature > sums && program > signature, qPrintable(r.Err));
        status = Status();
        const QString managed = m_env.DataHome() + QStringLiteral("/Tunewell/extractor/yt-dlp");
        QCOMPARE(status.value(QStringLiteral("path")), managed);
        QCOMPARE(status.value(QStringLiteral("version")), QStringLiteral("2099.01.01"));
        QCOMPARE(status.value(QStringLiteral("state")), QStringLiteral("no JavaScript runtime"));

        r = m_cli.Run({QStringLiteral("extractor"), QStringLiteral("update")});
        QVERIFY2(r.ExitCode == 0, qPrintable(r.Err));
        QVERIFY2(r.Out.startsWith(QLatin1String("The current release is already installed")),
                 qPrintable(r.Out));

        // A search through the extractor runs the new copy.
        Config(QStringLiteral("Extractor.SearchTemplate"), m_site.Url(QStringLiteral("/feed?q={keyword}")));
        r = m_cli.Run({QStringLiteral("search"), QStringLiteral("--via"), QStringLiteral("extractor"),
                       QStringLiteral("love")});
        QVERIFY2(r.ExitCode == 0, qPrintable(r.Err));
        QVERIFY2(r.Out.contains(QLatin1String("stand-in 2099.01.01")), qPrintable(r.Out));
        QVERIFY2(HermeticEnv::ReadFile(m_release.RecordFile()).contains("2099.01.01: -J --flat-playlist"),
                 HermeticEnv::ReadFile(m_release.RecordFile()).constData());

        // A runtime on PATH: "status" finds it, and a later run of the tool
        // names it to the extractor without asking again.
        const QString bin = m_env.Root() + QStringLiteral("/bin");
        HermeticEnv::WriteFile(bin + QStringLiteral("/deno"),
                               "#!/bin/sh\necho 'deno 2.4.1 (stable, release)'\n");
        QFile::setPermissions(bin + QStringLiteral("/deno"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin) + ':' + path);
        status = Status();
        QCOMPARE(status.value(QStringLiteral("state")), QStringLiteral("current"));
        QCOMPARE(status.value(QStringLiteral("runtime")),
                 QStringLiteral("deno 2.4.1 (") + bin + QStringLiteral("/deno)"));
        QFile::remove(m_release.RecordFile());
        r = m_cli.Run({QStringLiteral("search"), QStringLiteral("--via"), QStringLiteral("extractor"),
                       QStringLiteral("love")});
        qputenv("PATH", path);
        QVERIFY2(r.ExitCode == 0, qPrintable(r.Err));
        QVERIFY2(HermeticEnv::ReadFile(m_release.RecordFile())
                     .startsWith(QByteArray(QByteArray("2099.01.01: --no-js-runtimes --js-runtimes deno:") +
                                            QFile::encodeName(bin) + QByteArray("/deno -J"))),
                 HermeticEnv::ReadFile(m_release.RecordFile()).constData());

        // A dead release server: refused, the copy in place kept.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        Config(QStringLiteral("Extractor.ReleaseURL"),
               QStringLiteral("http://127.0.0.1:%1/release").arg(port));
        r = m_cli.Run({QStringLiteral("extractor"), QStringLiteral("update")});
        QCOMPARE(r.ExitCode, 1);
        QVERIFY2(r.Err.contains(QLatin1String("The extractor was not updated")) &&
                     r.Err.contains(QLatin1String("cannot be downloaded")),
                 qPrintable(r.Err));
        QCOMPARE(Status().value(QStringLiteral("version")), QStringLiteral("2099.01.01"));
    }

    // A full disk: the folder of the program's own copy on a file system of
    // 256 KiB (a private mount namespace), the new release 512 KiB.
    void fullDiskKeepsTheOldOne()
    {
        const QString managed = m_env.DataHome() + QStringLiteral("/Tunewell/extractor");
        const QString before = QString::fromLatin1(
            QCryptographicHash::hash(HermeticEnv::ReadFile(managed + QStringLiteral("/yt-dlp")),
                                     QCryptographicHash::Sha256)
                .toHex());
        QVERIFY2(!HermeticEnv::ReadFile(managed + QStringLiteral("/yt-dlp")).isEmpty(),
                 "the update above runs first");
        const QString served = m_env.Root() + QStringLiteral("/served");
        QVERIFY2(m_release.PublishExtractor(served, QStringLiteral("2099.08.08"),
                                            TReleaseFixture::TFlaw::None, 512 * 1024),
                 qPrintable(m_release.Error()));
        Config(QStringLiteral("Extractor.ReleaseURL"),
               m_site.Url(QStringLiteral("/release/latest/download")));
        const QString script = QStringLiteral("set -e\n"
                                              "saved=$(mktemp -d)\n"
                                              "cp -a \"$1\"/. \"$saved\"/\n"
                                              "mount -t tmpfs -o size=256k tmpfs \"$1\" || exit 77\n"
                                              "cp -a \"$saved\"/. \"$1\"/\n"
                                              "rc=0\n"
                                              "\"$2\" extractor update || rc=$?\n"
                                              "echo \"rc=$rc\"\n"
                                              "sha256sum \"$1/yt-dlp\"\n"
                                              "ls -A \"$1\"\n");
        QProcess run;
        run.start(QStringLiteral("unshare"),
                  {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                   QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"), managed,
                   m_cli.Executable()});
        QVERIFY(run.waitForFinished(120000));
        const QString out = QString::fromUtf8(run.readAllStandardOutput());
        const QString err = QString::fromUtf8(run.readAllStandardError());
        if (run.exitCode() == 77 || (run.exitCode() != 0 && err.contains(QLatin1String("unshare"))))
            QSKIP(qPrintable(QStringLiteral("no private mount here: ") + err));
        QVERIFY2(out.contains(QLatin1String("rc=1")), qPrintable(out + err));
        QVERIFY2(err.contains(QLatin1String("The extractor was not updated")) &&
                     err.contains(QStringLiteral("(the disk holding %1 is full)").arg(managed)),
                 qPrintable(err));
        QVERIFY2(out.contains(before), qPrintable(out));
        // Nothing half-made beside the old copy.
        const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        qsizetype sum = 0;
        while (sum < lines.size() && !lines[sum].startsWith(before))
            ++sum;
        const QStringList names = lines.mid(sum + 1);
        QCOMPARE(names, (QStringList{QStringLiteral("checked.ini"), QStringLiteral("yt-dlp")}));
    }

    void unknownVerbIsRefused()
    {
        const TCliResult r = m_cli.Run({QStringLiteral("extractor"), QStringLiteral("install")});
        QCOMPARE(r.ExitCode, 2);
        QVERIFY2(r.Err.contains(QLatin1String("extractor status, extractor update or extractor runtime")),
                 qPrintable(r.Err));
    }
};

QTEST_GUILESS_MAIN(TestCliExtractorUpdate)
#include "tst_CliExtractorUpdate.moc"
