/*
 * Turns a system error number into a sentence for the user. A few codes get wording of their own,
 * and the rest fall through to the system's message; only the full-disk case names the partial
 * file.
 */
#include "core/WriteFailure.h"

#include "core/FileName.h"

#include <cerrno>
#include <system_error>

namespace {

// "Clip.mp4 in /home/user/Videos"
std::string NameInFolder(std::string_view path)
{
    const std::string name = ExtractFileName(path);
    std::string_view folder = path.substr(0, path.size() - name.size());
    // A lone "/" is kept, so a file in the root still shows its folder.
    if (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    return folder.empty() ? name : name + " in " + std::string(folder);
}

} // namespace

std::string WriteFailureReason(int error, std::string_view targetPath, std::string_view partPath)
{
    if (error == ENOSPC || error == EDQUOT)
        return std::string(DiskFull) + ": " + NameInFolder(partPath)
               + " holds what has arrived; delete it, or make room and start again to go on";
    if (error == EWOULDBLOCK)
        return "In use by another Quillmark";
    if (error == EEXIST)
        return "Kept " + ExtractFileName(targetPath) + ": it appeared while downloading";
    std::string reason = "Cannot write " + NameInFolder(targetPath);
    // Zero means no cause is known, so none is added.
    if (error != 0)
        reason += ": " + std::generic_category().message(error);
    return reason;
}
