#pragma once

#include <string>

// The questions the download session cannot decide alone; the windows answer them.
class SessionPrompts
{
public:
    virtual ~SessionPrompts() = default;

    // A file stands at path: may the download replace it? (No is the default answer.)
    virtual bool ConfirmReplace(const std::string &path) = 0;
};
