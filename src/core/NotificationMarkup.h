#pragma once

#include <string>
#include <string_view>

// Text (titles, a server's status text) for the body of a desktop notification, which
// the notification service reads as markup: '&', '<' and '>' written as the entities,
// so a title "Tom & Jerry" reads so and "<a href=...>" shows as text, never as a link.
std::string EscapeNotificationMarkup(std::string_view text);
