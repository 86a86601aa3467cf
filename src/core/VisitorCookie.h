#pragma once

#include <string>
#include <string_view>

// "VISITOR_INFO1_LIVE=" + value + ";" found among the cookies of a "name=value; ..."
// cookie text, wherever it stands; empty when there is none.
std::string CaptureVisitorCookie(std::string_view cookieText);
