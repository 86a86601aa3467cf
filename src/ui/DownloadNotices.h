#pragma once

#include <functional>
#include <string>

class DesktopNotifier;
struct TransferResult;

// Tells the desktop how a download ended while the user was away from the program:
// saved, or failed with the reason; a recording saved says "Recording ended" with its
// length. A download the user stopped gets no notice, nor one that ends while a window of
// the program is active.
class DownloadNotices final
{
public:
    DownloadNotices(const DesktopNotifier &notifier, std::function<bool()> programIsActive);

    // recordedLength: a recording's ("00:01:23"); empty for any other download.
    void Ended(const std::string &fileName, const TransferResult &result, const std::string &recordedLength = {}) const;

private:
    const DesktopNotifier &m_notifier;
    std::function<bool()> m_programIsActive;
};
