// TFilePostGen: builds a multipart/form-data body from name=value lines and
// name=path upload lines.
#pragma once

#include <QByteArray>
#include <QString>

class TNameValueList;

class TFilePostGen
{
public:
    // 27 hyphens and 989989989.
    static constexpr const char* kBoundary = "---------------------------989989989";

    // Fills Headers and PostData. False, with both left empty, when an upload
    // file cannot be read.
    bool Make(const TNameValueList& slValues, const TNameValueList* slFiles);

    const QString& Headers() const { return FHeaders; }
    const QByteArray& PostData() const { return FPostData; }

    // The content-type line for an upload, chosen by the file's extension; empty for none.
    static QByteArray ContentTypeLine(const QString& path);

private:
    QString FHeaders;
    QByteArray FPostData;
};

// URL form encoding of one value: UTF-8, then letters, digits and *@._-$!'()
// unchanged, a space as "+", everything else as %XX.
QByteArray UrlFormEncode(const QString& value);
