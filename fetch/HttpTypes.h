// Types shared by the fetcher's component and its worker.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

// How the bytes of a text answer become a string.
enum THttpCharset
{
    KAnsi = 0,    // the system's 8-bit code page, UTF-8 on this platform
    KUnicode = 1, // UTF-16 little-endian
    KUTF8 = 2,
};

using TOnProgressEvent = std::function<void(QObject* Sender, qint64 iTotalSize, qint64 iReaded)>;
using TOnDoneFileEvent = std::function<void(QObject* Sender, const QString& strFileName, qint64 iFileSize)>;
using TOnDoneStringEvent = std::function<void(QObject* Sender, const QString& strResult)>;
using TNotifyEvent = std::function<void(QObject* Sender)>;
using TOnLog = std::function<void(const QString& aLog)>;

// Decodes a text answer with the given charset.
QString DecodeHttpText(const QByteArray& bytes, THttpCharset charset);
