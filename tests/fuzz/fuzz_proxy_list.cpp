// The proxy list and the proxy variables. Any list text gives a host that is either free
// of ':' or a whole bracketed IPv6 literal; a proxy read from a variable reads back as
// itself from the address handed to libcurl, and the list rendered from it gives back
// exactly its host and port.

#include "FuzzCheck.h"
#include "core/ProxyList.h"
#include "core/ProxySettings.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void CheckHost(const std::string &host)
{
    if (host.starts_with('['))
        FUZZ_CHECK(host.ends_with(']') && host.find(']') == host.size() - 1);
    else
        FUZZ_CHECK(host.find(':') == std::string::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string scheme = input.ConsumeBool() ? "http" : input.ConsumeRandomLengthString(8);
    const std::string variable = input.ConsumeRandomLengthString(128);
    const std::string list = input.ConsumeRemainingBytesAsString();

    const ProxyAddress any = ProxyForScheme(list, scheme);
    CheckHost(any.host);

    // As the system proxy reads a variable and renders it: "http=host:port;https=".
    if (const auto proxy = ParseProxyServer(variable)) {
        // The address given to libcurl reads back as itself, and names no other proxy.
        const auto again = ParseProxyServer(proxy->url);
        FUZZ_CHECK(again && again->url == proxy->url && again->Shown() == proxy->Shown());
        CheckHost(proxy->host);
        const ProxyAddress picked = ProxyForScheme("http=" + proxy->Shown() + ";https=", "http");
        FUZZ_CHECK(picked.host == proxy->host);
        FUZZ_CHECK(std::to_string(picked.port) == proxy->port);
        const ProxyAddress whole = ProxyForScheme(proxy->Shown(), "https");
        FUZZ_CHECK(whole.host == proxy->host && std::to_string(whole.port) == proxy->port);
    }
    return 0;
}
