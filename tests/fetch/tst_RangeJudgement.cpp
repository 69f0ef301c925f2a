#include "RangeJudgement.h"

#include <QTest>

Q_DECLARE_METATYPE(TRangeVerdict::EAction)
Q_DECLARE_METATYPE(ERangeAnswer)

class TestRangeJudgement : public QObject
{
    Q_OBJECT

private slots:
    void parseContentRange_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        QTest::addColumn<qint64>("total");
        QTest::newRow("range") << QByteArray("bytes 100-199/1000") << 100LL << 199LL << 1000LL;
        QTest::newRow("unit in capitals, spaces around") << QByteArray("  BYTES 0-0/1 ") << 0LL << 0LL << 1LL;
        QTest::newRow("unsatisfied") << QByteArray("bytes */1000") << -1LL << -1LL << 1000LL;
        QTest::newRow("unknown total") << QByteArray("bytes 5-9/*") << 5LL << 9LL << -1LL;
        QTest::newRow("empty") << QByteArray() << -1LL << -1LL << -1LL;
        QTest::newRow("other unit") << QByteArray("items 1-2/3") << -1LL << -1LL << -1LL;
        QTest::newRow("negative first") << QByteArray("bytes -5-9/10") << -1LL << -1LL << -1LL;
        QTest::newRow("number too long for 64 bits")
            << QByteArray("bytes 0-1/99999999999999999999") << -1LL << -1LL << -1LL;
        QTest::newRow("trailing garbage") << QByteArray("bytes 0-1/2, bytes 3-4/5") << -1LL << -1LL << -1LL;
    }
    void parseContentRange()
    {
        QFETCH(QByteArray, value);
        const TContentRange range = ParseContentRange(value);
        QTEST(range.First, "first");
        QTEST(range.Last, "last");
        QTEST(range.Total, "total");
    }

    void judge_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::addColumn<TRangeVerdict::EAction>("action");
        QTest::addColumn<ERangeAnswer>("answer");
        QTest::addColumn<qint64>("total");

        using V = TRangeVerdict;
        using A = ERangeAnswer;
        QTest::newRow("the rest of the same stream")
            << 400LL << 1000LL << 206 << 600LL << QByteArray("bytes 400-999/1000") << V::KAppend << A::KContinued
            << 1000LL;
        QTest::newRow("the rest, total not known before")
            << 400LL << 0LL << 206 << 600LL << QByteArray("bytes 400-999/1000") << V::KAppend << A::KContinued
            << 1000LL;
        QTest::newRow("the rest without a Content-Length")
            << 400LL << 1000LL << 206 << -1LL << QByteArray("bytes 400-999/1000") << V::KAppend
            << A::KContinued << 1000LL;
        QTest::newRow("another offset") << 400LL << 1000LL << 206 << 500LL << QByteArray("bytes 500-999/1000")
                                        << V::KRefuse << A::KWrongLength << 0LL;
        QTest::newRow("another total") << 400LL << 1000LL << 206 << 800LL << QByteArray("bytes 400-1199/1200")
                                       << V::KRefuse << A::KWrongLength << 0LL;
        QTest::newRow("not up to the end") << 400LL << 1000LL << 206 << 100LL
                                           << QByteArray("bytes 400-499/1000") << V::KRefuse << A::KWrongLength
                                           << 0LL;
        QTest::newRow("length disagrees with the range")
            << 400LL << 1000LL << 206 << 10LL << QByteArray("bytes 400-999/1000") << V::KRefuse
            << A::KWrongLength << 0LL;
        QTest::newRow("unknown total") << 400LL << 1000LL << 206 << 600LL << QByteArray("bytes 400-999/*")
                                       << V::KRefuse << A::KWrongLength << 0LL;
        QTest::newRow("206 without Content-Range")
            << 400LL << 1000LL << 206 << 600LL << QByteArray() << V::KRefuse << A::KWrongLength << 0LL;
        QTest::newRow("range ignored: the whole stream again")
            << 400LL << 1000LL << 200 << 1000LL << QByteArray() << V::KFromZero << A::KRestarted << 1000LL;
        QTest::newRow("nothing beyond the kept bytes, lengths agree")
            << 1000LL << 1000LL << 416 << 0LL << QByteArray("bytes */1000") << V::KComplete << A::KComplete
            << 1000LL;
        QTest::newRow("nothing beyond, another total")
            << 1000LL << 1000LL << 416 << 0LL << QByteArray("bytes */2000") << V::KRefuse << A::KWrongLength
            << 0LL;
        QTest::newRow("nothing beyond, no Content-Range")
            << 1000LL << 1000LL << 416 << 0LL << QByteArray() << V::KRefuse << A::KWrongLength << 0LL;
        QTest::newRow("an error page is not about ranges")
            << 400LL << 1000LL << 403 << 7LL << QByteArray() << V::KNotJudged << A::KWhole << 0LL;
        QTest::newRow("a redirect is not about ranges")
            << 400LL << 1000LL << 302 << 0LL << QByteArray() << V::KNotJudged << A::KWhole << 0LL;
    }
    void judge()
    {
        QFETCH(qint64, offset);
        QFETCH(qint64, expected);
        QFETCH(int, status);
        QFETCH(qint64, length);
        QFETCH(QByteArray, contentRange);
        const TRangeVerdict verdict = JudgeRange({offset, expected}, {status, length, contentRange});
        QTEST(verdict.Action, "action");
        QTEST(verdict.Answer, "answer");
        if (verdict.Action != TRangeVerdict::KRefuse && verdict.Action != TRangeVerdict::KNotJudged)
            QTEST(verdict.Total, "total");
        // A refusal always says why; nothing else carries a reason.
        QCOMPARE(verdict.Reason.isEmpty(), verdict.Action != TRangeVerdict::KRefuse);
    }
};

QTEST_GUILESS_MAIN(TestRangeJudgement)
#include "tst_RangeJudgement.moc"
