// A message from the browser extension as the host reads it: arbitrary bytes. The reader
// refuses with a reason or takes a request of the documented shape, never anything
// the headers could not carry; a job written out again reads back the same.

#include "FuzzCheck.h"
#include "app/BrowserMessage.h"

#include <cstddef>
#include <cstdint>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const BrowserMessage::ReadResult read = BrowserMessage::Read(bytes);
    if (const QString *error = std::get_if<QString>(&read)) {
        FUZZ_CHECK(!error->isEmpty());
        return 0;
    }
    const auto *job = std::get_if<BrowserJob>(&std::get<BrowserMessage::Request>(read));
    if (!job)
        return 0;
    FUZZ_CHECK(!job->pageUrl.empty() && job->media.size() <= BrowserMessage::MaxMedia);
    FUZZ_CHECK(job->context.cookies.size() <= BrowserMessage::MaxCookies);
    FUZZ_CHECK(IsHeaderText(job->context.userAgent) && IsHeaderText(job->context.referrer));
    for (const BrowserCookie &cookie : job->context.cookies)
        FUZZ_CHECK(IsSendableCookie(cookie));

    const BrowserMessage::ReadResult again = BrowserMessage::Read(BrowserMessage::Write(*job));
    const auto *request = std::get_if<BrowserMessage::Request>(&again);
    FUZZ_CHECK(request && std::get_if<BrowserJob>(request) && *std::get_if<BrowserJob>(request) == *job);
    return 0;
}
