#pragma once

#include "core/BrowserJob.h"
#include "core/NativeMessageFrames.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// quillmark --native-messaging: the browser starts it and talks to it over standard input
// and output, one length-prefixed JSON message each way at a time. Each message gets one
// answer: a save message's job is handed to the running Quillmark; a message that is
// malformed, too long or of an unknown kind is refused and changes nothing.
class NativeMessagingHost final
{
public:
    // Hands a job on; the reason when it could not.
    using Delivery = std::function<std::optional<QString>(const BrowserJob &job)>;

    explicit NativeMessagingHost(Delivery delivery);

    // The answer to one frame.
    QByteArray Answer(const NativeMessageFrames::Frame &frame) const;
    // Answers every message read from the input until it ends: 0 when it ended between
    // messages, 1 within one or when the output failed.
    int Run(int inputFd, int outputFd) const;

private:
    Delivery m_delivery;
};

// The host of this program: jobs go to the running Quillmark, started when none runs.
int RunNativeMessagingHost(int argc, char *argv[]);
