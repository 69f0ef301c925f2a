// TStreamRecord: what identifies the stream whose first bytes a media file
// holds (its full length and validator), kept on the file itself as an
// extended attribute so that it cannot outlive or miss its bytes: a file
// that was replaced, copied in or planted carries none.
#pragma once

#include <QByteArray>
#include <QtGlobal>

struct TStreamRecord
{
    qint64 Total = 0;
    QByteArray Validator;

    bool Known() const { return Total > 0 && !Validator.isEmpty(); }
    friend bool operator==(const TStreamRecord&, const TStreamRecord&) = default;
};

enum class ERecordState
{
    KPresent,     // the file carries a record
    KAbsent,      // the file carries none (or one that cannot be read)
    KUnsupported, // the file system keeps no records at all
};

// Of an open file (descriptor fd).
ERecordState ReadStreamRecord(int fd, TStreamRecord& record);
// Stores a known record; anything else removes the file's record. False
// when the file system keeps none.
bool WriteStreamRecord(int fd, const TStreamRecord& record);
