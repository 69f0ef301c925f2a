#include "RangeJudgement.h"

#include <QRegularExpression>

TContentRange ParseContentRange(const QByteArray& value)
{
    static const QRegularExpression pattern(QStringLiteral("^bytes\\s+(?:(\\d{1,18})-(\\d{1,18})|\\*)/(\\d{1,18}|\\*)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    TContentRange range;
    const QRegularExpressionMatch m = pattern.match(QString::fromLatin1(value.trimmed()));
    if (!m.hasMatch())
        return range;
    bool ok = false;
    if (m.hasCaptured(1)) {
        range.First = m.captured(1).toLongLong(&ok);
        if (!ok)
            range.First = -1;
        range.Last = m.captured(2).toLongLong(&ok);
        if (!ok)
            range.Last = -1;
    }
    range.Total = m.captured(3).toLongLong(&ok);
    if (!ok)
        range.Total = -1;
    return range;
}

TRangeVerdict JudgeRange(const TRangeAsk& ask, const TRangeReply& reply)
{
    TRangeVerdict verdict;
    const qint64 offset = ask.Offset;
    const qint64 expected = ask.ExpectedTotal;
    const TContentRange range = ParseContentRange(reply.ContentRange);
    if (reply.Status == 416) {
        // Nothing beyond the offset: whole already, when the lengths agree.
        if (range.Total == offset && (expected == 0 || expected == range.Total)) {
            verdict.Action = TRangeVerdict::KComplete;
            verdict.Answer = ERangeAnswer::KComplete;
            verdict.Total = range.Total;
            return verdict;
        }
        verdict.Action = TRangeVerdict::KRefuse;
        verdict.Answer = ERangeAnswer::KWrongLength;
        verdict.Reason = QStringLiteral("no bytes from %1 on (stream of %2 bytes)").arg(offset).arg(range.Total);
        return verdict;
    }
    if (reply.Status == 206) {
        if (range.First != offset || range.Total <= 0 || range.Last != range.Total - 1 ||
            (expected > 0 && range.Total != expected) ||
            (reply.ContentLength >= 0 && reply.ContentLength != range.Last - range.First + 1)) {
            verdict.Action = TRangeVerdict::KRefuse;
            verdict.Answer = ERangeAnswer::KWrongLength;
            verdict.Reason = QStringLiteral("range answer \"%1\" does not continue %2 of %3 bytes")
                                 .arg(QString::fromLatin1(reply.ContentRange.left(100)))
                                 .arg(offset)
                                 .arg(expected > 0 ? QString::number(expected) : QStringLiteral("?"));
            return verdict;
        }
        verdict.Action = TRangeVerdict::KAppend;
        verdict.Answer = ERangeAnswer::KContinued;
        verdict.Total = range.Total;
        return verdict;
    }
    if (reply.Status >= 200 && reply.Status < 300) {
        // The whole stream again: what the file held is dropped.
        verdict.Action = TRangeVerdict::KFromZero;
        verdict.Answer = ERangeAnswer::KRestarted;
        verdict.Total = reply.ContentLength > 0 ? reply.ContentLength : 0;
    }
    return verdict;
}
