#include "AnswerPolicy.h"

#include <QList>

#include <algorithm>

void ReadAnswerHeader(TAnswerHead& head, const QByteArray& line)
{
    if (line.startsWith("HTTP/")) {
        head = {};
        head.StatusLine = line.trimmed();
        return;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "content-range")
        head.ContentRange = value;
    else if (name == "etag")
        head.ETag = value;
    else if (name == "last-modified")
        head.LastModified = value;
    else if (name == "transfer-encoding")
        // Only a last coding of "chunked" frames the body; one before it is another coding's input.
        head.Chunked = value.toLower().split(',').constLast().trimmed() == "chunked";
}

TRangeAsk ContinuationAsk(const TRangeAsk& task, qint64 held, ERecordState state, const TStreamRecord& onFile)
{
    TRangeAsk ask{std::min(task.Offset, held), task.ExpectedTotal, task.Validator};
    const bool taskKnows = ask.ExpectedTotal > 0 && !ask.Validator.isEmpty();
    if (state == ERecordState::KPresent && !taskKnows) {
        ask.ExpectedTotal = onFile.Total;
        ask.Validator = onFile.Validator;
    } else if (state == ERecordState::KPresent && onFile != TStreamRecord{ask.ExpectedTotal, ask.Validator}) {
        ask.Offset = 0;
    } else if (state == ERecordState::KAbsent) {
        // Where files can carry records, bytes without one are of no known stream.
        ask.Offset = 0;
    }
    if (!MayContinue(ask))
        ask = {};
    return ask;
}

TRangeAsk PartAsk(const TRangeAsk& next, qint64 held)
{
    return next.Offset > held ? TRangeAsk{} : next;
}

TRangeAsk WithPartEnd(TRangeAsk ask, qint64 chunkSize)
{
    if (chunkSize <= 0 || (ask.ExpectedTotal > 0 && ask.Offset >= ask.ExpectedTotal))
        return ask;
    ask.Last = ask.Offset + chunkSize - 1;
    if (ask.ExpectedTotal > 0)
        ask.Last = std::min(ask.Last, ask.ExpectedTotal - 1);
    return ask;
}

QString StatusReason(const QByteArray& statusLine, long status)
{
    const QByteArray text = statusLine.mid(statusLine.indexOf(' ') + 1).trimmed();
    return QStringLiteral("HTTP ") + (text.startsWith(QByteArray::number(status))
                                          ? QString::fromLatin1(text).left(200)
                                          : QString::number(status));
}

QString LimitReason(qint64 limit)
{
    return QStringLiteral("the answer is larger than the limit of %1 bytes").arg(limit);
}

TAnswerVerdict JudgeAnswer(const TAnswerRequest& request, const TAnswer& answer)
{
    TAnswerVerdict verdict;
    const long status = answer.Status;
    const qint64 length = answer.ContentLength;
    if (status == 403 || status == 404 || status == 410)
        verdict.Answer = ERangeAnswer::KExpired;
    const QByteArray validator = StreamValidator(answer.Head.ETag, answer.Head.LastModified);
    qint64 offset = request.Range.Offset;
    const bool look = !request.ToFile && request.LookFirst >= 0;
    if (look && status < 400) {
        // A part (206, or any answer naming its Content-Range, as some servers
        // send with 200) must start where asked; else it is the whole file.
        if (status == 206 || (status < 300 && !answer.Head.ContentRange.isEmpty())) {
            const TContentRange range = ParseContentRange(answer.Head.ContentRange);
            if (range.First != request.LookFirst) {
                verdict.Action = TAnswerVerdict::KRefuse;
                verdict.Reason = QStringLiteral("range answer \"%1\" does not start at byte %2")
                                     .arg(QString::fromLatin1(answer.Head.ContentRange.left(100)))
                                     .arg(request.LookFirst);
                return verdict;
            }
            verdict.Look = TAnswerVerdict::TLook{range.First, range.Total > 0 ? range.Total : 0};
        } else if (status >= 200 && status < 300) {
            verdict.Look = TAnswerVerdict::TLook{0, length > 0 ? length : 0};
        }
    } else if (!look && (status < 400 || status == 416)) {
        const TRangeVerdict range =
            JudgeRange(request.Range, {status, length, answer.Head.ContentRange, validator});
        if (range.Action != TRangeVerdict::KNotJudged) {
            verdict.Answer = range.Answer;
            verdict.Range = range.Action;
            verdict.RangeTotal = range.Total;
        }
        if (range.Action == TRangeVerdict::KComplete) {
            verdict.Action = TAnswerVerdict::KComplete;
            return verdict;
        }
        if (range.Action == TRangeVerdict::KRefuse) {
            verdict.Action = TAnswerVerdict::KRefuse;
            verdict.Reason = range.Reason;
            return verdict;
        }
        if (range.Action == TRangeVerdict::KFromZero)
            offset = 0;
    }

    if (status >= 400) {
        verdict.Reason = StatusReason(answer.Head.StatusLine, status);
    } else if (length < 0 && !answer.Head.Chunked && (request.BinaryData || request.ToFile)) {
        // Without a length or a last chunk, a cut cannot be told from the end.
        verdict.Reason = QStringLiteral("no Content-Length");
    } else if (request.Limit > 0 && length > request.Limit) {
        verdict.Reason = LimitReason(request.Limit);
    } else if (request.ToFile && request.DirectFile) {
        if (!request.TargetOpen)
            verdict.Reason = QStringLiteral("cannot write the target file");
    } else if (request.ToFile) {
        verdict.Temp = true;
    }
    if (!verdict.Reason.isEmpty()) {
        verdict.Action = TAnswerVerdict::KRefuse;
        return verdict;
    }

    // A first part names the whole stream's length in its Content-Range.
    if (offset == 0 && status == 206 && request.InParts)
        verdict.Starts = TStreamRecord{verdict.RangeTotal, validator};
    else if (offset == 0 && status >= 200 && status < 300)
        verdict.Starts = length > 0 ? TStreamRecord{length, validator} : TStreamRecord{};
    return verdict;
}
