/*
 * Turns the browser host's JSON messages into typed requests and back, and accepts nothing beyond
 * the expected fields. Read checks the outer object and its kind, then Job builds a save request
 * through small helpers, one for each sort of value. A helper that meets a bad value throws a
 * Refusal, which Read turns into the error text, so a refusal reaches the caller as a value and
 * not as an exception. Write produces a save message under the same keys, while Accepted and
 * Refused build the answers.
 */
#include "app/BrowserMessage.h"

#include "core/WebAddress.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>

namespace BrowserMessage {
namespace {

// Reading and writing share these keys, so a changed one alters the format on both sides here, and
// the sender of the messages must follow.
const QString KindKey = QStringLiteral("kind");
const QString PageKey = QStringLiteral("page");
const QString TitleKey = QStringLiteral("title");
const QString MediaKey = QStringLiteral("media");
const QString ReferrerKey = QStringLiteral("referrer");
const QString UserAgentKey = QStringLiteral("userAgent");
const QString CookiesKey = QStringLiteral("cookies");
const QString NameKey = QStringLiteral("name");
const QString ValueKey = QStringLiteral("value");
const QString DomainKey = QStringLiteral("domain");
const QString PathKey = QStringLiteral("path");
const QString SecureKey = QStringLiteral("secure");
const QString HostOnlyKey = QStringLiteral("hostOnly");

// A refusal, thrown inside the reader only and caught at its door.
struct Refusal
{
    QString error;
};

// One unknown key refuses the whole message instead of being ignored, so a new field must be added
// to the allowed list before anyone sends it. The error tells the place, not the key.
void OnlyKeys(const QJsonObject &object, std::initializer_list<QString> allowed, const QString &where)
{
    for (const QString &key : object.keys()) {
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
            throw Refusal{QStringLiteral("Unknown field in %1").arg(where)};
    }
}

// A missing optional field gives an empty text, but null is not missing and is refused even there.
// The limit counts UTF-8 bytes, not characters: "ü" counts as two.
std::string Text(const QJsonObject &object, const QString &key, bool required)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() && !required)
        return {};
    if (!value.isString())
        throw Refusal{QStringLiteral("\"%1\" must be a text").arg(key)};
    const QByteArray utf8 = value.toString().toUtf8();
    if (utf8.size() > MaxTextBytes)
        throw Refusal{QStringLiteral("\"%1\" is too long").arg(key)};
    return utf8.toStdString();
}

// Takes the value itself, so it serves both the page field and the entries of the media list. A
// missing field arrives as undefined, fails isString and is refused.
std::string WebAddress(const QJsonValue &value, const QString &key)
{
    const QByteArray utf8 = value.toString().toUtf8();
    if (!value.isString() || utf8.size() > MaxTextBytes || !IsWebAddress(utf8.toStdString()))
        throw Refusal{QStringLiteral("\"%1\" must be an http or https address").arg(key)};
    return utf8.toStdString();
}

// There is no default: a missing flag is refused like one of the wrong type.
bool Flag(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isBool())
        throw Refusal{QStringLiteral("A cookie's \"%1\" must be true or false").arg(key)};
    return value.toBool();
}

BrowserCookie Cookie(const QJsonValue &value)
{
    if (!value.isObject())
        throw Refusal{QStringLiteral("Each cookie must be an object")};
    const QJsonObject object = value.toObject();
    OnlyKeys(object, {NameKey, ValueKey, DomainKey, PathKey, SecureKey, HostOnlyKey}, QStringLiteral("a cookie"));
    // The values are in the order of BrowserCookie's members, which must not change on one side
    // alone. Braces evaluate from left to right, so the first bad field is the one reported.
    BrowserCookie cookie{Text(object, NameKey, true), Text(object, ValueKey, true), Text(object, DomainKey, true),
                         Text(object, PathKey, true),  Flag(object, SecureKey),     Flag(object, HostOnlyKey)};
    if (!IsSendableCookie(cookie))
        throw Refusal{QStringLiteral("A cookie cannot be sent as a request header")};
    return cookie;
}

// A missing list counts as an empty one, which lets a message leave out its cookies. A list of
// exactly the permitted length passes.
QJsonArray Array(const QJsonObject &object, const QString &key, std::size_t most)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return {};
    if (!value.isArray())
        throw Refusal{QStringLiteral("\"%1\" must be a list").arg(key)};
    const QJsonArray array = value.toArray();
    if (static_cast<std::size_t>(array.size()) > most)
        throw Refusal{QStringLiteral("At most %1 entries in \"%2\"").arg(most).arg(key)};
    return array;
}

// The first bad field ends the reading by its exception, so a half-filled job never leaves this
// function.
BrowserJob Job(const QJsonObject &object)
{
    OnlyKeys(object, {KindKey, PageKey, TitleKey, MediaKey, ReferrerKey, UserAgentKey, CookiesKey},
             QStringLiteral("the message"));
    BrowserJob job;
    job.pageUrl = WebAddress(object.value(PageKey), PageKey);
    job.title = Text(object, TitleKey, false);
    // Array would take a missing list for an empty one, so the presence of "media" is checked
    // here. An empty list that is present passes.
    if (!object.contains(MediaKey))
        throw Refusal{QStringLiteral("\"media\" must be a list")};
    for (const QJsonValue &media : Array(object, MediaKey, MaxMedia))
        job.media.push_back(WebAddress(media, MediaKey));
    // The browser may have none to give.
    if (!Text(object, ReferrerKey, false).empty())
        job.context.referrer = WebAddress(object.value(ReferrerKey), ReferrerKey);
    job.context.userAgent = Text(object, UserAgentKey, false);
    if (!IsHeaderText(job.context.userAgent))
        throw Refusal{QStringLiteral("\"userAgent\" cannot be sent as a request header")};
    for (const QJsonValue &cookie : Array(object, CookiesKey, MaxCookies))
        job.context.cookies.push_back(Cookie(cookie));
    return job;
}

// The length is given, so a zero byte inside the text does not cut it short.
QString Utf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QByteArray Compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// The result holds either a Request, itself a ping or a job, or the text of the error. Valid JSON
// that is not an object, such as [1], is refused as well.
ReadResult Read(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return QStringLiteral("Not a JSON object");
    const QJsonObject object = document.object();
    // A missing kind, or one that is not a text, becomes an empty string, matches neither case and
    // ends at the last return.
    const QString kind = object.value(KindKey).toString();
    try {
        if (kind == QLatin1String("ping")) {
            // A ping carries nothing else: {"kind":"ping","page":"x"} is refused with "Unknown
            // field in the message".
            OnlyKeys(object, {KindKey}, QStringLiteral("the message"));
            return Request(Ping{});
        }
        if (kind == QLatin1String("save"))
            return Request(Job(object));
    } catch (const Refusal &refusal) {
        return refusal.error;
    }
    return QStringLiteral("Unknown kind of message");
}

// Does not check the job; that is left to Read on the other side. Every key is written even when
// its value is empty, and an empty referrer is accepted there because Job tests for it before
// asking for an address.
QByteArray Write(const BrowserJob &job)
{
    QJsonArray media;
    for (const std::string &address : job.media)
        media.append(Utf8(address));
    QJsonArray cookies;
    for (const BrowserCookie &cookie : job.context.cookies) {
        cookies.append(QJsonObject{{NameKey, Utf8(cookie.name)},
                                   {ValueKey, Utf8(cookie.value)},
                                   {DomainKey, Utf8(cookie.domain)},
                                   {PathKey, Utf8(cookie.path)},
                                   {SecureKey, cookie.secure},
                                   {HostOnlyKey, cookie.hostOnly}});
    }
    return Compact(QJsonObject{{KindKey, QStringLiteral("save")},
                               {PageKey, Utf8(job.pageUrl)},
                               {TitleKey, Utf8(job.title)},
                               {MediaKey, media},
                               {ReferrerKey, Utf8(job.context.referrer)},
                               {UserAgentKey, Utf8(job.context.userAgent)},
                               {CookiesKey, cookies}});
}

QByteArray Accepted()
{
    return Compact(QJsonObject{{QStringLiteral("ok"), true}});
}

// QJsonObject keeps its keys sorted, so the error comes first: {"error":"Not a JSON
// object","ok":false}.
QByteArray Refused(const QString &error)
{
    return Compact(QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}});
}

} // namespace BrowserMessage
