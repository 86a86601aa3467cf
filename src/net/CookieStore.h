#pragma once

#include "net/VisitorCookieSource.h"

#include <curl/curl.h>

#include <string>
#include <string_view>

// The program's cookie jar: libcurl's cookie engine in a share handle that every transfer
// joins, so Set-Cookie answers of page loads and downloads all land here. Persisted as a
// Netscape cookies.txt file (the format curl, wget and browser exports use). An empty
// file path keeps the cookies in memory only.
class CookieStore final : public VisitorCookieSource
{
public:
    explicit CookieStore(std::string filePath);
    ~CookieStore();
    CookieStore(const CookieStore &) = delete;
    CookieStore &operator=(const CookieStore &) = delete;

    CURLSH *Share() const { return m_share; }

    // Writes the jar to the file, creating missing parent folders. Nothing without a path.
    void Save();

    // The cookies that apply to the URL's host and path, as "name=value; name2=value2",
    // most specific first (longest path, then longest domain); empty when none.
    std::string CookiesFor(std::string_view url) const override;

private:
    void Load();

    std::string m_filePath;
    CURLSH *m_share = nullptr;
    CURL *m_jarHandle = nullptr; // bound to the share; loads, lists and flushes the jar
};
