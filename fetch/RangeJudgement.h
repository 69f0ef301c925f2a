// How the answer to a continued download relates to the bytes already kept:
// only the rest of the same stream may be appended to them. A pure judgement
// of the status and headers, decided before any byte of the body is written.
#pragma once

#include <QByteArray>
#include <QString>

// How the answer to a continued (or any) file request related to the bytes
// already there.
enum class ERangeAnswer
{
    KWhole,       // no range was asked for; the whole answer was read
    KContinued,   // the server sent the rest from the asked offset
    KComplete,    // the file already held the whole stream; nothing was read
    KRestarted,   // the server ignored the range: the file was written anew from zero
    KExpired,     // the address is no longer served (403, 404, 410)
    KWrongLength, // the range answer was for another offset or another length
};

// "bytes 100-199/1000" or "bytes */1000"; -1 for what is not there.
struct TContentRange
{
    qint64 First = -1;
    qint64 Last = -1;
    qint64 Total = -1;
};
TContentRange ParseContentRange(const QByteArray& value);

// What was asked: the rest of a stream from Offset (the bytes kept), or the
// whole stream (Offset 0); with Last, only the bytes up to Last (one part of
// a stream fetched in parts).
struct TRangeAsk
{
    qint64 Offset = 0;
    qint64 ExpectedTotal = 0; // the stream's length as first announced; 0 when not known
    QByteArray Validator;     // what identified the stream the kept bytes came from
    qint64 Last = -1;         // the last byte asked for; -1: to the end
};

// Kept bytes are continued only when their stream is known: its full length
// and a validator the server can check them against (If-Range).
bool MayContinue(const TRangeAsk& ask);

// What identifies an answer's stream for If-Range: a strong entity tag,
// else the Last-Modified date; empty when the answer gave neither (a weak tag
// cannot be used in If-Range).
QByteArray StreamValidator(const QByteArray& etag, const QByteArray& lastModified);

// What came back, as far as the judgement needs it.
struct TRangeReply
{
    long Status = 0;
    qint64 ContentLength = -1; // -1 without a Content-Length
    QByteArray ContentRange;   // empty when the answer had none
    QByteArray Validator;      // StreamValidator of the answer's headers
};

struct TRangeVerdict
{
    enum EAction
    {
        KAppend,    // write the body after the kept bytes
        KStart,     // the first part of a stream fetched in parts; write it from zero
        KFromZero,  // drop the kept bytes and write the body from the start
        KComplete,  // the kept bytes are the whole stream; read nothing
        KRefuse,    // read nothing; Reason says why
        KNotJudged, // not an answer about ranges (a redirect, an error page)
    };
    EAction Action = KNotJudged;
    ERangeAnswer Answer = ERangeAnswer::KWhole;
    qint64 Total = 0; // the stream's full length when the answer told it
    QString Reason;
};

// With Offset 0 only a 206 is judged (refused: nothing asked for a range,
// unless a first part was asked for with Last).
TRangeVerdict JudgeRange(const TRangeAsk& ask, const TRangeReply& reply);
