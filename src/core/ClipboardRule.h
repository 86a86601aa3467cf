#pragma once

#include <optional>
#include <string>
#include <string_view>

// The trimmed clipboard text when it is taken for a video address, or nothing.
std::optional<std::string> AcceptClipboardUrl(std::string_view clipboardText);
