#pragma once

#include "core/BrowserJob.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <variant>

// The messages of the browser extension, read in their one documented shape and nothing
// else, with Qt's JSON reader:
//   {"kind": "ping"}
//   {"kind": "save", "page": URL, "title": TEXT, "media": [URL...], "referrer": URL,
//    "userAgent": TEXT, "cookies": [{"name", "value", "domain", "path", "secure",
//    "hostOnly"}...]}
// page and media are http(s) addresses (media may be empty: the page is saved); title,
// referrer, userAgent and cookies may be left out. Answers are {"ok": true} or
// {"ok": false, "error": TEXT}; a refusal never repeats a cookie.
namespace BrowserMessage {

inline constexpr std::size_t MaxMedia = 64;
inline constexpr std::size_t MaxCookies = 1000;
inline constexpr qsizetype MaxTextBytes = 16 * 1024;

struct Ping
{
};
using Request = std::variant<Ping, BrowserJob>;
// What a message asks, or why it is refused.
using ReadResult = std::variant<Request, QString>;

ReadResult Read(const QByteArray &json);
// The job as a save message, which Read takes back as it was.
QByteArray Write(const BrowserJob &job);

QByteArray Accepted();
QByteArray Refused(const QString &error);

} // namespace BrowserMessage
