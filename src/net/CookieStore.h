#pragma once

#include "net/CurlHandles.h"
#include "net/VisitorCookieSource.h"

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

    CURLSH *Share() const { return m_share.get(); }

    // Writes the jar to the file, creating missing parent folders. Nothing without a path.
    void Save();

    // The cookies that apply to the URL's host and path, as "name=value; name2=value2",
    // most specific first (longest path, then longest domain); empty when none.
    std::string CookiesFor(std::string_view url) const override;

private:
    void Load();

    std::string m_filePath;
    CurlShare m_share;
    CurlEasy m_jarHandle; // bound to the share; loads, lists and flushes the jar
};
