/*
 * Turns the end of a transfer into one desktop notification or none, with the wording chosen by
 * outcome and recorded length.
 */
#include "ui/DownloadNotices.h"

#include "net/TransferResult.h"
#include "ui/DesktopNotifier.h"
#include "net/LocalText.h"

// The notifier is kept by reference and must outlive this object.
DownloadNotices::DownloadNotices(const DesktopNotifier &notifier, std::function<bool()> programIsActive)
    : m_notifier(notifier),
      m_programIsActive(std::move(programIsActive))
{
}

void DownloadNotices::Ended(const std::string &fileName, const TransferResult &result, const std::string &recordedLength) const
{
    if (result.outcome == TransferResult::Outcome::Stopped || m_programIsActive())
        return;
    const QString name = ToWidgetText(fileName);
    // "talk.mp4" with "00:01:23" gives the body "talk.mp4, 00:01:23". A recording that failed gets
    // the failure text, without its length.
    if (result.outcome == TransferResult::Outcome::Finished && !recordedLength.empty())
        m_notifier.Notify(QStringLiteral("Recording ended"), name + QStringLiteral(", ") + ToWidgetText(recordedLength));
    else if (result.outcome == TransferResult::Outcome::Finished)
        m_notifier.Notify(QStringLiteral("Download saved"), name);
    else
        m_notifier.Notify(QStringLiteral("Download failed"), name + QStringLiteral(": ") + ToWidgetText(result.reason));
}
