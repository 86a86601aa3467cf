#include "core/WriteFailure.h"

#include <cerrno>

std::string WriteFailureReason(int error, std::string_view fileName)
{
    if (error == ENOSPC || error == EDQUOT)
        return "Disk full";
    return "Cannot write " + std::string(fileName);
}
