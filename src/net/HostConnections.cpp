/*
 * Counts the connections held to each host and queues those who wait for one. TryTake and Wait
 * take a connection, Give returns it, and Wait, Give and SetPerHost pass free ones on through
 * GrantWaiting, first come first served.
 */
#include "net/HostConnections.h"

#include <algorithm>

void HostConnections::SetPerHost(int count)
{
    m_perHost = std::clamp(count, 1, MostPerHost);
    // The loop survives granted code that adds hosts: inserting into a std::map keeps iterators
    // valid, and hosts are never erased.
    for (const auto &[host, state] : m_hosts)
        GrantWaiting(host);
}

bool HostConnections::HasFree(const std::string &host) const
{
    const auto state = m_hosts.find(host);
    // A free connection is refused while others wait, so TryTake cannot overtake the queue.
    return state == m_hosts.end() || (state->second.held < m_perHost && state->second.waiters.empty());
}

bool HostConnections::TryTake(const std::string &host)
{
    if (!HasFree(host))
        return false;
    ++m_hosts[host].held;
    return true;
}

std::uint64_t HostConnections::Wait(const std::string &host, Granted granted)
{
    const std::uint64_t ticket = m_nextTicket++;
    m_hosts[host].waiters.push_back({ticket, std::move(granted)});
    // The grant may run before the caller has its ticket.
    GrantWaiting(host);
    return ticket;
}

void HostConnections::Cancel(std::uint64_t ticket)
{
    for (auto &[host, state] : m_hosts)
        std::erase_if(state.waiters, [ticket](const Waiter &waiter) { return waiter.ticket == ticket; });
}

void HostConnections::Give(const std::string &host)
{
    const auto state = m_hosts.find(host);
    if (state == m_hosts.end() || state->second.held == 0)
        return;
    --state->second.held;
    GrantWaiting(host);
}

int HostConnections::Held(const std::string &host) const
{
    const auto state = m_hosts.find(host);
    return state == m_hosts.end() ? 0 : state->second.held;
}

void HostConnections::GrantWaiting(const std::string &host)
{
    // Looked up again after each grant: the granted code may take or give connections.
    for (;;) {
        const auto state = m_hosts.find(host);
        if (state == m_hosts.end() || state->second.waiters.empty() || state->second.held >= m_perHost)
            return;
        // Dequeued and counted before the call, so nested calls see the true state.
        Waiter waiter = std::move(state->second.waiters.front());
        state->second.waiters.pop_front();
        ++state->second.held;
        waiter.granted();
    }
}
