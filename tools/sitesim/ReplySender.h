// Sends one answer of the site, misbehaving on request: the query key
// "fault" of any address picks how (see SendReply).
#pragma once

#include <httplib.h>

#include <string>

struct TReply
{
    int Status = 200;
    std::string ContentType = "text/html; charset=utf-8";
    std::string Body;     // the answer, unless FilePath is set
    std::string FilePath; // the answer is this file's content
};

// fault=nolength   no Content-Length, the connection closes after the body
// fault=chunked    chunked transfer encoding
// fault=chunkedcut chunked, k bytes (default half) and closes before the last chunk
// fault=short      announces the full length, sends k bytes (default half) and closes
// fault=reset      announces the full length, sends k bytes (default half) and resets
// fault=drip       the whole body in pieces of "piece" bytes (default 512) every
//                  "delay" ms (default 20)
// fault=stall      k bytes (default half), a pause of "delay" ms (default 5000), the rest
// fault=error      status "status" (default 500) with an HTML page, correct length
// fault=zerolength an empty answer with Content-Length: 0
// fault=gzip       the body packed as a gzip file (no Content-Encoding): bytes
//                  a client takes whole that no media reader can open
// fault=status     status "status" with the reason phrase "text" (any bytes but
//                  line breaks) and no body
void SendReply(const httplib::Request& request, httplib::Response& response, TReply reply);

// An HTML error page with the given status.
TReply ErrorReply(int status, const std::string& message);
