/*
 * Pins down the decisions behind continuing a broken-off download: what a Content-Range header
 * says, whether an answer fits the bytes already kept, whether asking for the rest is possible at
 * all, and which validator names a stream. The functions under test take plain values and return
 * plain results, so no network is needed and the slots do not depend on each other. Each slot
 * reads its rows from its _data partner. The rows of judge() mostly change one value of a good
 * answer, so that a refusal can be traced to that value.
 */
#include "RangeJudgement.h"

#include <QTest>

// Qt Test stores table cells by meta type, so both enums must be declared before the class uses
// them as columns.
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
        // This form names no range, only the total, so first and last stay at -1, the mark for a
        // value that is not known.
        QTest::newRow("unsatisfied") << QByteArray("bytes */1000") << -1LL << -1LL << 1000LL;
        QTest::newRow("unknown total") << QByteArray("bytes 5-9/*") << 5LL << 9LL << -1LL;
        QTest::newRow("empty") << QByteArray() << -1LL << -1LL << -1LL;
        QTest::newRow("other unit") << QByteArray("items 1-2/3") << -1LL << -1LL << -1LL;
        QTest::newRow("negative first") << QByteArray("bytes -5-9/10") << -1LL << -1LL << -1LL;
        // The limit for 64 bits is 9223372036854775807. One unreadable number voids the whole
        // header, so the readable 0 and 1 are dropped as well.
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
        // The offset is the number of bytes already kept and expected is the length of the whole
        // stream, with 0 for a length that was never learned.
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::addColumn<QByteArray>("validator"); // of the answer; the kept bytes' is "\"v1\""
        QTest::addColumn<TRangeVerdict::EAction>("action");
        QTest::addColumn<ERangeAnswer>("answer");
        QTest::addColumn<qint64>("total");

        using V = TRangeVerdict;
        using A = ERangeAnswer;
        const QByteArray same("\"v1\"");
        // With 400 bytes kept, the rest starts at 400 and ends at 999, the last byte of 1000. That
        // is 600 bytes, which agrees with the length column.
        QTest::newRow("the rest of the same stream")
            << 400LL << 1000LL << 206 << 600LL << QByteArray("bytes 400-999/1000") << same << V::KAppend
            << A::KContinued << 1000LL;
        // A length of -1 means that none was announced. The range alone then has to prove that the
        // rest fits.
        QTest::newRow("the rest without a Content-Length")
            << 400LL << 1000LL << 206 << -1LL << QByteArray("bytes 400-999/1000") << same << V::KAppend
            << A::KContinued << 1000LL;
        // All the numbers fit here and only the tag differs. Appending would join the halves of
        // two different streams.
        QTest::newRow("the rest of a changed stream of the same length")
            << 400LL << 1000LL << 206 << 600LL << QByteArray("bytes 400-999/1000") << QByteArray("\"v2\"")
            << V::KRefuse << A::KWrongLength << 0LL;
        QTest::newRow("the rest, the answer names no validator")
            << 400LL << 1000LL << 206 << 600LL << QByteArray("bytes 400-999/1000") << QByteArray()
            << V::KRefuse << A::KWrongLength << 0LL;
        // Without an earlier total there is nothing to hold the answer's 1000 against, so the
        // matching tag is not enough.
        QTest::newRow("the rest, total not known before")
            << 400LL << 0LL << 206 << 600LL << QByteArray("bytes 400-999/1000") << same << V::KRefuse
            << A::KWrongLength << 0LL;
        // Appending from byte 500 would leave out bytes 400 to 499.
        QTest::newRow("another offset") << 400LL << 1000LL << 206 << 500LL << QByteArray("bytes 500-999/1000")
                                        << same << V::KRefuse << A::KWrongLength << 0LL;
        // The answer agrees with itself, as 400 to 1199 is 800 bytes, but its total of 1200 is not
        // the 1000 known before.
        QTest::newRow("another total") << 400LL << 1000LL << 206 << 800LL << QByteArray("bytes 400-1199/1200")
                                       << same << V::KRefuse << A::KWrongLength << 0LL;
        QTest::newRow("not up to the end")
            << 400LL << 1000LL << 206 << 100LL << QByteArray("bytes 400-499/1000") << same << V::KRefuse
            << A::KWrongLength << 0LL;
        QTest::newRow("length disagrees with the range")
            << 400LL << 1000LL << 206 << 10LL << QByteArray("bytes 400-999/1000") << same << V::KRefuse
            << A::KWrongLength << 0LL;
        QTest::newRow("unknown total") << 400LL << 1000LL << 206 << 600LL << QByteArray("bytes 400-999/*")
                                       << same << V::KRefuse << A::KWrongLength << 0LL;
        QTest::newRow("206 without Content-Range") << 400LL << 1000LL << 206 << 600LL << QByteArray() << same
                                                   << V::KRefuse << A::KWrongLength << 0LL;
        // A 200 brings the stream from its first byte. Nothing is joined to the kept bytes, so the
        // changed tag does no harm.
        QTest::newRow("range ignored or stream changed: the whole stream again")
            << 400LL << 1000LL << 200 << 1000LL << QByteArray() << QByteArray("\"v2\"") << V::KFromZero
            << A::KRestarted << 1000LL;
        // Byte 1000 does not exist in a stream of 1000 bytes, so this 416 confirms that the kept
        // bytes are the whole stream.
        QTest::newRow("nothing beyond the kept bytes, lengths agree")
            << 1000LL << 1000LL << 416 << 0LL << QByteArray("bytes */1000") << same << V::KComplete
            << A::KComplete << 1000LL;
        // The total of 400 equals what is kept but not the expected 1000. Taking this as complete
        // would pass off a cut stream as whole.
        QTest::newRow("416 naming the kept length of a longer stream")
            << 400LL << 1000LL << 416 << 0LL << QByteArray("bytes */400") << same << V::KRefuse
            << A::KWrongLength << 0LL;
        QTest::newRow("416 when the stream's length was never known")
            << 400LL << 0LL << 416 << 0LL << QByteArray("bytes */400") << same << V::KRefuse
            << A::KWrongLength << 0LL;
        QTest::newRow("nothing beyond, another total")
            << 1000LL << 1000LL << 416 << 0LL << QByteArray("bytes */2000") << same << V::KRefuse
            << A::KWrongLength << 0LL;
        QTest::newRow("nothing beyond, no Content-Range")
            << 1000LL << 1000LL << 416 << 0LL << QByteArray() << same << V::KRefuse << A::KWrongLength << 0LL;
        QTest::newRow("an error page is not about ranges")
            << 400LL << 1000LL << 403 << 7LL << QByteArray() << QByteArray() << V::KNotJudged << A::KWhole
            << 0LL;
        QTest::newRow("a redirect is not about ranges") << 400LL << 1000LL << 302 << 0LL << QByteArray()
                                                        << QByteArray() << V::KNotJudged << A::KWhole << 0LL;
        QTest::newRow("whole stream asked, whole stream sent")
            << 0LL << 0LL << 200 << 1000LL << QByteArray() << same << V::KNotJudged << A::KWhole << 0LL;
        // No range was asked for at offset 0, so a 206 with the first 500 bytes must not pass as
        // the whole stream.
        QTest::newRow("whole stream asked, a part sent")
            << 0LL << 0LL << 206 << 500LL << QByteArray("bytes 0-499/1000") << same << V::KRefuse
            << A::KWrongLength << 0LL;
    }
    void judge()
    {
        QFETCH(qint64, offset);
        QFETCH(qint64, expected);
        QFETCH(int, status);
        QFETCH(qint64, length);
        QFETCH(QByteArray, contentRange);
        QFETCH(QByteArray, validator);
        const TRangeVerdict verdict =
            JudgeRange({offset, expected, QByteArray("\"v1\"")}, {status, length, contentRange, validator});
        QTEST(verdict.Action, "action");
        QTEST(verdict.Answer, "answer");
        // The total of a refused or unjudged answer is not compared; the 0 in those rows only
        // fills the column.
        if (verdict.Action != TRangeVerdict::KRefuse && verdict.Action != TRangeVerdict::KNotJudged)
            QTEST(verdict.Total, "total");
        // A refusal always says why; nothing else carries a reason.
        QCOMPARE(verdict.Reason.isEmpty(), verdict.Action != TRangeVerdict::KRefuse);
    }

    void mayContinue_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<QByteArray>("validator");
        QTest::addColumn<bool>("may");
        QTest::newRow("a known stream") << 400LL << 1000LL << QByteArray("\"v1\"") << true;
        // Having every byte still allows a request, whose 416 answer then confirms completeness.
        // One byte more, as in the row with 1001, does not.
        QTest::newRow("all of a known stream") << 1000LL << 1000LL << QByteArray("\"v1\"") << true;
        QTest::newRow("nothing kept") << 0LL << 1000LL << QByteArray("\"v1\"") << false;
        QTest::newRow("length not known") << 400LL << 0LL << QByteArray("\"v1\"") << false;
        QTest::newRow("no validator") << 400LL << 1000LL << QByteArray() << false;
        QTest::newRow("more kept than the stream has") << 1001LL << 1000LL << QByteArray("\"v1\"") << false;
    }
    void mayContinue()
    {
        QFETCH(qint64, offset);
        QFETCH(qint64, expected);
        QFETCH(QByteArray, validator);
        QTEST(MayContinue({offset, expected, validator}), "may");
    }

    void streamValidator_data()
    {
        QTest::addColumn<QByteArray>("etag");
        QTest::addColumn<QByteArray>("lastModified");
        QTest::addColumn<QByteArray>("validator");
        const QByteArray date("Tue, 15 Dec 2026 22:00:00 GMT");
        QTest::newRow("strong tag first") << QByteArray("\"abc\"") << date << QByteArray("\"abc\"");
        // A weak tag only promises equivalent content, not equal bytes, so it cannot vouch for
        // joining two parts. The date takes its place, and without a date there is no validator.
        QTest::newRow("weak tag: the date") << QByteArray("W/\"abc\"") << date << date;
        QTest::newRow("weak tag alone: none") << QByteArray("W/\"abc\"") << QByteArray() << QByteArray();
        QTest::newRow("date alone") << QByteArray() << date << date;
        QTest::newRow("unquoted tag: the date") << QByteArray("abc") << date << date;
        QTest::newRow("neither") << QByteArray() << QByteArray() << QByteArray();
    }
    void streamValidator()
    {
        QFETCH(QByteArray, etag);
        QFETCH(QByteArray, lastModified);
        QTEST(StreamValidator(etag, lastModified), "validator");
    }
};

QTEST_GUILESS_MAIN(TestRangeJudgement)
#include "tst_RangeJudgement.moc"
