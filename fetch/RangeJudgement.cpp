#include "RangeJudgement.h"

#include <QRegularExpression>

#include <algorithm>

TContentRange ParseContentRange(const QByteArray& value)
{
    static const QRegularExpression pattern(
        QStringLiteral("^bytes\\s+(?:(\\d{1,18})-(\\d{1,18})|\\*)/(\\d{1,18}|\\*)$"),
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
    // A "*" for the total does not convert and ends as -1.
    if (!ok)
        range.Total = -1;
    return range;
}

bool MayContinue(const TRangeAsk& ask)
{
    // An offset equal to the total is allowed: with 1000 of 1000 bytes kept, the server can answer
    // 416 and JudgeRange finds the file complete.
    return ask.Offset > 0 && ask.ExpectedTotal > 0 && ask.Offset <= ask.ExpectedTotal &&
           !ask.Validator.isEmpty();
}

QByteArray StreamValidator(const QByteArray& etag, const QByteArray& lastModified)
{
    const QByteArray tag = etag.trimmed();
    // The size check keeps out a lone quote, which both starts and ends with one. A weak tag
    // begins with W/ and falls through to the date.
    if (tag.size() >= 2 && tag.startsWith('"') && tag.endsWith('"'))
        return tag;
    return lastModified.trimmed();
}

TRangeVerdict JudgeRange(const TRangeAsk& ask, const TRangeReply& reply)
{
    TRangeVerdict verdict;
    const qint64 offset = ask.Offset;
    const qint64 expected = ask.ExpectedTotal;
    const TContentRange range = ParseContentRange(reply.ContentRange);
    // The last byte a part answer must end at: the asked one, or the stream's
    // last when the stream is shorter.
    const auto partEnd = [&ask](qint64 total) {
        return ask.Last >= 0 ? std::min(ask.Last, total - 1) : total - 1;
    };
    const bool lengthFits = reply.ContentLength < 0 || reply.ContentLength == range.Last - range.First + 1;
    if (offset <= 0 && ask.Last >= 0 && reply.Status == 206) {
        if (range.First != 0 || range.Total <= 0 || range.Last != partEnd(range.Total) || !lengthFits) {
            verdict.Action = TRangeVerdict::KRefuse;
            verdict.Answer = ERangeAnswer::KWrongLength;
            verdict.Reason = QStringLiteral("range answer \"%1\" is not the first %2 bytes asked for")
                                 .arg(QString::fromLatin1(reply.ContentRange.left(100)))
                                 .arg(ask.Last + 1);
            return verdict;
        }
        verdict.Action = TRangeVerdict::KStart;
        verdict.Total = range.Total;
        return verdict;
    }
    if (offset <= 0) {
        // A part of a stream when the whole was asked for is no stream at all.
        if (reply.Status == 206) {
            verdict.Action = TRangeVerdict::KRefuse;
            verdict.Answer = ERangeAnswer::KWrongLength;
            verdict.Reason = QStringLiteral("a range answer (\"%1\") to a request for the whole stream")
                                 .arg(QString::fromLatin1(reply.ContentRange.left(100)));
        }
        return verdict;
    }
    if (reply.Status == 416) {
        // Nothing beyond the offset: whole already, only when the server's
        // length is both what is kept and what the stream was announced as.
        if (range.Total == offset && expected == range.Total) {
            verdict.Action = TRangeVerdict::KComplete;
            verdict.Answer = ERangeAnswer::KComplete;
            verdict.Total = range.Total;
            return verdict;
        }
        verdict.Action = TRangeVerdict::KRefuse;
        verdict.Answer = ERangeAnswer::KWrongLength;
        verdict.Reason =
            QStringLiteral("no bytes from %1 on (stream of %2 bytes)").arg(offset).arg(range.Total);
        return verdict;
    }
    if (reply.Status == 206) {
        if (range.First != offset || range.Total <= 0 || range.Last != partEnd(range.Total) ||
            range.Total != expected || !lengthFits) {
            verdict.Action = TRangeVerdict::KRefuse;
            verdict.Answer = ERangeAnswer::KWrongLength;
            verdict.Reason = QStringLiteral("range answer \"%1\" does not continue %2 of %3 bytes")
                                 .arg(QString::fromLatin1(reply.ContentRange.left(100)))
                                 .arg(offset)
                                 .arg(expected > 0 ? QString::number(expected) : QStringLiteral("?"));
            return verdict;
        }
        if (reply.Validator != ask.Validator) {
            verdict.Action = TRangeVerdict::KRefuse;
            verdict.Answer = ERangeAnswer::KWrongLength;
            verdict.Reason = QStringLiteral("the stream changed since its first bytes (%1, kept %2)")
                                 .arg(QString::fromLatin1(reply.Validator.left(100)),
                                      QString::fromLatin1(ask.Validator.left(100)));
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
