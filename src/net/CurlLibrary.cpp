/*
 * Ties libcurl's global set-up and clean-up to one object's lifetime; a constructor that throws
 * leaves no clean-up to run.
 */
#include "net/CurlLibrary.h"

#include <curl/curl.h>

#include <stdexcept>
#include <string>

CurlLibrary::CurlLibrary()
{
    if (const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
        throw std::runtime_error(std::string("libcurl cannot start: ") + curl_easy_strerror(code));
}

CurlLibrary::~CurlLibrary()
{
    curl_global_cleanup();
}
