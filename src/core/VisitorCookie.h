#pragma once

#include <string>
#include <string_view>

// "VISITOR_INFO1_LIVE=" + value + ";" for the cookie of exactly that name among the
// cookies of a "name=value; ..." cookie text, wherever it stands. Empty when there is
// none, when its value is empty, or when the value holds a control byte.
std::string CaptureVisitorCookie(std::string_view cookieText);
