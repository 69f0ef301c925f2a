// The current-state object and the entity decoder of the search pages.
#include "HermeticEnv.h"
#include "KTSettings.h"
#include "uMDDef.h"

#include <QTest>

#include <memory>

// Checks the entity decoder with a table of texts, and the current-state object from its default
// values through a refused and a successful fetch of its information. One environment is built
// before the first test and dropped after the last, so settings written by one test are still
// there for the next. The fetch test therefore sets the addresses it depends on itself.
class TestMDDef : public QObject
{
    Q_OBJECT

    std::unique_ptr<HermeticEnv> m_env;

private slots:
    void initTestCase() { m_env = std::make_unique<HermeticEnv>(); }
    void cleanupTestCase()
    {
        // The settings object goes first, while the environment it was used in still exists.
        FreeSettings();
        m_env.reset();
    }

    void decodeHtmlEntities_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Song - Artist"
                               << "Song - Artist";
        QTest::newRow("quote") << "&quot;Hi&quot;"
                               << "\"Hi\"";
        QTest::newRow("apostrophe") << "Rock &#39;n&#39; Roll"
                                    << "Rock 'n' Roll";
        QTest::newRow("ampersand") << "Simon &amp; Garfunkel"
                                   << "Simon & Garfunkel";
        // Decoded text is not scanned again: "&amp;quot;" ends as "&quot;". Replacing the
        // ampersand first and the quote after it would give a bare quote mark.
        QTest::newRow("escaped quote decoded once") << "&amp;quot;"
                                                    << "&quot;";
        QTest::newRow("escaped apostrophe decoded once") << "&amp;#39;s"
                                                         << "&#39;s";
        QTest::newRow("apostrophe s") << "&#39;s"
                                      << "'s";
        // Entities outside the quote, apostrophe and ampersand forms above pass through unchanged,
        // numeric ones such as "&#40;" included.
        QTest::newRow("others untouched") << "&lt;b&gt; &#40;"
                                          << "&lt;b&gt; &#40;";
        QTest::newRow("empty") << ""
                               << "";
    }

    void decodeHtmlEntities()
    {
        QFETCH(QString, text);
        QTEST(DecodeHtmlEntities(text), "expected");
    }

    void defaults()
    {
        const TCurrentInfo info;
        QCOMPARE(info.PID, -1);
        QCOMPARE(info.Page, 0);
        QVERIFY(info.MDInfo.IsEmpty());
        QCOMPARE(info.URLInfo, TUrlInfo());
        QCOMPARE(int(info.URLInfo.Action), int(UA_NONE));
    }

    void urlActionNumbers()
    {
        // The task list stores an action by its number.
        QCOMPARE(int(UA_NONE), 0);
        QCOMPARE(int(UA_PLAY), 1);
        QCOMPARE(int(UA_DOWNLOAD), 2);
        // The numbers jump from 2 to 4, so closing the gap would change what stored tasks mean.
        QCOMPARE(int(UA_FLIPPAGE), 4);
        QCOMPARE(int(UA_SEARCH), 5);
    }

    // Without the search address the user is asked to wait and the old
    // information is gone; with it, both lines are there.
    void getMDInfo()
    {
        QStringList messages;
        // The callback receives the message's key, not its translated text. The list it captures
        // by reference is declared first and so outlives the object.
        TCurrentInfo info([&messages](const QString& key) { messages << key; });
        // A stale line is planted so that the empty list after the refused call proves clearing.
        info.MDInfo.Add(QStringLiteral("SearchKeyURL=http://old/"));
        TKTSettings* settings = GetSettings();
        settings->SetSettingstring(QStringLiteral("SearchKeyURL"), QString());
        QVERIFY(!info.GetMDInfo());
        QCOMPARE(messages, QStringList{QStringLiteral("MsgBox.InfoGetting")});
        QVERIFY(info.MDInfo.IsEmpty());

        messages.clear();
        settings->SetSettingstring(QStringLiteral("SearchKeyURL"),
                                   QStringLiteral("http://127.0.0.1:1/results?q="));
        settings->SetSettingstring(QStringLiteral("DownloadURL"),
                                   QStringLiteral("http://127.0.0.1:1/get?v="));
        QVERIFY(info.GetMDInfo());
        QVERIFY(messages.isEmpty());
        QCOMPARE(info.MDInfo.Lines(),
                 (QStringList{QStringLiteral("SearchKeyURL=http://127.0.0.1:1/results?q="),
                              QStringLiteral("DownloadURL=http://127.0.0.1:1/get?v=")}));
        // Keys are found regardless of case: "downloadurl" finds the "DownloadURL" line.
        QCOMPARE(info.MDInfo.Value(QStringLiteral("downloadurl")),
                 QStringLiteral("http://127.0.0.1:1/get?v="));

        // Refilled, not appended to.
        QVERIFY(info.GetMDInfo());
        // Appending would give 4 lines here.
        QCOMPARE(info.MDInfo.Count(), 2);
    }
};

QTEST_GUILESS_MAIN(TestMDDef)
#include "tst_mddef.moc"
