#pragma once

#include <string>
#include <vector>

// The lines without those that equal an earlier line, comparing ASCII letters without
// regard to case and everything else exactly; the first copy of each line stays where it
// is. Empty lines are lines too. One pass with a set of the lines seen: linear time.
std::vector<std::string> WithoutDuplicateLines(std::vector<std::string> lines);
