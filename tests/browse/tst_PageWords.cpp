// One template per page, its words from the language: word markers filled
// from the current language over the built-in English words, the shipped
// templates rendered through the real page builders in English and German,
// and every word a shipped template shows known in both languages.
#include "AppStrings.h"
#include "CategoryPages.h"
#include "ErrorPage.h"
#include "HermeticEnv.h"
#include "KTBuiltInTexts.h"
#include "KTMultiLangData.h"
#include "KTStrings.h"
#include "PageWords.h"
#include "ResultPage.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

QString SourceDir()
{
    return qEnvironmentVariable("TW_SOURCE_DIR");
}

// The strings the program answers with a language loaded: that language's
// entry, else the built-in one (as the engine's language data does).
class TLanguageStrings : public IAppStrings
{
public:
    // languageFile empty: the built-in texts alone.
    explicit TLanguageStrings(const QString& languageFile)
    {
        FData.SetDefaultData(BuiltInLanguageData());
        FData.SetCurrentData(BuiltInLanguageData());
        if (!languageFile.isEmpty())
            FLoaded = FData.LoadCurrentFromFile(languageFile);
    }
    bool Loaded() const { return FLoaded; }
    QString GetAppString(const QString& key) const override
    {
        QString value;
        FData.GetProp(QStringLiteral("AppRes"), QString(), key, value);
        return value;
    }

private:
    mutable TKTMultiLangData FData;
    bool FLoaded = true;
};

// A language that knows only the words it is given.
class TFewWords : public IAppStrings
{
public:
    explicit TFewWords(QHash<QString, QString> words) : FWords(std::move(words)) {}
    QString GetAppString(const QString& key) const override { return FWords.value(key); }

private:
    QHash<QString, QString> FWords;
};

QString Shipped(const QString& name)
{
    return SourceDir() + QStringLiteral("/data/res/") + name;
}

QString ReadText(const QString& path)
{
    return QString::fromUtf8(HermeticEnv::ReadFile(path));
}

// Every page the program renders through a template, built by its real
// builder from a small fixture.
using TRender = std::function<QString(const IAppStrings&, const QString& programDir)>;

QList<QPair<QString, TRender>> Pages()
{
    return {
        {QStringLiteral("result_en.html"),
         [](const IAppStrings& words, const QString& programDir) {
             TNameValueList list(QStringList{"SearchKey=http://127.0.0.1:47800/feed?list=mix", "ID0=a1",
                                             "TITLE0=One &amp; Two", "DURATION0=4:05", "POPULARITY0=4.7",
                                             "ID1=b2", "TITLE1={#Page.Result.Follow}", "DURATION1=1:00",
                                             "POPULARITY1=50", "PAGE0=1", "PAGE1=2"});
             return BuildResultPage(list, 1, Shipped("result_en.html"), programDir, words)
                 .value_or(QString());
         }},
        {QStringLiteral("categories_en.html"),
         [](const IAppStrings& words, const QString& programDir) {
             TNameValueList list(QStringList{"categories_count=2", "0_name=Rock", "0_url=http://site/c?g=0",
                                             "1_name=Jazz", "1_url=http://site/c?g=1"});
             return BuildCategoriesPage(list, Shipped("categories_en.html"), programDir, words)
                 .value_or(QString());
         }},
        {QStringLiteral("keywordlist_en.html"),
         [](const IAppStrings& words, const QString&) {
             TNameValueList list(
                 QStringList{"KEYWORD_COUNT=2", "KEYWORD_0=Song A - Artist", "KEYWORD_1=Song B - Artist"});
             TKeywordListPage page;
             page.CategoryID = 3;
             page.Pages = 2;
             return BuildKeywordListPage(list, page, Shipped("keywordlist_en.html"), words)
                 .value_or(QString());
         }},
        {QStringLiteral("error.html"),
         [](const IAppStrings& words, const QString& programDir) {
             return BuildErrorPage(programDir, QStringLiteral("xmd:ACTION=FlipPage&PAGE=2"),
                                   TFailureText{QStringLiteral("No connection"), QStringLiteral("HTTP 500"),
                                                QStringLiteral("Try later")},
                                   words);
         }},
        // Pages shown as files.
        {QStringLiteral("welcome.html"),
         [](const IAppStrings& words, const QString&) {
             return ReadText(PageFileWithWords(Shipped("welcome.html"), words));
         }},
        {QStringLiteral("loading.html"),
         [](const IAppStrings& words, const QString&) {
             return ReadText(PageFileWithWords(Shipped("loading.html"), words));
         }},
    };
}

} // namespace

class TestPageWords : public QObject
{
    Q_OBJECT

    std::unique_ptr<HermeticEnv> m_env;

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<HermeticEnv>();
        // The error page's template is found in the program folder.
        QDir().mkpath(m_env->ProgramDir() + QStringLiteral("/res"));
        QFile::copy(Shipped("error.html"), m_env->ProgramDir() + QStringLiteral("/res/error.html"));
    }
    void cleanupTestCase() { m_env.reset(); }

    void fillWords_data();
    void fillWords();
    void everyWordKnown_data();
    void everyWordKnown();
    void shippedPages_data();
    void shippedPages();
    void languageWithoutWords();
    void pageFile();
};

void TestPageWords::fillWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString play = BuiltInAppString(QStringLiteral("Page.Result.Play"));
    QTest::newRow("the language's word") << "<b>{#Page.Result.Download}</b>"
                                         << "<b>Laden</b>";
    QTest::newRow("English where the language has none") << "<b>{#Page.Result.Play}</b>"
                                                         << "<b>" + play + "</b>";
    QTest::newRow("in an attribute, beside text")
        << "<a title=\"{#Page.Result.Download}\">x {#Page.Result.Download}.</a>"
        << "<a title=\"Laden\">x Laden.</a>";
    QTest::newRow("side by side") << "{#Page.Result.Download}{#Page.Result.Play}"
                                  << "Laden" + play;
    QTest::newRow("markup as written") << "{#Page.Lang}"
                                       << "x&#39;y <i>z</i>";
    QTest::newRow("no word of that name stays") << "[{#Page.None.Such}]"
                                                << "[{#Page.None.Such}]";
    QTest::newRow("engine markers untouched") << "{SC_KEY} <!-- begin block youtube -->{YT_ID}"
                                              << "{SC_KEY} <!-- begin block youtube -->{YT_ID}";
    QTest::newRow("not markers") << "{# Page.Lang} {#} {#1x} {Page.Lang} #Page.Lang"
                                 << "{# Page.Lang} {#} {#1x} {Page.Lang} #Page.Lang";
    QTest::newRow("empty") << ""
                           << "";
}

void TestPageWords::fillWords()
{
    QFETCH(QString, text);
    const TFewWords words({{QStringLiteral("Page.Result.Download"), QStringLiteral("Laden")},
                           {QStringLiteral("Page.Lang"), QStringLiteral("x&#39;y <i>z</i>")}});
    QTEST(FillPageWords(text, words), "expected");
}

// Each word a shipped template shows has its English words built in and its
// German words in the German language file, so no page shows a marker or
// falls back to English in German.
void TestPageWords::everyWordKnown_data()
{
    QTest::addColumn<QString>("page");
    for (const auto& page : Pages())
        QTest::newRow(qPrintable(page.first)) << page.first;
}

void TestPageWords::everyWordKnown()
{
    QFETCH(QString, page);
    const QStringList keys = PageWordKeys(ReadText(Shipped(page)));
    QVERIFY2(keys.size() >= 2, qPrintable(page));
    TKTMultiLangData german;
    QVERIFY(german.LoadCurrentFromFile(SourceDir() + QStringLiteral("/data/lang/Deutsch.lan")));
    QStringList missing;
    for (const QString& key : keys) {
        if (BuiltInAppString(key).isEmpty())
            missing.append(key + QStringLiteral(" (built-in)"));
        QString value;
        if (!german.GetProp(QStringLiteral("AppRes"), QString(), key, value) || value.isEmpty())
            missing.append(key + QStringLiteral(" (Deutsch)"));
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
}

void TestPageWords::shippedPages_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("language"); // a file of data/lang, or empty for the built-in texts
    QTest::addColumn<QString>("lang");     // the page's lang attribute
    for (const auto& page : Pages()) {
        const QString& name = page.first;
        QTest::newRow(qPrintable(name + QStringLiteral(" English"))) << name << QString() << "en";
        QTest::newRow(qPrintable(name + QStringLiteral(" German"))) << name << "Deutsch.lan"
                                                                    << "de";
    }
}

void TestPageWords::shippedPages()
{
    QFETCH(QString, page);
    QFETCH(QString, language);
    QFETCH(QString, lang);
    const TLanguageStrings strings(
        language.isEmpty() ? QString() : SourceDir() + QStringLiteral("/data/lang/") + language);
    QVERIFY(strings.Loaded());
    TRender render;
    for (const auto& known : Pages())
        if (known.first == page)
            render = known.second;
    const QString html = render(strings, m_env->ProgramDir() + QStringLiteral("/"));
    QVERIFY2(html.contains(QStringLiteral("<html lang=\"%1\">").arg(lang)), qPrintable(html.left(200)));
    // Every word of the page in this language, none of the other's (outside
    // the command links, whose actions are English words).
    QString shown = html;
    shown.remove(QRegularExpression(QStringLiteral("href=\"[^\"]*\"")));
    const TLanguageStrings other(language.isEmpty() ? SourceDir() + QStringLiteral("/data/lang/Deutsch.lan")
                                                    : QString());
    for (const QString& key : PageWordKeys(ReadText(Shipped(page)))) {
        const QString words = strings.GetAppString(key);
        QVERIFY2(html.contains(words), qPrintable(key + QStringLiteral(" = ") + words));
        const QString otherWords = other.GetAppString(key);
        if (key != QLatin1String("Page.Lang") && otherWords != words)
            QVERIFY2(!shown.contains(otherWords), qPrintable(key + QStringLiteral(" = ") + otherWords));
    }
    // No word marker is left over; a title that looks like one is shown as it came.
    QVERIFY2(!QRegularExpression(QStringLiteral("\\{#(?!Page\\.Result\\.Follow\\})")).match(html).hasMatch(),
             qPrintable(html));
    if (page == QLatin1String("result_en.html"))
        QVERIFY(html.contains(QLatin1String(">{#Page.Result.Follow}</span>")));
}

// A language file with a few page words: those show, the rest are English.
void TestPageWords::languageWithoutWords()
{
    const QString file = m_env->Root() + QStringLiteral("/Few.lan");
    HermeticEnv::WriteFile(file, "[Info]\nLanguage=Few\n\n[AppRes]\nPage.Result.Play=Spiel\n");
    const TLanguageStrings few(file);
    QVERIFY(few.Loaded());
    TNameValueList list(
        QStringList{"SearchKey=words", "ID0=a1", "TITLE0=One", "DURATION0=1:00", "POPULARITY0=5"});
    const QString html =
        BuildResultPage(list, 1, Shipped("result_en.html"), QString(), few).value_or(QString());
    QVERIFY(html.contains(QLatin1String("</svg>Spiel</a>")));
    QVERIFY(html.contains(QLatin1String("</svg>Download</a>")));
    QVERIFY(html.contains(QLatin1String("<title>Search results</title>")));
    QVERIFY(html.contains(QLatin1String("<html lang=\"en\">")));
    QVERIFY(!html.contains(QLatin1String("{#")));
}

// A page shown as a file gets a filled copy of the same name in a private
// folder; one without words, or one that cannot be read, is used in place.
void TestPageWords::pageFile()
{
    const TFewWords german({{QStringLiteral("Page.Loading"), QStringLiteral("Wird geladen")}});
    const TFewWords english({});
    const QString plain = m_env->Root() + QStringLiteral("/plain.html");
    HermeticEnv::WriteFile(plain, "<p>{HEADLINE} no words</p>");
    QCOMPARE(PageFileWithWords(plain, german), plain);
    const QString missing = m_env->Root() + QStringLiteral("/none.html");
    QCOMPARE(PageFileWithWords(missing, german), missing);

    QDir().mkpath(m_env->Root() + QStringLiteral("/res"));
    const QString tpl = m_env->Root() + QStringLiteral("/res/wait.html");
    HermeticEnv::WriteFile(tpl, "<title>{#Page.Loading}</title>{#Page.Loading}&hellip;");
    const QString filled = PageFileWithWords(tpl, german);
    QVERIFY(filled != tpl);
    QCOMPARE(QFileInfo(filled).fileName(), QStringLiteral("wait.html"));
    QCOMPARE(QFileInfo(filled).dir().dirName(), QStringLiteral("res"));
    QCOMPARE(ReadText(filled), QStringLiteral("<title>Wird geladen</title>Wird geladen&hellip;"));
    const QFileInfo folder(QFileInfo(filled).dir().absolutePath() + QStringLiteral("/.."));
    QCOMPARE(QFile::permissions(folder.absoluteFilePath()) &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                  QFileDevice::WriteOther),
             QFileDevice::Permissions());
    // Another language replaces the copy; the template is untouched.
    QCOMPARE(PageFileWithWords(tpl, english), filled);
    QCOMPARE(ReadText(filled), QStringLiteral("<title>Loading</title>Loading&hellip;"));
    QCOMPARE(ReadText(tpl), QStringLiteral("<title>{#Page.Loading}</title>{#Page.Loading}&hellip;"));
}

QTEST_GUILESS_MAIN(TestPageWords)
#include "tst_PageWords.moc"
