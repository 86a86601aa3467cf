#pragma once

#include <QMetaType>

#include <cerrno>
#include <string>
#include <utility>

// How a transfer ended. Failed carries a short human reason ("HTTP 404 Not Found",
// "Timed out", ...); only an abort gives Stopped.
struct TransferResult
{
    enum class Outcome { Finished, Failed, Stopped };

    Outcome outcome = Outcome::Finished;
    std::string reason;
};

// What a complete file's progress says while it waits for the disk to take its name.
inline constexpr const char *SavingNote = "Saving to disk\xe2\x80\xa6";

// How a queued commit of a complete file ended: named, kept as it is because the
// transfer was stopped first, or failed (failureReason: the file's own words for it).
inline TransferResult CommitResult(int error, std::string failureReason)
{
    if (error == 0)
        return {TransferResult::Outcome::Finished, {}};
    if (error == ECANCELED)
        return {TransferResult::Outcome::Stopped, {}};
    return {TransferResult::Outcome::Failed, std::move(failureReason)};
}

Q_DECLARE_METATYPE(TransferResult)
