// Owners of libcurl's handles: each is freed on every way out of a transfer.
#pragma once

#include <curl/curl.h>

#include <QByteArray>

#include <memory>

struct TCurlEasyFree
{
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct TCurlListFree
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct TCurlMultiFree
{
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using TCurlEasy = std::unique_ptr<CURL, TCurlEasyFree>;
using TCurlList = std::unique_ptr<curl_slist, TCurlListFree>;
using TCurlMulti = std::unique_ptr<CURLM, TCurlMultiFree>;

// Adds one header line to the list the owner holds.
inline void AppendHeader(TCurlList& list, const QByteArray& line)
{
    // The client hands back the same head for a longer list, a new one for an empty list.
    if (curl_slist* head = curl_slist_append(list.get(), line.constData())) {
        (void)list.release();
        list.reset(head);
    }
}
