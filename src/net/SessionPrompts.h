#pragma once

#include <string>

// The questions the download session cannot decide alone; the windows answer them.
class SessionPrompts
{
public:
    virtual ~SessionPrompts() = default;

    // A file stands at path: may the download replace it? (No is the default answer.)
    virtual bool ConfirmReplace(const std::string &path) = 0;
    // The output folder does not exist: may it be created?
    virtual bool ConfirmCreateFolder(const std::string &folder) = 0;
};

// Why a download did not go ahead: the user keeps the file at path.
inline std::string KeptFileReason(const std::string &path)
{
    return "Kept the file that stands at " + path;
}
