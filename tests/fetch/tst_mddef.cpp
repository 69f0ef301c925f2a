// The current-state object, and the HTML decoders side by side.
#include "HermeticEnv.h"
#include "KTSettings.h"
#include "KTUtils.h"
#include "uMDDef.h"

#include <QTest>

#include <memory>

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

    // Every way a page's text is decoded, side by side: the platform decoder
    // with each answer to a sequence it does not know, and the search pages'
    // three fixed replacements. "!" before a text marks the error thrown.
    void htmlDecoders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("strict");
        QTest::addColumn<QString>("keepText");
        QTest::addColumn<QString>("keepReference");
        QTest::addColumn<QString>("entities");
        const QString music = QString(QChar(0x590F)) + QString::fromUcs4(U"\U0001F3B5");
        struct Case
        {
            const char* name;
            QString text, strict, keepText, keepReference, entities;
        };
        const Case cases[] = {
            {"plain", "Song - Artist", "Song - Artist", "Song - Artist", "Song - Artist", "Song - Artist"},
            {"empty", "", "", "", "", ""},
            {"quote", "&quot;Hi&quot;", "\"Hi\"", "\"Hi\"", "\"Hi\"", "\"Hi\""},
            {"apostrophe", "Rock &#39;n&#39; Roll", "Rock 'n' Roll", "Rock 'n' Roll", "Rock 'n' Roll",
             "Rock 'n' Roll"},
            {"ampersand", "Simon &amp; Garfunkel", "Simon & Garfunkel", "Simon & Garfunkel",
             "Simon & Garfunkel", "Simon & Garfunkel"},
            // Decoded once: the "&" an escaped reference yields starts nothing new.
            {"escaped quote", "&amp;quot;", "&quot;", "&quot;", "&quot;", "&quot;"},
            {"escaped apostrophe", "&amp;#39;s", "&#39;s", "&#39;s", "&#39;s", "&#39;s"},
            {"escaped lt", "&amp;lt;", "&lt;", "&lt;", "&lt;", "&lt;"},
            {"escaped amp", "&lt;b&gt; &quot;x&quot; &amp;amp;", "<b> \"x\" &amp;", "<b> \"x\" &amp;",
             "<b> \"x\" &amp;", "&lt;b&gt; \"x\" &amp;"},
            // Only the platform decoder knows lt, gt and codes other than 39.
            {"markup and codes", "&lt;b&gt; &#40;", "<b> (", "<b> (", "<b> (", "&lt;b&gt; &#40;"},
            {"numeric", "&#39;&#22799;&#127925;", "'" + music, "'" + music, "'" + music,
             "'&#22799;&#127925;"},
            {"leading zero", "&#039;", "'", "'", "'", "&#039;"},
            // Where the platform decoder meets what it does not know.
            {"unknown entity", "a &nbsp; b", "!Invalid HTML encoded character (&nbsp;) at position 3",
             "a &nbsp; b", "a &nbsp; b", "a &nbsp; b"},
            {"bare ampersand", "R&B", "!Invalid HTML encoded character (&B) at position 2", "R&B", "R&B",
             "R&B"},
            {"ampersand at the end", "Rock &", "!Invalid HTML encoded character (&) at position 6", "Rock &",
             "Rock &", "Rock &"},
            {"code beyond Unicode", "&#1114112;",
             "!Invalid HTML encoded character (&#1114112;) at position 1", "&#1114112;", "&#1114112;",
             "&#1114112;"},
            // Known and unknown in one text: the three answers part.
            {"escaped markup beside a bare ampersand", "X &lt;b&gt; & Y",
             "!Invalid HTML encoded character (& Y) at position 13", "X &lt;b&gt; & Y", "X <b> & Y",
             "X &lt;b&gt; & Y"},
            {"unknown name beside amp", "Tom &nbsp; &amp; Jerry",
             "!Invalid HTML encoded character (&nbsp;) at position 5", "Tom &nbsp; &amp; Jerry",
             "Tom &nbsp; & Jerry", "Tom &nbsp; & Jerry"},
            {"numeric beside bad ones", "&#39;s &#1114112; &#x41;",
             "!Invalid HTML encoded character (&#1114112;) at position 8", "&#39;s &#1114112; &#x41;",
             "'s &#1114112; &#x41;", "'s &#1114112; &#x41;"},
        };
        for (const Case& c : cases)
            QTest::newRow(c.name) << c.text << c.strict << c.keepText << c.keepReference << c.entities;
    }

    void htmlDecoders()
    {
        QFETCH(QString, text);
        QFETCH(QString, strict);
        if (strict.startsWith(QLatin1Char('!'))) {
            try {
                HtmlDecode(text);
                QFAIL("expected a decoding error");
            } catch (const EDecodeError& e) {
                QCOMPARE(e.Message(), strict.mid(1));
            }
        } else {
            QCOMPARE(HtmlDecode(text), strict);
        }
        QTEST(HtmlDecode(text, THtmlUnknown::KeepText), "keepText");
        QTEST(HtmlDecode(text, THtmlUnknown::KeepReference), "keepReference");
        QTEST(DecodeHtmlEntities(text), "entities");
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
