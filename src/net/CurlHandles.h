#pragma once

#include <curl/curl.h>

#include <memory>

// Owners for libcurl's handles: each is released once, by its owner, whatever happens.

struct CurlEasyFree
{
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyFree>;

struct CurlMultiFree
{
    void operator()(CURLM *handle) const { curl_multi_cleanup(handle); }
};
using CurlMulti = std::unique_ptr<CURLM, CurlMultiFree>;

struct CurlShareFree
{
    void operator()(CURLSH *handle) const { curl_share_cleanup(handle); }
};
using CurlShare = std::unique_ptr<CURLSH, CurlShareFree>;

struct CurlListFree
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListFree>;

// Appends a line to the list; false when libcurl could not (the list is kept as it was).
inline bool AppendLine(CurlList &list, const char *line)
{
    curl_slist *head = curl_slist_append(list.get(), line);
    if (head == nullptr)
        return false;
    if (!list)
        list.reset(head); // otherwise the line went onto the end of the list it owns
    return true;
}
