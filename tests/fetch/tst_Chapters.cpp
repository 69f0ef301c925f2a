// A video's chapters as the extractor's answer lists them, and the list the
// program cuts tracks from: hostile and broken lists give a sound one or none.
#include "Chapters.h"
#include "ExtractorAnswer.h"

#include <QtTest>

#include <limits>

Q_DECLARE_METATYPE(TChapterList)

namespace {

// A video answer with a media address and these "chapters" (raw JSON).
QByteArray Answer(const QByteArray& chapters, const QByteArray& duration = "600")
{
    return "{\"id\": \"abc\", \"title\": \"Whole Album\", \"duration\": " + duration +
           ", \"url\": \"https://media.example/a.m4a\", \"acodec\": \"mp4a.40.2\", \"vcodec\": \"none\","
           " \"chapters\": " +
           chapters + "}";
}

QString Starts(const TChapterList& chapters)
{
    QStringList parts;
    for (const TChapter& c : chapters)
        parts << QStringLiteral("%1-%2 %3").arg(c.Start).arg(c.End).arg(c.Title);
    return parts.join(QStringLiteral(" | "));
}

} // namespace

class TestChapters : public QObject
{
    Q_OBJECT

private slots:
    // What the answer's list becomes: starts in order, each ending where the
    // next starts, the first from 0, the last to the duration.
    void answerChapters_data()
    {
        QTest::addColumn<QByteArray>("chapters");
        QTest::addColumn<QString>("expected");
        QTest::newRow("as the site lists them")
            << QByteArray(R"([{"start_time": 0.0, "end_time": 200.5, "title": "One"},
                              {"start_time": 200.5, "end_time": 410, "title": "Two"},
                              {"start_time": 410, "end_time": 600, "title": "Three"}])")
            << "0-200.5 One | 200.5-410 Two | 410-600 Three";
        QTest::newRow("out of order, a lead-in, a gap")
            << QByteArray(R"([{"start_time": 410, "end_time": 500, "title": "Three"},
                              {"start_time": 5, "end_time": 190, "title": "One"},
                              {"start_time": 200, "end_time": 400, "title": "Two"}])")
            << "0-200 One | 200-410 Two | 410-600 Three";
        QTest::newRow("a start twice, one past the end, one negative, one no number")
            << QByteArray(R"([{"start_time": 0, "title": "One"}, {"start_time": 100, "title": "Two"},
                              {"start_time": 100, "title": "Again"}, {"start_time": 700, "title": "Late"},
                              {"start_time": -3, "title": "Early"}, {"start_time": "x", "title": "Text"},
                              {"title": "None"}, {"start_time": 100.0004, "title": "Too close"}])")
            << "0-100 One | 100-600 Two";
        QTest::newRow("titles: empty, markup, line breaks")
            << QByteArray(R"([{"start_time": 0, "title": ""}, {"start_time": 60, "title": "<b>A</b>\nB\tC"},
                              {"start_time": 120}])")
            << "0-60 Track 1 | 60-120 <b>A</b> B C | 120-600 Track 3";
        QTest::newRow("one chapter is the whole song")
            << QByteArray(R"([{"start_time": 0, "title": "All"}])") << QString();
        QTest::newRow("not a list") << QByteArray(R"({"start_time": 0})") << QString();
        QTest::newRow("none") << QByteArray("null") << QString();
    }
    void answerChapters()
    {
        QFETCH(QByteArray, chapters);
        QFETCH(QString, expected);
        TExtractorVideo video;
        QString why;
        QVERIFY2(ParseExtractorVideo(Answer(chapters), QStringLiteral("https://site.example/v"), video, why),
                 qPrintable(why));
        QCOMPARE(Starts(video.Chapters), expected);
        // The one video of a list answer carries the same.
        TExtractorList list;
        QVERIFY(ParseExtractorList(Answer(chapters), QStringLiteral("https://site.example/v"), list, why));
        QCOMPARE(list.Entries.size(), 1);
        QCOMPARE(Starts(list.Entries.first().Chapters), expected);
    }

    // Without a duration the last chapter keeps its own end; more chapters
    // than a track number counts are none.
    void limits()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QCOMPARE(Starts(Chapters::Normalized({{0, 10, "A"}, {10, 25, "B"}})),
                 QStringLiteral("0-10 A | 10-25 B"));
        QCOMPARE(Starts(Chapters::Normalized({{0, 10, "A"}, {10, nan, "B"}, {nan, 3, "C"}})),
                 QStringLiteral("0-10 A | 10-0 B"));
        TChapterList many;
        for (int i = 0; i <= Chapters::KMaxChapters; ++i)
            many.append({double(i), 0, QStringLiteral("T")});
        QVERIFY(Chapters::Normalized(many).isEmpty());
        many.removeLast();
        QCOMPARE(Chapters::Normalized(many).size(), Chapters::KMaxChapters);
    }

    // The task's line gives back the list; a line from elsewhere is read as
    // guardedly as an answer.
    void textRoundTrip()
    {
        const TChapterList chapters = Chapters::Normalized({{0, 0, "Ä \"quoted\""}, {61.5, 0, "B=C;D"}}, 130);
        QCOMPARE(Chapters::FromText(Chapters::ToText(chapters)), chapters);
        QVERIFY(Chapters::FromText(QStringLiteral("not json")).isEmpty());
        QCOMPARE(Starts(Chapters::FromText(QStringLiteral(
                     R"([{"start":5,"title":"A"},{"start":-1,"title":"B"},{"start":9,"end":20}])"))),
                 QStringLiteral("0-9 A | 9-20 Track 2"));
    }

    void timeText_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0:00";
        QTest::newRow("minutes") << 125.9 << "2:05";
        QTest::newRow("hours") << 3723.0 << "1:02:03";
        QTest::newRow("no number") << std::numeric_limits<double>::infinity() << "0:00";
    }
    void timeText()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(Chapters::TimeText(seconds), text);
    }
};

QTEST_GUILESS_MAIN(TestChapters)
#include "tst_Chapters.moc"
