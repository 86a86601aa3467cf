#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

// How many connections the media transfers hold to each host, shared by every row, so
// a batch against one host never opens more than the budget (settings.ini [Options]
// Connections). Connections are granted in the order they were asked for.
class HostConnections final
{
public:
    static constexpr int DefaultPerHost = 4;
    static constexpr int MostPerHost = 16;

    using Granted = std::function<void()>;

    // Clamped to 1..MostPerHost; connections held beyond a lowered budget run out.
    void SetPerHost(int count);
    int PerHost() const { return m_perHost; }

    // A connection to the host is free and nobody waits for one.
    bool HasFree(const std::string &host) const;
    // A connection to the host now, when HasFree.
    bool TryTake(const std::string &host);
    // A connection when one is free, in turn: granted runs now or from a later Give.
    // The ticket cancels the wait.
    std::uint64_t Wait(const std::string &host, Granted granted);
    void Cancel(std::uint64_t ticket);
    // Gives a connection back; the host's first waiter gets it.
    void Give(const std::string &host);
    int Held(const std::string &host) const;

private:
    struct Waiter
    {
        std::uint64_t ticket;
        Granted granted;
    };
    struct Host
    {
        int held = 0;
        std::deque<Waiter> waiters;
    };

    void GrantWaiting(const std::string &host);

    int m_perHost = DefaultPerHost;
    std::map<std::string, Host> m_hosts;
    std::uint64_t m_nextTicket = 1;
};
