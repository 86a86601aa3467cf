#include "core/WriteFailure.h"

#include <cerrno>

std::string WriteFailureReason(int error, std::string_view fileName)
{
    if (error == ENOSPC || error == EDQUOT)
        return "Disk full";
    if (error == EWOULDBLOCK)
        return "In use by another Quillmark";
    if (error == EEXIST)
        return "Kept " + std::string(fileName) + ": it appeared while downloading";
    return "Cannot write " + std::string(fileName);
}
