// What a file or text request makes of the answer it gets, decided before
// any byte of the body is kept: whether the body is read at all, how it
// relates to bytes a file already holds, and which stream it starts. Pure
// judgements of the request, the file's record and the answer's headers; the
// worker only carries them out on its transfer and its file.
#pragma once

#include "RangeJudgement.h"
#include "StreamRecord.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The headers of the last answer, after any redirects, as far as the
// judgement needs them.
struct TAnswerHead
{
    QByteArray StatusLine;   // "HTTP/1.1 404 Not Found"
    QByteArray ContentRange; // empty when the answer had none
    QByteArray ETag;
    QByteArray LastModified;
    bool Chunked = false; // the body comes in chunks, the last one telling its end
};

// One header line as the client hands it over (its line end included). A
// status line starts a new answer: what an earlier one (a redirect) said is
// forgotten.
void ReadAnswerHeader(TAnswerHead& head, const QByteArray& line);

// What a continued file may ask for: the stream its kept bytes came from, as
// the task remembers it (task: the bytes to keep, the total and validator)
// and as the file's own record tells it. Without a record where files can
// carry one, or when the two disagree, the bytes are not continued (Offset
// 0); nor are more bytes kept than the file holds.
TRangeAsk ContinuationAsk(const TRangeAsk& task, qint64 held, ERecordState state,
                          const TStreamRecord& onFile);

// A later part of a stream fetched in parts continues where the file ends;
// a file shorter than the parts before it starts the stream again.
TRangeAsk PartAsk(const TRangeAsk& next, qint64 held);

// The last byte one part asks for: chunkSize bytes from Offset, no further
// than the stream's end when that is known. A file that may be whole already
// asks for its rest as ever (to the end; a 416 then tells).
TRangeAsk WithPartEnd(TRangeAsk ask, qint64 chunkSize);

// What the request was, as far as its answer is judged.
struct TAnswerRequest
{
    bool ToFile = false;
    bool DirectFile = false; // the body goes straight into the target file
    bool TargetOpen = false; // that file could be opened for writing
    bool BinaryData = false; // an answer without a length is refused
    bool InParts = false;    // the stream is fetched in consecutive parts
    qint64 Limit = 0;        // the most body bytes read; 0: no limit
    TRangeAsk Range;         // the bytes kept (Offset) and the stream they are of
    // A text request's look into a large file: the first byte it asked for
    // (-1: the whole answer, no look).
    qint64 LookFirst = -1;
};

// What came back: the status and announced length the client read, and the headers.
struct TAnswer
{
    long Status = 0;
    qint64 ContentLength = -1; // -1 without a Content-Length
    TAnswerHead Head;
};

struct TAnswerVerdict
{
    enum EAction
    {
        KRead,     // read the body
        KRefuse,   // read nothing; Reason says why
        KComplete, // the kept bytes are the whole stream; read nothing, and that is success
    };
    EAction Action = KRead;
    QString Reason;
    // How the answer relates to the kept bytes (TRangeVerdict's action and
    // the stream's total); KFromZero drops them, also when the body is then
    // refused for another reason.
    TRangeVerdict::EAction Range = TRangeVerdict::KNotJudged;
    qint64 RangeTotal = 0;
    // What the request's result tells of the address (expired) or of the
    // range; none: the result's earlier answer stands.
    std::optional<ERangeAnswer> Answer;
    bool Temp = false; // the body goes to a new temporary file first
    // The stream an answer starts from its first byte; recorded with the
    // file before that byte is written.
    std::optional<TStreamRecord> Starts;
    // A look's bytes: where in the file they start and the file's length (0:
    // not told).
    struct TLook
    {
        qint64 At = 0;
        qint64 StreamLength = 0;
    };
    std::optional<TLook> Look;
};

// A body that is read at all is judged once, when it starts (or when the
// answer ends without one).
TAnswerVerdict JudgeAnswer(const TAnswerRequest& request, const TAnswer& answer);

// "HTTP 404 Not Found" of "HTTP/1.1 404 Not Found"; "HTTP 404" when the line
// names another status or none.
QString StatusReason(const QByteArray& statusLine, long status);

// The refusal of an answer larger than limit bytes.
QString LimitReason(qint64 limit);
