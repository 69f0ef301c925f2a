#include "AnswerPolicy.h"

#include <QTest>

Q_DECLARE_METATYPE(TAnswerRequest)
Q_DECLARE_METATYPE(TAnswerVerdict::EAction)
Q_DECLARE_METATYPE(TRangeVerdict::EAction)
Q_DECLARE_METATYPE(ERangeAnswer)
Q_DECLARE_METATYPE(ERecordState)
Q_DECLARE_METATYPE(std::optional<ERangeAnswer>)
Q_DECLARE_METATYPE(std::optional<TStreamRecord>)

namespace {

const QByteArray kTag("\"v1\"");
const QByteArray kDate("Tue, 15 Dec 2026 22:00:00 GMT");

// How a request for the kept bytes goes out, as the worker builds it.
enum class EKind
{
    Text,       // an answer kept in memory
    TempFile,   // a file written to a temporary file first
    Direct,     // the download worker's file, written in place
    DirectShut, // that file, which could not be opened
    Parts,      // the direct file, fetched in parts
};

TAnswerRequest Request(EKind kind, qint64 offset, qint64 last = -1, bool binary = false, qint64 limit = 0)
{
    TAnswerRequest request;
    request.ToFile = kind != EKind::Text;
    request.DirectFile = kind == EKind::Direct || kind == EKind::DirectShut || kind == EKind::Parts;
    request.TargetOpen = request.DirectFile && kind != EKind::DirectShut;
    request.InParts = kind == EKind::Parts;
    request.BinaryData = binary;
    request.Limit = limit;
    request.Range = {offset, offset > 0 ? 1000 : 0, offset > 0 ? kTag : QByteArray(), last};
    return request;
}

} // namespace

class TestAnswerPolicy : public QObject
{
    Q_OBJECT

private slots:
    // Lines as the client hands them over, one answer after a redirect.
    void readAnswerHeader_data()
    {
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QByteArray>("statusLine");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::addColumn<QByteArray>("etag");
        QTest::addColumn<QByteArray>("lastModified");
        QTest::addColumn<bool>("chunked");
        QTest::newRow("a range answer")
            << QList<QByteArray>{"HTTP/1.1 206 Partial Content\r\n", "Content-Range: bytes 400-999/1000\r\n",
                                 "ETag: \"v1\"\r\n", "Last-Modified: " + kDate + "\r\n", "\r\n"}
            << QByteArray("HTTP/1.1 206 Partial Content") << QByteArray("bytes 400-999/1000") << kTag << kDate
            << false;
        QTest::newRow("names in any case, spaces around values")
            << QList<QByteArray>{"HTTP/1.1 200 OK\r\n", "content-RANGE:   bytes */5  \r\n", "etag:\"x\"\r\n"}
            << QByteArray("HTTP/1.1 200 OK") << QByteArray("bytes */5") << QByteArray("\"x\"") << QByteArray()
            << false;
        QTest::newRow("a redirect's headers are forgotten")
            << QList<QByteArray>{"HTTP/1.1 302 Found\r\n",
                                 "Content-Range: bytes 0-1/2\r\n",
                                 "ETag: \"old\"\r\n",
                                 "Last-Modified: " + kDate + "\r\n",
                                 "Transfer-Encoding: chunked\r\n",
                                 "\r\n",
                                 "HTTP/1.1 200 OK\r\n",
                                 "Content-Length: 9\r\n"}
            << QByteArray("HTTP/1.1 200 OK") << QByteArray() << QByteArray() << QByteArray() << false;
        QTest::newRow("chunked as the last coding")
            << QList<QByteArray>{"HTTP/1.1 200 OK\r\n", "Transfer-Encoding: gzip, Chunked\r\n"}
            << QByteArray("HTTP/1.1 200 OK") << QByteArray() << QByteArray() << QByteArray() << true;
        QTest::newRow("chunked before another coding does not frame the body")
            << QList<QByteArray>{"HTTP/1.1 200 OK\r\n", "Transfer-Encoding: chunked, gzip\r\n"}
            << QByteArray("HTTP/1.1 200 OK") << QByteArray() << QByteArray() << QByteArray() << false;
        QTest::newRow("lines without a name are passed over")
            << QList<QByteArray>{"HTTP/2 200\r\n", ": bytes 0-1/2\r\n", "ETag \"v1\"\r\n", "garbage\r\n"}
            << QByteArray("HTTP/2 200") << QByteArray() << QByteArray() << QByteArray() << false;
        QTest::newRow("a name ending in a known one is another header")
            << QList<QByteArray>{"HTTP/1.1 200 OK\r\n", "X-ETag: \"v1\"\r\n",
                                 "X-Content-Range: bytes 0-1/2\r\n"}
            << QByteArray("HTTP/1.1 200 OK") << QByteArray() << QByteArray() << QByteArray() << false;
    }
    void readAnswerHeader()
    {
        QFETCH(QList<QByteArray>, lines);
        TAnswerHead head;
        for (const QByteArray& line : lines)
            ReadAnswerHeader(head, line);
        QTEST(head.StatusLine, "statusLine");
        QTEST(head.ContentRange, "contentRange");
        QTEST(head.ETag, "etag");
        QTEST(head.LastModified, "lastModified");
        QTEST(head.Chunked, "chunked");
    }

    // The task keeps 400 bytes of a stream of 1000 ("v1") unless told otherwise.
    void continuationAsk_data()
    {
        QTest::addColumn<qint64>("resumeFrom");
        QTest::addColumn<qint64>("taskTotal");
        QTest::addColumn<QByteArray>("taskValidator");
        QTest::addColumn<qint64>("held");
        QTest::addColumn<ERecordState>("state");
        QTest::addColumn<qint64>("recordTotal");
        QTest::addColumn<QByteArray>("recordValidator");
        QTest::addColumn<qint64>("offset"); // 0: the whole stream is asked for anew
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QByteArray>("validator");
        using S = ERecordState;
        const QByteArray other("\"v2\"");
        QTest::newRow("task and record agree")
            << 400LL << 1000LL << kTag << 400LL << S::KPresent << 1000LL << kTag << 400LL << 1000LL << kTag;
        QTest::newRow("record alone names the stream") << 400LL << 0LL << QByteArray() << 400LL << S::KPresent
                                                       << 1000LL << kTag << 400LL << 1000LL << kTag;
        QTest::newRow("record of another validator") << 400LL << 1000LL << kTag << 400LL << S::KPresent
                                                     << 1000LL << other << 0LL << 0LL << QByteArray();
        QTest::newRow("record of another length") << 400LL << 1000LL << kTag << 400LL << S::KPresent << 2000LL
                                                  << kTag << 0LL << 0LL << QByteArray();
        QTest::newRow("file without a record where records are kept")
            << 400LL << 1000LL << kTag << 400LL << S::KAbsent << 0LL << QByteArray() << 0LL << 0LL
            << QByteArray();
        QTest::newRow("no records on this file system: the task's word")
            << 400LL << 1000LL << kTag << 400LL << S::KUnsupported << 0LL << QByteArray() << 400LL << 1000LL
            << kTag;
        QTest::newRow("no records and the task knows no validator")
            << 400LL << 1000LL << QByteArray() << 400LL << S::KUnsupported << 0LL << QByteArray() << 0LL
            << 0LL << QByteArray();
        QTest::newRow("the file holds less than the task kept: only what it holds")
            << 400LL << 1000LL << kTag << 250LL << S::KPresent << 1000LL << kTag << 250LL << 1000LL << kTag;
        QTest::newRow("the file holds more than the task kept: only what was kept")
            << 400LL << 1000LL << kTag << 900LL << S::KPresent << 1000LL << kTag << 400LL << 1000LL << kTag;
        QTest::newRow("the file is empty")
            << 400LL << 1000LL << kTag << 0LL << S::KPresent << 1000LL << kTag << 0LL << 0LL << QByteArray();
        QTest::newRow("more kept than the recorded stream has")
            << 1200LL << 0LL << QByteArray() << 1200LL << S::KPresent << 1000LL << kTag << 0LL << 0LL
            << QByteArray();
        QTest::newRow("an empty record names no stream")
            << 400LL << 0LL << QByteArray() << 400LL << S::KPresent << 0LL << QByteArray() << 0LL << 0LL
            << QByteArray();
    }
    void continuationAsk()
    {
        QFETCH(qint64, resumeFrom);
        QFETCH(qint64, taskTotal);
        QFETCH(QByteArray, taskValidator);
        QFETCH(qint64, held);
        QFETCH(ERecordState, state);
        QFETCH(qint64, recordTotal);
        QFETCH(QByteArray, recordValidator);
        const TRangeAsk ask = ContinuationAsk({resumeFrom, taskTotal, taskValidator}, held, state,
                                              {recordTotal, recordValidator});
        QTEST(ask.Offset, "offset");
        QTEST(ask.ExpectedTotal, "total");
        QTEST(ask.Validator, "validator");
        QCOMPARE(ask.Last, -1);
    }

    void partAsk_data()
    {
        QTest::addColumn<qint64>("next");
        QTest::addColumn<qint64>("held");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("total");
        QTest::newRow("the file holds the parts before") << 300LL << 300LL << 300LL << 1000LL;
        QTest::newRow("the file was cut under the parts: from the start") << 300LL << 200LL << 0LL << 0LL;
        QTest::newRow("more in the file than fetched: the part continues the fetch")
            << 300LL << 500LL << 300LL << 1000LL;
    }
    void partAsk()
    {
        QFETCH(qint64, next);
        QFETCH(qint64, held);
        const TRangeAsk ask = PartAsk({next, 1000, kTag}, held);
        QTEST(ask.Offset, "offset");
        QTEST(ask.ExpectedTotal, "total");
        QCOMPARE(ask.Validator, ask.Offset > 0 ? kTag : QByteArray());
    }

    void withPartEnd_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("total"); // 0: not known yet
        QTest::addColumn<qint64>("chunk");
        QTest::addColumn<qint64>("last");
        QTest::newRow("the first part of an unknown stream") << 0LL << 0LL << 300LL << 299LL;
        QTest::newRow("a middle part") << 300LL << 1000LL << 300LL << 599LL;
        QTest::newRow("the last part ends with the stream") << 900LL << 1000LL << 300LL << 999LL;
        QTest::newRow("a part exactly to the end") << 700LL << 1000LL << 300LL << 999LL;
        QTest::newRow("one byte parts") << 5LL << 1000LL << 1LL << 5LL;
        QTest::newRow("whole already: the rest as ever") << 1000LL << 1000LL << 300LL << -1LL;
        QTest::newRow("no part size: the rest as ever") << 300LL << 1000LL << 0LL << -1LL;
    }
    void withPartEnd()
    {
        QFETCH(qint64, offset);
        QFETCH(qint64, total);
        QFETCH(qint64, chunk);
        const TRangeAsk ask = WithPartEnd({offset, total, kTag}, chunk);
        QTEST(ask.Last, "last");
        QCOMPARE(ask.Offset, offset);
        QCOMPARE(ask.ExpectedTotal, total);
    }

    void statusReason_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::newRow("with a phrase") << QByteArray("HTTP/1.1 404 Not Found") << 404 << "HTTP 404 Not Found";
        QTest::newRow("without a phrase") << QByteArray("HTTP/2 503") << 503 << "HTTP 503";
        QTest::newRow("a line naming another status") << QByteArray("HTTP/1.1 200 OK") << 500 << "HTTP 500";
        QTest::newRow("no line") << QByteArray() << 502 << "HTTP 502";
        QTest::newRow("a phrase cut at 200 characters")
            << QByteArray("HTTP/1.1 418 ") + QByteArray(300, 'x') << 418
            << QStringLiteral("HTTP 418 ") + QString(196, QLatin1Char('x'));
    }
    void statusReason()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, status);
        QTEST(StatusReason(line, status), "reason");
    }

    // The kept bytes are 400 of a stream of 1000 ("v1") where an offset is given.
    void judgeAnswer_data()
    {
        QTest::addColumn<TAnswerRequest>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::addColumn<QByteArray>("etag");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<TAnswerVerdict::EAction>("action");
        QTest::addColumn<QString>("reason"); // a part of it; empty: none
        QTest::addColumn<TRangeVerdict::EAction>("range");
        QTest::addColumn<std::optional<ERangeAnswer>>("answer");
        QTest::addColumn<bool>("temp");
        QTest::addColumn<std::optional<TStreamRecord>>("starts");

        using A = TAnswerVerdict;
        using R = TRangeVerdict;
        using E = ERangeAnswer;
        using K = EKind;
        const std::optional<ERangeAnswer> none;
        const std::optional<TStreamRecord> nothing;
        const QByteArray noRange;
        const auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };

        row("text with a length") << Request(K::Text, 0) << 200 << 10LL << noRange << kTag << false
                                  << A::KRead << "" << R::KNotJudged << none << false
                                  << std::optional(TStreamRecord{10, kTag});
        row("text without a length") << Request(K::Text, 0) << 200 << -1LL << noRange << kTag << false
                                     << A::KRead << "" << R::KNotJudged << none << false
                                     << std::optional(TStreamRecord{});
        row("binary text without a length")
            << Request(K::Text, 0, -1, true) << 200 << -1LL << noRange << kTag << false << A::KRefuse
            << "no Content-Length" << R::KNotJudged << none << false << nothing;
        row("binary text in chunks") << Request(K::Text, 0, -1, true) << 200 << -1LL << noRange << kTag
                                     << true << A::KRead << "" << R::KNotJudged << none << false
                                     << std::optional(TStreamRecord{});
        row("a file goes to a temporary file first")
            << Request(K::TempFile, 0) << 200 << 10LL << noRange << kTag << false << A::KRead << ""
            << R::KNotJudged << none << true << std::optional(TStreamRecord{10, kTag});
        row("a file without a length")
            << Request(K::TempFile, 0) << 200 << -1LL << noRange << kTag << false << A::KRefuse
            << "no Content-Length" << R::KNotJudged << none << false << nothing;
        row("a file in chunks") << Request(K::Direct, 0) << 200 << -1LL << noRange << QByteArray() << true
                                << A::KRead << "" << R::KNotJudged << none << false
                                << std::optional(TStreamRecord{});
        row("a direct file that could not be opened")
            << Request(K::DirectShut, 0) << 200 << 10LL << noRange << kTag << false << A::KRefuse
            << "cannot write the target file" << R::KNotJudged << none << false << nothing;
        row("over the limit") << Request(K::Text, 0, -1, false, 9) << 200 << 10LL << noRange << kTag << false
                              << A::KRefuse << "larger than the limit of 9 bytes" << R::KNotJudged << none
                              << false << nothing;
        row("at the limit") << Request(K::Text, 0, -1, false, 10) << 200 << 10LL << noRange << kTag << false
                            << A::KRead << "" << R::KNotJudged << none << false
                            << std::optional(TStreamRecord{10, kTag});
        row("an error status") << Request(K::Direct, 0) << 503 << 10LL << noRange << kTag << false
                               << A::KRefuse << "HTTP 503 Service Unavailable" << R::KNotJudged << none
                               << false << nothing;
        row("an address no longer served")
            << Request(K::Direct, 400) << 404 << 10LL << noRange << kTag << false << A::KRefuse
            << "HTTP 404 Not Found" << R::KNotJudged << std::optional(E::KExpired) << false << nothing;
        row("forbidden is expired too")
            << Request(K::Text, 0) << 403 << 10LL << noRange << kTag << false << A::KRefuse << "HTTP 403"
            << R::KNotJudged << std::optional(E::KExpired) << false << nothing;
        row("gone is expired too") << Request(K::Text, 0) << 410 << 10LL << noRange << kTag << false
                                   << A::KRefuse << "HTTP 410" << R::KNotJudged << std::optional(E::KExpired)
                                   << false << nothing;
        row("a redirect's end without a body")
            << Request(K::Text, 0) << 302 << 0LL << noRange << kTag << false << A::KRead << ""
            << R::KNotJudged << none << false << nothing;
        row("the rest of the kept stream")
            << Request(K::Direct, 400) << 206 << 600LL << QByteArray("bytes 400-999/1000") << kTag << false
            << A::KRead << "" << R::KAppend << std::optional(E::KContinued) << false << nothing;
        row("the rest of a changed stream")
            << Request(K::Direct, 400) << 206 << 600LL << QByteArray("bytes 400-999/1000")
            << QByteArray("\"v2\"") << false << A::KRefuse << "the stream changed" << R::KRefuse
            << std::optional(E::KWrongLength) << false << nothing;
        row("the range ignored: the whole stream from the start")
            << Request(K::Direct, 400) << 200 << 1000LL << noRange << QByteArray("\"v2\"") << false
            << A::KRead << "" << R::KFromZero << std::optional(E::KRestarted) << false
            << std::optional(TStreamRecord{1000, "\"v2\""});
        row("the range ignored, and no length: the kept bytes are dropped all the same")
            << Request(K::Direct, 400) << 200 << -1LL << noRange << kTag << false << A::KRefuse
            << "no Content-Length" << R::KFromZero << std::optional(E::KRestarted) << false << nothing;
        row("the range ignored, and over the limit")
            << Request(K::Direct, 400, -1, false, 999) << 200 << 1000LL << noRange << kTag << false
            << A::KRefuse << "limit of 999" << R::KFromZero << std::optional(E::KRestarted) << false
            << nothing;
        row("nothing beyond the kept bytes")
            << Request(K::Direct, 1000) << 416 << 0LL << QByteArray("bytes */1000") << kTag << false
            << A::KComplete << "" << R::KComplete << std::optional(E::KComplete) << false << nothing;
        row("nothing beyond a shorter part of a longer stream")
            << Request(K::Direct, 400) << 416 << 0LL << QByteArray("bytes */400") << kTag << false
            << A::KRefuse << "no bytes from 400 on" << R::KRefuse << std::optional(E::KWrongLength) << false
            << nothing;
        row("416 to a request for the whole stream")
            << Request(K::Direct, 0) << 416 << 0LL << QByteArray("bytes */0") << kTag << false << A::KRefuse
            << "HTTP 416" << R::KNotJudged << none << false << nothing;
        row("a part to a request for the whole stream")
            << Request(K::TempFile, 0) << 206 << 500LL << QByteArray("bytes 0-499/1000") << kTag << false
            << A::KRefuse << "a range answer" << R::KRefuse << std::optional(E::KWrongLength) << false
            << nothing;
        row("the first part names the whole stream")
            << Request(K::Parts, 0, 299) << 206 << 300LL << QByteArray("bytes 0-299/1000") << kTag << false
            << A::KRead << "" << R::KStart << std::optional(E::KWhole) << false
            << std::optional(TStreamRecord{1000, kTag});
        row("the first part, of another length than asked")
            << Request(K::Parts, 0, 299) << 206 << 200LL << QByteArray("bytes 0-199/1000") << kTag << false
            << A::KRefuse << "not the first 300 bytes" << R::KRefuse << std::optional(E::KWrongLength)
            << false << nothing;
        row("the first part asked, the whole stream sent")
            << Request(K::Parts, 0, 299) << 200 << 1000LL << noRange << kTag << false << A::KRead << ""
            << R::KNotJudged << none << false << std::optional(TStreamRecord{1000, kTag});
        row("a later part") << Request(K::Parts, 300, 599) << 206 << 300LL << QByteArray("bytes 300-599/1000")
                            << kTag << false << A::KRead << "" << R::KAppend << std::optional(E::KContinued)
                            << false << nothing;
    }
    void judgeAnswer()
    {
        QFETCH(TAnswerRequest, request);
        QFETCH(int, status);
        QFETCH(qint64, length);
        QFETCH(QByteArray, contentRange);
        QFETCH(QByteArray, etag);
        QFETCH(bool, chunked);
        QFETCH(QString, reason);
        TAnswer answer{status, length, {}};
        const QByteArray phrase = status == 503   ? QByteArray(" Service Unavailable")
                                  : status == 404 ? QByteArray(" Not Found")
                                                  : QByteArray();
        answer.Head.StatusLine = "HTTP/1.1 " + QByteArray::number(status) + phrase;
        answer.Head.ContentRange = contentRange;
        answer.Head.ETag = etag;
        answer.Head.Chunked = chunked;
        const TAnswerVerdict verdict = JudgeAnswer(request, answer);
        QTEST(verdict.Action, "action");
        QTEST(verdict.Range, "range");
        QTEST(verdict.Answer, "answer");
        QTEST(verdict.Temp, "temp");
        QTEST(verdict.Starts, "starts");
        QVERIFY2(verdict.Reason.contains(reason), qPrintable(verdict.Reason));
        // A refusal always says why; nothing else carries a reason.
        QCOMPARE(verdict.Reason.isEmpty(), verdict.Action != TAnswerVerdict::KRefuse);
        if (verdict.Range == TRangeVerdict::KAppend || verdict.Range == TRangeVerdict::KComplete)
            QCOMPARE(verdict.RangeTotal, 1000);
    }

    // A look into a large file keeps its bytes as they came: where they start
    // and the file's length, told by the answer; a part that starts elsewhere
    // is no look at what was asked.
    void look_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("reason"); // a part of it
        QTest::addColumn<qint64>("at");      // -1: no look told
        QTest::addColumn<qint64>("streamLength");

        QTest::newRow("the part asked for")
            << 206 << 100LL << QByteArray("bytes 500-599/9000") << true << "" << 500LL << 9000LL;
        QTest::newRow("a part of a stream of unknown length")
            << 206 << 100LL << QByteArray("bytes 500-599/*") << true << "" << 500LL << 0LL;
        QTest::newRow("a part from elsewhere") << 206 << 100LL << QByteArray("bytes 0-99/9000") << false
                                               << "does not start at byte 500" << -1LL << 0LL;
        QTest::newRow("200 naming its range, as some servers send")
            << 200 << 100LL << QByteArray("bytes 500-599/9000") << true << "" << 500LL << 9000LL;
        QTest::newRow("the whole file instead")
            << 200 << 9000LL << QByteArray() << true << "" << 0LL << 9000LL;
        QTest::newRow("the whole file of no told length")
            << 200 << -1LL << QByteArray() << true << "" << 0LL << 0LL;
        QTest::newRow("refused") << 403 << 10LL << QByteArray() << false << "HTTP 403" << -1LL << 0LL;
    }

    void look()
    {
        QFETCH(int, status);
        QFETCH(qint64, length);
        QFETCH(QByteArray, contentRange);
        QFETCH(bool, read);
        QFETCH(QString, reason);
        QFETCH(qint64, at);
        QFETCH(qint64, streamLength);
        TAnswerRequest request = Request(EKind::Text, 0);
        request.LookFirst = 500;
        TAnswer answer{status, length, {}};
        answer.Head.StatusLine = "HTTP/1.1 " + QByteArray::number(status);
        answer.Head.ContentRange = contentRange;
        const TAnswerVerdict verdict = JudgeAnswer(request, answer);
        QCOMPARE(verdict.Action == TAnswerVerdict::KRead, read);
        QVERIFY2(verdict.Reason.contains(reason), qPrintable(verdict.Reason));
        QCOMPARE(verdict.Look.has_value(), at >= 0);
        if (verdict.Look) {
            QCOMPARE(verdict.Look->At, at);
            QCOMPARE(verdict.Look->StreamLength, streamLength);
        }
        // A look never continues or restarts a kept file.
        QCOMPARE(verdict.Range, TRangeVerdict::KNotJudged);
    }
};

QTEST_GUILESS_MAIN(TestAnswerPolicy)
#include "tst_AnswerPolicy.moc"
