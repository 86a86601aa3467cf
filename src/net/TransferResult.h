#pragma once

#include <QMetaType>

#include <string>

// How a transfer ended. Failed carries a short human reason ("HTTP 404 Not Found",
// "Timed out", ...); only an abort gives Stopped.
struct TransferResult
{
    enum class Outcome { Finished, Failed, Stopped };

    Outcome outcome = Outcome::Finished;
    std::string reason;
};

Q_DECLARE_METATYPE(TransferResult)
