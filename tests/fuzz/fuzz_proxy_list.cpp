// The proxy list. Any list text gives a host that is either free of ':' or a whole
// bracketed IPv6 literal; a list rendered from hosts libcurl accepts in a proxy variable
// gives back exactly the host and port it was rendered from.

#include "FuzzCheck.h"
#include "core/ProxyList.h"
#include "core/UrlHost.h"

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

    // As the system proxy renders a variable: "http=host:port;https=".
    if (const auto proxy = ParseUrl(variable)) {
        const std::string port = proxy->port.empty() ? "80" : proxy->port;
        const ProxyAddress picked = ProxyForScheme("http=" + proxy->host + ":" + port + ";https=", "http");
        FUZZ_CHECK(picked.host == proxy->host);
        FUZZ_CHECK(std::to_string(picked.port) == port);
        const ProxyAddress whole = ProxyForScheme(proxy->host + ":" + port, "https");
        FUZZ_CHECK(whole.host == proxy->host && std::to_string(whole.port) == port);
    }
    return 0;
}
