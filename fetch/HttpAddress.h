// The fetcher's address rule: which scheme, host, port and object path a
// configured address stands for, before anything is sent.
#pragma once

#include <QByteArray>
#include <QString>

struct THttpAddress
{
    bool Valid = false;
    bool Secure = false;
    QString Host; // without the port
    int Port = 80;
    QString Path; // from the first "/" after the host, query included
    // The address handed to the HTTP client: scheme, host, port and the path
    // with spaces, controls and non-ASCII bytes percent-encoded.
    QByteArray ClientUrl() const;
};

// "http://" or "https://" in any letter case, or no scheme (plain HTTP); the
// host ends at the first "/" and may carry a port; without that "/" the address
// is not valid. Hosts with user information or odd characters are refused.
THttpAddress ParseHttpAddress(const QString& url);
