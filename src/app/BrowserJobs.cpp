/*
 * Passes jobs that reach the running instance on to the batch. Each message is parsed by
 * BrowserMessage::Read, and only a save job gets to the intake; a ping is dropped like a malformed
 * message.
 */
#include "app/BrowserJobs.h"

#include "app/AppLog.h"
#include "app/BrowserMessage.h"
#include "app/SingleInstance.h"
#include "ui/BrowserJobIntake.h"

#include <variant>

void ConnectBrowserJobs(SingleInstance &instance, BrowserJobIntake &intake)
{
    // With intake as the context object the connection ends when it is destroyed, so the captured
    // reference is not used after that.
    QObject::connect(&instance, &SingleInstance::jobRequested, &intake, [&intake](const QByteArray &message) {
        const BrowserMessage::ReadResult read = BrowserMessage::Read(message);
        const auto *request = std::get_if<BrowserMessage::Request>(&read);
        const auto *job = request ? std::get_if<BrowserJob>(request) : nullptr;
        if (!job) {
            // Its text may hold cookies: only that it was dropped is said.
            qCWarning(lcApp) << "a job from the browser host was not a save message: dropped";
            return;
        }
        intake.Take(*job);
    });
}
