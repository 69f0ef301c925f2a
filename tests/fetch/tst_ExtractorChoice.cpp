// The pure rules behind the extractor's choice and its release checks:
// versions, which program and runtime, the state shown, the release key's
// armor and the checksum list.
#include "ExtractorChoice.h"
#include "ReleaseCheck.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTest>

using namespace ExtractorChoice;

Q_DECLARE_METATYPE(ExtractorChoice::TRuntimeKind)
Q_DECLARE_METATYPE(ExtractorChoice::TState)
Q_DECLARE_METATYPE(ExtractorChoice::TSource)

namespace {

// A version 4 key's fingerprint: SHA-1 over 0x99, the packet body's length and the body.
QByteArray Fingerprint(const QByteArray& packets)
{
    const quint8 first = quint8(packets.at(0));
    qsizetype length = 0;
    qsizetype start = 0;
    if (first & 0x40) { // new format
        const quint8 l0 = quint8(packets.at(1));
        if (l0 < 192) {
            length = l0;
            start = 2;
        } else {
            length = ((l0 - 192) << 8) + quint8(packets.at(2)) + 192;
            start = 3;
        }
    } else { // old format, one or two length bytes
        const int type = first & 3;
        start = type == 0 ? 2 : 3;
        length = type == 0 ? quint8(packets.at(1)) : (quint8(packets.at(1)) << 8) | quint8(packets.at(2));
    }
    QByteArray hashed;
    hashed.append(char(0x99))
        .append(char(length >> 8))
        .append(char(length & 0xFF))
        .append(packets.mid(start, length));
    return QCryptographicHash::hash(hashed, QCryptographicHash::Sha1).toHex().toUpper();
}

} // namespace

class TestExtractorChoice : public QObject
{
    Q_OBJECT

private slots:
    void compareVersions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("same") << "2025.11.12"
                              << "2025.11.12" << 0;
        QTest::newRow("day") << "2025.11.12"
                             << "2025.11.13" << -1;
        QTest::newRow("month beats day") << "2025.12.01"
                                         << "2025.11.30" << 1;
        QTest::newRow("not text order") << "2025.9.1"
                                        << "2025.10.1" << -1;
        QTest::newRow("nightly after its day") << "2025.11.12.232023"
                                               << "2025.11.12" << 1;
        QTest::newRow("debian's against the site's") << "2023.03.04"
                                                     << "2025.11.12" << -1;
    }
    void compareVersions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        const int got = CompareVersions(ParseExtractorVersion(a), ParseExtractorVersion(b));
        QCOMPARE(got < 0 ? -1 : got > 0 ? 1 : 0, order);
    }

    void parseVersion()
    {
        QCOMPARE(ParseExtractorVersion(QStringLiteral("2023.03.04\n")), (QList<int>{2023, 3, 4}));
        QCOMPARE(ParseExtractorVersion(QStringLiteral("2025.11.12.232023")),
                 (QList<int>{2025, 11, 12, 232023}));
        for (const char* bad : {"", "latest", "v2025.11.12", "25.11.12", "2025.11"})
            QVERIFY2(ParseExtractorVersion(QLatin1String(bad)).isEmpty(), bad);
    }

    // The stored minimum may raise the shipped one, never lower it.
    void minimum_data()
    {
        QTest::addColumn<QString>("shipped");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("effective");
        QTest::newRow("raised") << "2025.11.12"
                                << "2026.01.30"
                                << "2026.01.30";
        QTest::newRow("not lowered") << "2025.11.12"
                                     << "2023.03.04"
                                     << "2025.11.12";
        QTest::newRow("nothing stored") << "2025.11.12"
                                        << ""
                                        << "2025.11.12";
        QTest::newRow("nothing shipped") << ""
                                         << "2026.01.30"
                                         << "2026.01.30";
        QTest::newRow("garbage stored") << "2025.11.12"
                                        << "9999; rm -rf"
                                        << "2025.11.12";
        QTest::newRow("none") << ""
                              << ""
                              << "";
    }
    void minimum()
    {
        QFETCH(QString, shipped);
        QFETCH(QString, stored);
        QFETCH(QString, effective);
        QCOMPARE(EffectiveMinVersion(shipped, stored), effective);
    }

    void pickExtractor_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<bool>("managedUsable");
        QTest::addColumn<QString>("program");
        QTest::addColumn<TSource>("source");
        QTest::newRow("configured first")
            << " /opt/x/yt-dlp " << true << "/opt/x/yt-dlp" << TSource::Configured;
        QTest::newRow("then the managed copy") << "" << true << "/d/extractor/yt-dlp" << TSource::Managed;
        QTest::newRow("then PATH") << "" << false << "yt-dlp" << TSource::Path;
        QTest::newRow("blank is none") << "   " << false << "yt-dlp" << TSource::Path;
    }
    void pickExtractor()
    {
        QFETCH(QString, configured);
        QFETCH(bool, managedUsable);
        QFETCH(QString, program);
        QFETCH(TSource, source);
        const TPick pick = PickExtractor(configured, QStringLiteral("/d/extractor/yt-dlp"), managedUsable);
        QCOMPARE(pick.Program, program);
        QCOMPARE(pick.Source, source);
    }

    void runtimeAnswers_data()
    {
        QTest::addColumn<TRuntimeKind>("kind");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("good");
        QTest::newRow("deno 2.3") << TRuntimeKind::Deno
                                  << "deno 2.3.0 (stable, release, x86_64-unknown-linux-gnu)\nv8 13.5\n"
                                  << "2.3.0" << true;
        QTest::newRow("deno 2.2 too old") << TRuntimeKind::Deno << "deno 2.2.12 (stable)"
                                          << "2.2.12" << false;
        QTest::newRow("deno 10") << TRuntimeKind::Deno << "deno 10.0.1 (stable)"
                                 << "10.0.1" << true;
        QTest::newRow("debian's node 18") << TRuntimeKind::Node << "v18.19.0\n"
                                          << "18.19.0" << false;
        QTest::newRow("node 22") << TRuntimeKind::Node << "v22.1.0"
                                 << "22.1.0" << true;
        QTest::newRow("quickjs old") << TRuntimeKind::QuickJs << "QuickJS version 2021-03-27"
                                     << "2021-03-27" << false;
        QTest::newRow("quickjs new") << TRuntimeKind::QuickJs << "QuickJS version 2024-01-13"
                                     << "2024-01-13" << true;
        QTest::newRow("quickjs-ng") << TRuntimeKind::QuickJs << "QuickJS-ng version 0.10.1"
                                    << "ng 0.10.1" << true;
        QTest::newRow("no answer") << TRuntimeKind::Deno << ""
                                   << "" << false;
        QTest::newRow("something else") << TRuntimeKind::Node << "Usage: node [options]"
                                        << "" << false;
    }
    void runtimeAnswers()
    {
        QFETCH(TRuntimeKind, kind);
        QFETCH(QString, answer);
        QFETCH(QString, version);
        QFETCH(bool, good);
        QCOMPARE(RuntimeVersion(kind, answer), version);
        QCOMPARE(RuntimeGoodEnough(kind, answer), good);
    }

    // The first good one in the order given; the arguments name only it.
    void pickRuntime()
    {
        const QList<TRuntimeCandidate> candidates{
            {TRuntimeKind::Deno, QStringLiteral("/a/deno"), QStringLiteral("deno 1.46.3")},
            {TRuntimeKind::Node, QStringLiteral("/usr/bin/node"), QStringLiteral("v18.19.0")},
            {TRuntimeKind::Node, QStringLiteral("/b/node"), QStringLiteral("v22.11.0")},
            {TRuntimeKind::Deno, QStringLiteral("/c/deno"), QStringLiteral("deno 2.5.0")}};
        const int i = PickRuntime(candidates);
        QCOMPARE(i, 2);
        QCOMPARE(RuntimeArguments(candidates[i].Kind, candidates[i].Path),
                 (QStringList{"--no-js-runtimes", "--js-runtimes", "node:/b/node"}));
        QCOMPARE(PickRuntime(candidates.mid(0, 2)), -1);
        QVERIFY(TakesRuntimeArguments(QStringLiteral("2025.11.12")));
        QVERIFY(!TakesRuntimeArguments(QStringLiteral("2023.03.04")));
        QVERIFY(!TakesRuntimeArguments(QStringLiteral("my-wrapper 1.0")));
    }

    void state_data()
    {
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<bool>("runtime");
        QTest::addColumn<TState>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("missing") << false << ""
                                 << "2025.11.12" << true << TState::NotFound << "not found";
        QTest::newRow("too old") << true << "2023.03.04"
                                 << "2025.11.12" << true << TState::TooOld << "older than the site needs";
        QTest::newRow("unreadable version judged old")
            << true << "wrapper"
            << "2025.11.12" << true << TState::TooOld << "older than the site needs";
        QTest::newRow("no runtime") << true << "2026.01.01"
                                    << "2025.11.12" << false << TState::NoRuntime << "no JavaScript runtime";
        QTest::newRow("current") << true << "2026.01.01"
                                 << "2025.11.12" << true << TState::Current << "current";
        QTest::newRow("no minimum") << true << "2023.03.04"
                                    << "" << true << TState::Current << "current";
    }
    void state()
    {
        QFETCH(bool, found);
        QFETCH(QString, version);
        QFETCH(QString, minimum);
        QFETCH(bool, runtime);
        QFETCH(TState, state);
        QFETCH(QString, text);
        QCOMPARE(JudgeState(found, version, minimum, runtime), state);
        QCOMPARE(StateText(state), text);
    }

    // The shipped release key comes out of its armor as the publisher's key.
    void shippedKeyDearmors()
    {
        QFile file(qEnvironmentVariable("TW_SOURCE_DIR") + QStringLiteral("/data/yt-dlp-release-key.asc"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray armored = file.readAll();
        QString why;
        const QByteArray key = ReleaseCheck::DearmorPublicKey(armored, &why);
        QVERIFY2(!key.isEmpty(), qPrintable(why));
        QCOMPARE(Fingerprint(key), QByteArray("AC0CBBE6848D6A873464AF4E57CF65933B5A7581"));

        // One changed letter of the body: the armor's checksum refuses it.
        QByteArray broken = armored;
        const qsizetype body = broken.indexOf("\n\n") + 10;
        broken[body] = broken[body] == 'A' ? 'B' : 'A';
        QVERIFY(ReleaseCheck::DearmorPublicKey(broken, &why).isEmpty());
        QVERIFY2(why.contains(QLatin1String("checksum")), qPrintable(why));
        QVERIFY(ReleaseCheck::DearmorPublicKey("not a key at all", &why).isEmpty());
        QVERIFY(ReleaseCheck::DearmorPublicKey(armored.left(armored.size() / 2), &why).isEmpty());
    }

    void checksumLists()
    {
        const QByteArray a(64, 'a');
        const QByteArray b(64, 'B');
        const QByteArray sums = a + "  yt-dlp_linux\n" + b + " *yt-dlp\r\n" + a + "  yt-dlp.exe\n";
        QCOMPARE(ReleaseCheck::SumFor(sums, QStringLiteral("yt-dlp")), QString(64, QLatin1Char('b')));
        QCOMPARE(ReleaseCheck::SumFor(sums, QStringLiteral("yt-dlp_linux")), QString::fromLatin1(a));
        QVERIFY(ReleaseCheck::SumFor(sums, QStringLiteral("yt")).isEmpty());
        // Named twice: which one would be meant?
        QVERIFY(ReleaseCheck::SumFor(sums + a + "  yt-dlp\n", QStringLiteral("yt-dlp")).isEmpty());
        QVERIFY(ReleaseCheck::SumFor(QByteArray(63, 'a') + "  yt-dlp\n", QStringLiteral("yt-dlp")).isEmpty());
        QCOMPARE(ReleaseCheck::SingleSum(a + "  deno-x86_64-unknown-linux-gnu.zip\n"),
                 QString::fromLatin1(a));
        QCOMPARE(ReleaseCheck::SingleSum(b), QString(64, QLatin1Char('b')));
        QVERIFY(ReleaseCheck::SingleSum("<html>Not Found</html>").isEmpty());
    }

    void signatureVerdicts()
    {
        const QByteArray good = "[GNUPG:] NEWSIG\n[GNUPG:] GOODSIG 57CF65933B5A7581 x\n"
                                "[GNUPG:] VALIDSIG AC0C 2023-02-26\n";
        QVERIFY(ReleaseCheck::SignatureGood(good));
        QVERIFY(!ReleaseCheck::SignatureGood("[GNUPG:] GOODSIG 57CF x\n"));
        QVERIFY(!ReleaseCheck::SignatureGood(good + "[GNUPG:] BADSIG 1234 y\n"));
        QVERIFY(!ReleaseCheck::SignatureGood("[GNUPG:] ERRSIG 1234 1 8 00 0 9\n[GNUPG:] NO_PUBKEY 1234\n"));
        QVERIFY(!ReleaseCheck::SignatureGood("GOODSIG VALIDSIG\n"));
    }
};

QTEST_GUILESS_MAIN(TestExtractorChoice)
#include "tst_ExtractorChoice.moc"
