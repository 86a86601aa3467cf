// The host checked is the host contacted. Each address is handed to libcurl as the
// transfers hand it (http and https only, no proxy); libcurl connects to a local socket
// of this process instead of the network and says which host it connected to. That host
// must be HostOf's, and the domain test must agree with it.

#include "FuzzCheck.h"
#include "core/AsciiText.h"
#include "core/UrlHost.h"

#include <curl/curl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view Domain = "youtube.com";

// An abstract socket (no file) that accepts libcurl's connections; never answered.
class LocalListener
{
public:
    LocalListener()
    {
        m_name = "quillmark-fuzz-url-host-" + std::to_string(getpid());
        m_socket = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, m_name.data(), m_name.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + m_name.size());
        if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr *>(&address), length) != 0
            || listen(m_socket, 64) != 0)
            std::abort();
    }

    const std::string &Name() const { return m_name; }

    void DropConnections() const
    {
        for (int client = accept(m_socket, nullptr, nullptr); client >= 0; client = accept(m_socket, nullptr, nullptr))
            close(client);
    }

private:
    std::string m_name;
    int m_socket = -1;
};

// libcurl's own words on connecting: "Connected to <host> (<address>) port <n> (#<id>)".
int OnDebug(CURL *, curl_infotype type, char *text, std::size_t size, void *connectedHost)
{
    constexpr std::string_view prefix = "Connected to ";
    const std::string_view line(text, size);
    if (type == CURLINFO_TEXT && line.starts_with(prefix)) {
        const std::string_view rest = line.substr(prefix.size());
        *static_cast<std::string *>(connectedHost) = std::string(rest.substr(0, rest.find(" (")));
    }
    return 0;
}

// The host libcurl connects to for the address, empty when it makes no connection.
std::string ConnectedHost(const LocalListener &listener, CURLM *multi, const std::string &url)
{
    std::string host;
    CURL *easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_ABSTRACT_UNIX_SOCKET, listener.Name().c_str());
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &OnDebug);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, &host);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 2000L);
    // Only the connection matters: no certificate store to load for https.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    curl_multi_add_handle(multi, easy);
    int running = 1;
    for (int turn = 0; host.empty() && running > 0 && turn < 200; ++turn) {
        curl_multi_perform(multi, &running);
        if (host.empty() && running > 0)
            curl_multi_poll(multi, nullptr, 0, 1, nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    listener.DropConnections();
    return host;
}

// libcurl shows an IPv6 literal without brackets or zone.
std::string AsConnected(const std::string &host)
{
    if (!host.starts_with('[') || !host.ends_with(']'))
        return host;
    const std::string literal = host.substr(1, host.size() - 2);
    return literal.substr(0, literal.find('%'));
}

bool HostWithin(const std::string &host)
{
    if (host.size() < Domain.size())
        return false;
    const std::string_view tail = std::string_view(host).substr(host.size() - Domain.size());
    return EqualsNoCase(tail, Domain) && (host.size() == Domain.size() || host[host.size() - Domain.size() - 1] == '.');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const LocalListener listener;
    static CURLM *const multi = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return curl_multi_init();
    }();
    if (size > 2048)
        return 0;
    const std::string url(reinterpret_cast<const char *>(data), size);
    const std::string checked = HostOf(url);
    if (url.find('\0') != std::string::npos)
        return 0; // libcurl would read up to the zero byte; HostOf refuses such text
    const std::string contacted = ConnectedHost(listener, multi, url);
    if (contacted.empty())
        return 0;
    FUZZ_CHECK(AsConnected(checked) == contacted);
    FUZZ_CHECK(IsWithinDomain(url, Domain) == HostWithin(contacted));
    return 0;
}
