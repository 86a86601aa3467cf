#pragma once

#include "core/BrowserContext.h"
#include "core/ResumePoint.h"

#include <cstdint>
#include <string>

// A batch row as it is kept between runs.
struct StoredRow
{
    // Waiting: not finished, goes on at the next start; Paused: held by the user until resumed.
    enum class State { Waiting, Failed, Paused };

    std::int64_t id = 0;
    std::string list;      // whose row it is: the window's list or a run without one
    std::string pageUrl;   // where a new media address can be found again
    std::string mediaUrl;  // empty for a page that gave none
    std::string fileName;
    std::string folder;
    int quality = 0;
    int road = 0;          // the PageRoad, which decides the cookie the request carries
    std::int64_t received = 0;
    ResumePoint resume;    // its total is the row's size
    State state = State::Waiting;
    std::string reason;    // why a failed row failed
    // What a job from the browser sends with the row's requests; kept only while the row
    // may still fetch (waiting or paused), as its cookies are the user's sign-in.
    BrowserContext browser;

    bool operator==(const StoredRow &) const = default;
};
