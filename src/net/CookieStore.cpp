/*
 * Holds a cookie jar in a libcurl share, loads it from a file, writes it back, and works out which
 * cookies fit an address. The constructor ties a handle of its own, m_jarHandle, to the share;
 * Load, Save and CookiesFor reach the jar through that handle. CookiesFor takes libcurl's text
 * listing apart line by line and applies the domain, path, expiry and secure rules itself. If
 * set-up fails, both handles are reset and CookiesFor answers with an empty string.
 */
#include "net/CookieStore.h"

#include "core/AsciiText.h"
#include "core/UrlHost.h"
#include "net/LocalText.h"
#include "net/NetLog.h"
#include "net/PrivateFile.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

// One line of libcurl's Netscape cookie listing.
struct CookieLine
{
    std::string domain;
    bool includeSubdomains = false;
    std::string path;
    bool secure = false;
    long long expires = 0;
    std::string name;
    std::string value;
};

// Keeps empty fields: n tabs always give n + 1 fields, so a cookie with an empty value still has
// its seven.
std::vector<std::string_view> SplitTabs(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t', start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

// libcurl marks HttpOnly cookies with a prefix that looks like a comment; it is cut off so that
// they are parsed like the others. Any line without exactly seven fields is refused.
bool ParseCookieLine(std::string_view line, CookieLine &cookie)
{
    constexpr std::string_view httpOnlyPrefix = "#HttpOnly_";
    if (line.starts_with(httpOnlyPrefix))
        line.remove_prefix(httpOnlyPrefix.size());
    const std::vector<std::string_view> fields = SplitTabs(line);
    if (fields.size() != 7)
        return false;
    std::string_view domain = fields[0];
    // Without the leading dot, one stored form serves both the exact and the subdomain comparison
    // in DomainMatches.
    if (domain.starts_with('.'))
        domain.remove_prefix(1);
    cookie.domain = AsciiLower(domain);
    cookie.includeSubdomains = fields[1] == "TRUE";
    cookie.path = fields[2];
    cookie.secure = fields[3] == "TRUE";
    cookie.expires = std::atoll(std::string(fields[4]).c_str());
    cookie.name = fields[5];
    cookie.value = fields[6];
    return true;
}

// The character before the suffix must be a dot. For the domain "example.org", "a.example.org" has
// one at 13 - 11 - 1 = 1 and matches, while "badexample.org" has "d" at index 2 and does not.
bool DomainMatches(const CookieLine &cookie, const std::string &host)
{
    if (host == cookie.domain)
        return true;
    return cookie.includeSubdomains && host.size() > cookie.domain.size()
        && host.ends_with(cookie.domain) && host[host.size() - cookie.domain.size() - 1] == '.';
}

// A prefix counts only at a segment border: "/a" covers "/a" and "/a/b" but not "/ab".
bool PathMatches(const std::string &cookiePath, const std::string &requestPath)
{
    if (!requestPath.starts_with(cookiePath))
        return false;
    return requestPath.size() == cookiePath.size() || cookiePath.ends_with('/')
        || requestPath[cookiePath.size()] == '/';
}

} // namespace

CookieStore::CookieStore(std::string filePath)
    : m_filePath(std::move(filePath))
    , m_share(curl_share_init())
    , m_jarHandle(curl_easy_init())
{
    // Without the share each transfer keeps cookies of its own: pages still load.
    if (!m_share || !m_jarHandle || curl_share_setopt(Share(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK
        || curl_share_setopt(Share(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK
        || curl_easy_setopt(m_jarHandle.get(), CURLOPT_SHARE, Share()) != CURLE_OK) {
        qCWarning(lcNet) << "the cookie store could not be set up";
        // The handle goes before the share, as libcurl will not free a share that a handle still
        // uses.
        m_jarHandle.reset();
        m_share.reset();
        return;
    }
    // Pages of one host then resume its TLS session on a new connection.
    if (curl_share_setopt(Share(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK)
        qCDebug(lcNet) << "TLS sessions are not shared between pages"; // a build without it; nothing fails
    if (!m_filePath.empty())
        Load();
}

CookieStore::~CookieStore()
{
    Save();
}

void CookieStore::Load()
{
    // A missing file is simply an empty jar. The jar path is set only now so that the
    // handle's own flush on clean-up writes to the same file.
    CURL *jar = m_jarHandle.get();
    // COOKIEFILE just names the file; RELOAD makes libcurl read it now, without waiting for a
    // transfer.
    if (curl_easy_setopt(jar, CURLOPT_COOKIEFILE, m_filePath.c_str()) != CURLE_OK
        || curl_easy_setopt(jar, CURLOPT_COOKIELIST, "RELOAD") != CURLE_OK
        || curl_easy_setopt(jar, CURLOPT_COOKIEJAR, m_filePath.c_str()) != CURLE_OK)
        qCWarning(lcNet) << "cookies not loaded from" << ToWidgetText(m_filePath);
}

void CookieStore::Save()
{
    if (m_filePath.empty() || !m_jarHandle)
        return;
    // The folder has to exist before the flush, since libcurl creates the file but not its
    // directories.
    if (!QDir().mkpath(QFileInfo(ToWidgetText(m_filePath)).absolutePath()) || !KeepPrivate(m_filePath))
        qCWarning(lcNet) << "cookies not kept private in" << ToWidgetText(m_filePath);
    if (curl_easy_setopt(m_jarHandle.get(), CURLOPT_COOKIELIST, "FLUSH") != CURLE_OK)
        qCWarning(lcNet) << "cookies not saved to" << ToWidgetText(m_filePath);
}

std::string CookieStore::CookiesFor(std::string_view url) const
{
    std::optional<UrlParts> parts = ParseUrl(url);
    if (!parts)
        return {};
    // Cookie domains were lowercased in parsing, so the host must be too for the comparison to
    // hold.
    parts->host = AsciiLower(parts->host);
    curl_slist *list = nullptr;
    if (!m_jarHandle || curl_easy_getinfo(m_jarHandle.get(), CURLINFO_COOKIELIST, &list) != CURLE_OK)
        return {};
    const long long now = std::time(nullptr);
    std::vector<CookieLine> matches;
    // Frees libcurl's list when the function ends.
    const CurlList owned(list);
    for (const curl_slist *item = list; item; item = item->next) {
        CookieLine cookie;
        if (!ParseCookieLine(item->data, cookie))
            continue;
        // An expiry of 0 marks a session cookie, which has no end date and must not count as long
        // expired.
        const bool expired = cookie.expires != 0 && cookie.expires < now;
        if (!expired && DomainMatches(cookie, parts->host) && PathMatches(cookie.path, parts->path)
            && (!cookie.secure || parts->scheme == "https"))
            matches.push_back(std::move(cookie));
    }
    // The order libcurl sends them in: the most specific first.
    std::stable_sort(matches.begin(), matches.end(), [](const CookieLine &a, const CookieLine &b) {
        // Longer paths lead, then longer domains, then longer names: "/a/b" comes before "/a".
        // Cookies equal in all three keep the listing's order, thanks to the stable sort.
        if (a.path.size() != b.path.size())
            return a.path.size() > b.path.size();
        if (a.domain.size() != b.domain.size())
            return a.domain.size() > b.domain.size();
        return a.name.size() > b.name.size();
    });
    std::string text;
    for (const CookieLine &cookie : matches) {
        if (!text.empty())
            text += "; ";
        text += cookie.name + "=" + cookie.value;
    }
    return text;
}
