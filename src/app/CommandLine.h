#pragma once

#include "core/ItemRanges.h"
#include "core/SubtitleChoice.h"
#include "core/TimeSection.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// quillmark [ADDRESS...], --help, --version, and the run without a window:
// --save-to DIR [--quality N | --audio-only [--audio-format mp3]] [--connections N] [--proxy URL] [--subtitles LANGS] [--subtitles-beside] [--no-metadata]
// [--limit-rate RATE] [--section FROM-TO] [--live-from-now] [--json]
// [--items LIST | --newest N] [--list] ADDRESS... ("-" stands for the addresses on
// standard input), and --native-messaging, as browsers start their extension's host
// (with arguments of their own, which it leaves alone). Read before the application object
// exists, so none of these needs a display. The toolkit's own options (-platform,
// -style, -session, ...) are let through for it to read.
struct CommandLine
{
    enum class Action {
        Run,         // start, or hand the addresses to the running instance
        ShowHelp,    // usage on standard output, exit 0
        ShowVersion, // version on standard output, exit 0
        Refuse,      // error and usage on standard error, exit 2
        SaveTo,      // save the addresses into a folder without a window, then exit
        NativeMessaging, // the browser extension's host, on standard input and output
        InstallBrowserHosts,   // register this program as the host for the user's browsers
        UninstallBrowserHosts, // and remove that again
    };

    static CommandLine Parse(const QStringList &arguments);
    static QString Usage();
    static QString Version();

    Action action = Action::Run;
    QStringList addresses;
    QString error;
    // SaveTo
    QString folder;
    int quality = 0;     // a TVideoQuality; --audio-only gives vqSoundOnly
    std::optional<TimeSection> section; // only this part of each video
    bool liveFromNow = false;           // a live stream is recorded from its live edge
    bool soundAsMp3 = false;            // --audio-format mp3: the sound alone converted to MP3
    int connections = 0; // 0: as settings.ini says
    bool json = false;
    std::optional<QString> proxy; // instead of the proxy setting and variables; empty: none
    std::optional<SubtitleChoice> subtitles; // instead of the subtitles setting
    bool subtitlesBeside = false;            // also as NAME.LANG.vtt, whatever the setting
    bool noMetadata = false;                 // files as they come, whatever the setting
    std::optional<std::int64_t> limitRate; // bytes per second of all transfers together; 0: none
    // Of an address that lists many videos, only these items ("1-5,8", counted from 1)...
    std::optional<std::vector<ItemRange>> items;
    // ...or only the newest so many.
    std::optional<int> newest;
    bool list = false; // print the items of each list, save nothing
};
