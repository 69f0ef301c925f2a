// The search history in the user settings: order, duplicates, the limit of
// ten, clearing, and survival across a new settings store.
#include "HermeticEnv.h"
#include "KTSettings.h"
#include "SearchHistory.h"

#include <QtTest>

// TSearchHistory objects work on the shared settings store, and saved entries outlast both the
// object and the store. Each row therefore gets an environment of its own, or the searches of one
// row would turn up in the next.
class TestSearchHistory : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void saveKeyword_data();
    void saveKeyword();
    void clearKeepsOldValues();
    void survivesRestart();

private:
    // Held by pointer so that init and cleanup can replace it between rows; a plain member would
    // live as long as the test object.
    std::unique_ptr<HermeticEnv> m_env;
};

void TestSearchHistory::init()
{
    m_env = std::make_unique<HermeticEnv>();
}

// The settings are released first, while the environment they were used in still exists.
void TestSearchHistory::cleanup()
{
    FreeSettings();
    m_env.reset();
}

void TestSearchHistory::saveKeyword_data()
{
    QTest::addColumn<QStringList>("searches");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("newest first") << QStringList{"A", "B", "C"} << QStringList{"C", "B", "A"};
    QTest::newRow("a repeat keeps its place")
        << QStringList{"A", "B", "C", "B"} << QStringList{"C", "B", "A"};
    QTest::newRow("letter case counts") << QStringList{"abc", "ABC"} << QStringList{"ABC", "abc"};
    QTest::newRow("empty text is not kept") << QStringList{"A", "", "B"} << QStringList{"B", "A"};
    QStringList eleven;
    for (int i = 1; i <= 11; ++i)
        eleven << QStringLiteral("k%1").arg(i);
    QStringList newestTen;
    for (int i = 11; i >= 2; --i)
        newestTen << QStringLiteral("k%1").arg(i);
    QTest::newRow("an eleventh drops the oldest") << eleven << newestTen;
    QTest::newRow("a repeat of a held entry when full changes nothing")
        << (eleven + QStringList{"k5"}) << newestTen;
    // Thousands of dropped links are one search text: searched, not kept.
    const QString longest(TSearchHistory::kMaxEntryLength, QLatin1Char('x'));
    QTest::newRow("a text of the longest length is kept")
        << QStringList{"A", longest} << QStringList{longest, "A"};
    QTest::newRow("a longer text is not kept")
        << QStringList{"A", longest + QLatin1Char('x'), "B"} << QStringList{"B", "A"};
    QTest::newRow("prefixed and plain texts are two entries")
        << QStringList{"Advance Search:A B ", "A B "} << QStringList{"A B ", "Advance Search:A B "};
}

void TestSearchHistory::saveKeyword()
{
    QFETCH(QStringList, searches);
    QFETCH(QStringList, listed);
    TSearchHistory history;
    for (const QString& s : searches)
        history.SaveKeyword(s);
    QCOMPARE(history.LoadKeywords(), listed);
    QCOMPARE(GetSettings()->GetSettingInteger("keywordCount"), int(listed.size()));
}

// Clearing only sets the count to 0. The old text stays under keyword1, the second slot counted
// from 0, but is no longer listed, and after C is saved only C comes back.
void TestSearchHistory::clearKeepsOldValues()
{
    TSearchHistory history;
    history.SaveKeyword("A");
    history.SaveKeyword("B");
    history.ClearKeyword();
    QCOMPARE(history.LoadKeywords(), QStringList());
    QCOMPARE(GetSettings()->GetSettingInteger("keywordCount"), 0);
    QCOMPARE(GetSettings()->GetSettingString("keyword1"), QStringLiteral("B"));
    history.SaveKeyword("C");
    QCOMPARE(history.LoadKeywords(), QStringList{"C"});
}

// Each call uses a temporary object, so only the store connects them. FreeSettings then forces the
// last read to come from a new store in the same environment, with the Ü intact.
void TestSearchHistory::survivesRestart()
{
    TSearchHistory(GetSettings()).SaveKeyword("Über den Wolken");
    TSearchHistory(GetSettings()).SaveKeyword("second");
    FreeSettings();
    QCOMPARE(TSearchHistory().LoadKeywords(), (QStringList{"second", "Über den Wolken"}));
}

QTEST_GUILESS_MAIN(TestSearchHistory)
#include "tst_SearchHistory.moc"
