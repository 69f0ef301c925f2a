// The extractor's error and warning lines in a person's words: the real
// site's bot check, sign-in and age checks, a missing connection, and the
// warnings that matter (no JavaScript runtime, formats withheld).
#include "ExtractorTrouble.h"

#include <QTest>

Q_DECLARE_METATYPE(EExtractorTrouble)

class TestExtractorTrouble : public QObject
{
    Q_OBJECT

private slots:
    void classify_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<EExtractorTrouble>("trouble");
        QTest::addColumn<QString>("words"); // in the explained reason
        QTest::newRow("bot check")
            << QStringLiteral(
                   "[youtube] abc: Sign in to confirm you\u2019re not a bot. Use --cookies-from-browser "
                   "or --cookies for the authentication.")
            << EExtractorTrouble::KBotCheck << "a person, not a bot";
        QTest::newRow("bot check, plain apostrophe")
            << QStringLiteral("[youtube] abc: Sign in to confirm you're not a bot.")
            << EExtractorTrouble::KBotCheck << "cookies of a browser";
        QTest::newRow("age check")
            << QStringLiteral(
                   "[youtube] abc: Sign in to confirm your age. This video may be inappropriate for "
                   "some users.")
            << EExtractorTrouble::KAgeCheck << "confirmed their age";
        QTest::newRow("members only")
            << QStringLiteral("[youtube] abc: Join this channel to get access to members-only content")
            << EExtractorTrouble::KSignIn << "signed-in viewers";
        QTest::newRow("name lookup")
            << QStringLiteral(
                   "[youtube] abc: Unable to download API page: [Errno -3] Temporary failure in name "
                   "resolution (caused by TransportError(...))")
            << EExtractorTrouble::KNoConnection << "no connection to the site";
        QTest::newRow("refused connection")
            << QStringLiteral("[generic] Unable to download webpage: [Errno 111] Connection refused")
            << EExtractorTrouble::KNoConnection << "no connection to the site";
        QTest::newRow("anything else") << QStringLiteral("[generic] Unsupported URL: http://x.example/")
                                       << EExtractorTrouble::KNone << "Unsupported URL";
    }

    void classify()
    {
        QFETCH(QString, line);
        QFETCH(EExtractorTrouble, trouble);
        QFETCH(QString, words);
        QCOMPARE(ClassifyExtractorError(line), trouble);
        const QString reason = ExplainExtractorFailure(line, {});
        QVERIFY2(reason.contains(words), qPrintable(reason));
        // The extractor's own words stay for whoever looks further, never advice to update it.
        QVERIFY2(reason.contains(line), qPrintable(reason));
        QVERIFY(!reason.contains(QLatin1String("newer")));
        QCOMPARE(CookiesMayHelp(trouble), trouble == EExtractorTrouble::KBotCheck ||
                                              trouble == EExtractorTrouble::KSignIn ||
                                              trouble == EExtractorTrouble::KAgeCheck);
    }

    void warnings()
    {
        const QString errors =
            QStringLiteral("[youtube] Extracting URL: https://www.youtube.com/watch?v=abc\n"
                           "WARNING: [youtube] No supported JavaScript runtime could be found. Only deno is "
                           "enabled by default\n"
                           "WARNING: [youtube] abc: Some web client https formats have been skipped as they "
                           "are missing a url.\n"
                           "WARNING: [youtube] abc: Some tv client https formats have been skipped as they "
                           "are missing a url.\n"
                           "WARNING: [youtube] Falling back to generic n function search\n"
                           "ERROR: [youtube] abc: Requested format is not available\n");
        const QStringList lines = ExtractorWarningLines(errors);
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines.first().startsWith(QLatin1String("[youtube] No supported JavaScript")));
        const QStringList notes = NotableWarnings(lines);
        QCOMPARE(notes.size(), 2); // the runtime, the formats (once); the fallback is no news to a person
        QVERIFY(notes[0].contains(QLatin1String("JavaScript runtime")));
        QVERIFY(notes[1].contains(QLatin1String("withheld some formats")));
        const QString reason =
            ExplainExtractorFailure(QStringLiteral("[youtube] abc: Requested format is not "
                                                   "available"),
                                    lines);
        QVERIFY2(reason.startsWith(QLatin1String("[youtube] abc: Requested format")), qPrintable(reason));
        QVERIFY2(reason.contains(notes[0]) && reason.contains(notes[1]), qPrintable(reason));
    }
};

QTEST_GUILESS_MAIN(TestExtractorTrouble)
#include "tst_ExtractorTrouble.moc"
