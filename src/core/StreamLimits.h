#pragma once

#include <cstddef>

// Bounds on what a playlist or manifest from the network may ask for, whatever it says.
constexpr std::size_t MaxStreamSegments = 100000;
constexpr const char *TooManySegments = "Too many segments in the playlist";
