// The PCRE2 wrapper the scraping runs on: options, UTF-8 groups, empty
// matches, and patterns from the settings that are broken or run away.
#include "HermeticEnv.h"
#include "PcreRegex.h"

#include <QtTest>

class TestPcreRegex : public QObject
{
    Q_OBJECT

private slots:
    void allGroup1_data();
    void allGroup1();
    void brokenPatterns();

private:
    // Being a member, it is built before the first slot runs and lasts until the last one is done.
    HermeticEnv m_env;
};

void TestPcreRegex::allGroup1_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("options");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QStringList>("groups");
    const int page = TPcreRegex::KUtf | TPcreRegex::KDotAll | TPcreRegex::KUngreedy;
    // Ungreedy ends the first match at the nearest closing tag, and dot-all lets the group run
    // over the line break in "a\nb".
    QTest::newRow("dot-all and ungreedy cut entries")
        << "<li>(.*)</li>" << page << "<li>a\nb</li><li>c</li>" << QStringList{"a\nb", "c"};
    // From the first tag the dot cannot get past the line break, so only the second entry matches.
    QTest::newRow("without options the dot stops at line breaks and is greedy")
        << "<li>(.*)</li>" << int(TPcreRegex::KUtf) << "<li>a\nb</li><li>c</li>" << QStringList{"c"};
    QTest::newRow("UTF-8 groups") << "<t>(.)</t>" << int(TPcreRegex::KUtf) << "<t>é</t><t>東</t>"
                                  << QStringList{"é", "東"};
    // In "éx" the first match is empty at é. The search then moves on by both bytes of é, takes
    // "x", and finds one more empty match at the end.
    QTest::newRow("empty matches advance by whole characters")
        << "(x*)" << int(TPcreRegex::KUtf) << "éx" << QStringList{"", "x", ""};
    QTest::newRow("caseless") << "<B>([a-z]+)</b>" << int(TPcreRegex::KCaseless) << "<b>Ab</B>"
                              << QStringList{"Ab"};
    // Each match adds an entry, an empty one if the group stayed unset, so two matches in "aa"
    // give two entries.
    QTest::newRow("group that did not take part")
        << "a(x)?" << int(TPcreRegex::KUtf) << "aa" << QStringList{"", ""};
}

void TestPcreRegex::allGroup1()
{
    QFETCH(QString, pattern);
    QFETCH(int, options);
    QFETCH(QString, subject);
    QFETCH(QStringList, groups);
    const TPcreRegex regex(pattern, options);
    QVERIFY2(regex.IsValid(), qPrintable(regex.ErrorText()));
    QStringList found;
    QVERIFY(regex.AllGroup1(subject.toUtf8(), found));
    QCOMPARE(found, groups);
    QString first;
    // The single search has to agree with the first entry of the full one.
    QCOMPARE(regex.FirstGroup1(subject.toUtf8(), first), !groups.isEmpty());
    QCOMPARE(first, groups.value(0));
}

void TestPcreRegex::brokenPatterns()
{
    QStringList found;
    QString first;
    const TPcreRegex broken(QStringLiteral("<li>(.*"), TPcreRegex::KUtf);
    QVERIFY(!broken.IsValid());
    QVERIFY(!broken.ErrorText().isEmpty());
    QVERIFY(!broken.AllGroup1("<li>x", found));
    QVERIFY(!broken.FirstGroup1("<li>x", first));

    // The subject matches, but without a group 1 there is nothing to return, so the call fails.
    const TPcreRegex noGroup(QStringLiteral("<li>"), TPcreRegex::KUtf);
    QVERIFY(!noGroup.FirstGroup1("<li>", first));

    // Catastrophic backtracking ends as a failure instead of freezing the program.
    const TPcreRegex runaway(QStringLiteral("(a+)+$"), TPcreRegex::KUtf);
    // Forty letters can be cut into runs in 2 to the power of 39 ways, and the closing b keeps
    // them all from reaching the end.
    QVERIFY(!runaway.AllGroup1(QByteArray(40, 'a') + "b", found));
    QVERIFY(found.isEmpty());
}

QTEST_GUILESS_MAIN(TestPcreRegex)
#include "tst_PcreRegex.moc"
