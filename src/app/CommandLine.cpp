#include "app/CommandLine.h"

#include "core/DownloadOptions.h"
#include "core/HandOverMessage.h"
#include "core/ProxySettings.h"
#include "core/TransferRate.h"
#include "core/SiteConstants.h"
#include "core/TimeSection.h"
#include "core/VideoList.h"
#include "net/LocalText.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <optional>

namespace {

// The options QGuiApplication and QApplication read themselves.
const QStringList ToolkitOptionsWithValue = {
    QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
    QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"), QStringLiteral("session"), QStringLiteral("style"), QStringLiteral("stylesheet"),
    QStringLiteral("display"), QStringLiteral("geometry"), QStringLiteral("name"), QStringLiteral("title")};
const QStringList ToolkitFlags = {QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
                                  QStringLiteral("dograb"), QStringLiteral("sync")};

// The option's value as a whole number within [lowest, highest], else nothing.
std::optional<int> NumberIn(const QString &value, int lowest, int highest)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok || number < lowest || number > highest)
        return std::nullopt;
    return number;
}

// "Unknown option '--fast'.": as typed, dashes and all (the parser drops them), so the
// user finds it in what they wrote.
std::optional<QString> UnknownOptionText(const QStringList &arguments, const QStringList &unknown)
{
    if (unknown.isEmpty())
        return std::nullopt;
    const QString &name = unknown.first();
    for (const QString &argument : arguments.mid(1)) {
        const QString typed = argument.section(QLatin1Char('='), 0, 0);
        if (typed == QLatin1String("--") + name || typed == QLatin1Char('-') + name)
            return QStringLiteral("Unknown option '%1'.").arg(typed);
    }
    return std::nullopt;
}

} // namespace

CommandLine CommandLine::Parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    // "-platform offscreen" as the toolkit spells it; "-h" is the same as "--help".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    const QCommandLineOption saveTo(QStringLiteral("save-to"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption quality(QStringLiteral("quality"), QString(), QStringLiteral("N"));
    const QCommandLineOption audioOnly(QStringLiteral("audio-only"), QString());
    const QCommandLineOption section(QStringLiteral("section"), QString(), QStringLiteral("FROM-TO"));
    const QCommandLineOption liveFromNow(QStringLiteral("live-from-now"), QString());
    const QCommandLineOption audioFormat(QStringLiteral("audio-format"), QString(), QStringLiteral("FORMAT"));
    const QCommandLineOption connections(QStringLiteral("connections"), QString(), QStringLiteral("N"));
    const QCommandLineOption json(QStringLiteral("json"), QString());
    const QCommandLineOption proxy(QStringLiteral("proxy"), QString(), QStringLiteral("URL"));
    const QCommandLineOption subtitles(QStringLiteral("subtitles"), QString(), QStringLiteral("LANGS"));
    const QCommandLineOption subtitlesBeside(QStringLiteral("subtitles-beside"), QString());
    const QCommandLineOption noMetadata(QStringLiteral("no-metadata"), QString());
    const QCommandLineOption limitRate(QStringLiteral("limit-rate"), QString(), QStringLiteral("RATE"));
    const QCommandLineOption items(QStringLiteral("items"), QString(), QStringLiteral("LIST"));
    const QCommandLineOption newest(QStringLiteral("newest"), QString(), QStringLiteral("N"));
    const QCommandLineOption list(QStringLiteral("list"), QString());
    const QCommandLineOption nativeMessaging(QStringLiteral("native-messaging"), QString());
    const QCommandLineOption installHosts(QStringLiteral("install-browser-hosts"), QString());
    const QCommandLineOption uninstallHosts(QStringLiteral("uninstall-browser-hosts"), QString());
    parser.addOptions({help, version, saveTo, quality, connections, json, proxy, subtitles, subtitlesBeside, items, newest,
                       list, nativeMessaging, installHosts, uninstallHosts, limitRate, audioOnly, section, liveFromNow, audioFormat,
                       noMetadata});
    for (const QString &name : ToolkitOptionsWithValue)
        parser.addOption(QCommandLineOption(name, QString(), QStringLiteral("value")));
    for (const QString &name : ToolkitFlags)
        parser.addOption(QCommandLineOption(name));

    CommandLine result;
    if (!parser.parse(arguments)) {
        result.action = Action::Refuse;
        result.error = UnknownOptionText(arguments, parser.unknownOptionNames()).value_or(parser.errorText());
    } else if (parser.isSet(help)) {
        result.action = Action::ShowHelp;
    } else if (parser.isSet(version)) {
        result.action = Action::ShowVersion;
    } else if (parser.isSet(nativeMessaging)) {
        result.action = Action::NativeMessaging;
    } else if (parser.isSet(installHosts)) {
        result.action = Action::InstallBrowserHosts;
    } else if (parser.isSet(uninstallHosts)) {
        result.action = Action::UninstallBrowserHosts;
    } else if (!parser.isSet(saveTo)
               && static_cast<std::size_t>(parser.positionalArguments().size()) > HandOverMessage::MaxAddresses) {
        // More than a running instance takes: refused here, before any is handed over.
        result.action = Action::Refuse;
        result.error = ToWidgetText(HandOverMessage::TooManyAddresses);
    } else {
        result.addresses = parser.positionalArguments();
    }
    if (result.action != Action::Run)
        return result;
    const auto refuse = [&result](const QString &error) {
        result = {};
        result.action = Action::Refuse;
        result.error = error;
        return result;
    };
    if (!parser.isSet(saveTo)) {
        if (parser.isSet(quality) || parser.isSet(connections) || parser.isSet(json) || parser.isSet(proxy)
            || parser.isSet(subtitles) || parser.isSet(subtitlesBeside) || parser.isSet(limitRate))
            return refuse(QStringLiteral("--quality, --connections, --proxy, --subtitles, --limit-rate and --json go with --save-to."));
        if (parser.isSet(noMetadata))
            return refuse(QStringLiteral("--no-metadata goes with --save-to."));
        if (parser.isSet(items) || parser.isSet(newest) || parser.isSet(list))
            return refuse(QStringLiteral("--items, --newest and --list go with --save-to."));
        if (parser.isSet(audioOnly) || parser.isSet(section) || parser.isSet(liveFromNow))
            return refuse(QStringLiteral("--audio-only, --section and --live-from-now go with --save-to."));
        if (parser.isSet(audioFormat))
            return refuse(QStringLiteral("--audio-format goes with --audio-only."));
        return result;
    }
    result.action = Action::SaveTo;
    result.folder = parser.value(saveTo);
    result.json = parser.isSet(json);
    if (parser.isSet(quality)) {
        const std::optional<int> level = NumberIn(parser.value(quality), 0, 4);
        if (!level)
            return refuse(QStringLiteral("--quality takes a number from 0 to 4."));
        result.quality = *level;
    }
    if (parser.isSet(audioOnly)) {
        if (parser.isSet(quality))
            return refuse(QStringLiteral("--audio-only and --quality do not go together."));
        result.quality = vqSoundOnly;
    }
    if (parser.isSet(audioFormat)) {
        if (!parser.isSet(audioOnly))
            return refuse(QStringLiteral("--audio-format goes with --audio-only."));
        if (parser.value(audioFormat) != QStringLiteral("mp3"))
            return refuse(QStringLiteral("--audio-format takes mp3 (without it the sound is saved as it comes)."));
        result.soundAsMp3 = true;
    }
    if (parser.isSet(section)) {
        result.section = ParseTimeSection(ToBytes(parser.value(section)));
        if (!result.section)
            return refuse(QStringLiteral("--section takes FROM-TO or FROM- (to the end), each [h:]mm:ss[.fff] or seconds, "
                                         "TO after FROM: 1:02:10-1:05:00, 90-120.5, 1:00-."));
    }
    if (parser.isSet(connections)) {
        const std::optional<int> count = NumberIn(parser.value(connections), 1, 16);
        if (!count)
            return refuse(QStringLiteral("--connections takes a number from 1 to 16."));
        result.connections = *count;
    }
    if (parser.isSet(proxy)) {
        const QString address = parser.value(proxy);
        if (!address.trimmed().isEmpty() && !ParseProxyServer(ToBytes(address)))
            return refuse(QStringLiteral("--proxy takes an address such as http://host:3128 or "
                                         "socks5h://user:password@host:1080, or \"\" for none."));
        result.proxy = address;
    }
    if (parser.isSet(subtitles)) {
        result.subtitles = ParseSubtitleChoice(ToBytes(parser.value(subtitles)));
        if (!result.subtitles)
            return refuse(QStringLiteral("--subtitles takes language tags separated by commas (de,en-GB), all or none."));
    }
    result.subtitlesBeside = parser.isSet(subtitlesBeside);
    result.noMetadata = parser.isSet(noMetadata);
    result.liveFromNow = parser.isSet(liveFromNow);
    if (parser.isSet(limitRate)) {
        result.limitRate = ParseRate(ToBytes(parser.value(limitRate)));
        if (!result.limitRate)
            return refuse(QStringLiteral("--limit-rate takes bytes per second, with K or M: 500K, 4M; 0 for no limit."));
    }
    if (parser.isSet(items) && parser.isSet(newest))
        return refuse(QStringLiteral("--items and --newest do not go together."));
    if (parser.isSet(items)) {
        result.items = ParseItemRanges(ToBytes(parser.value(items)));
        if (!result.items)
            return refuse(QStringLiteral("--items takes item numbers from 1 to %1 and ranges of them, such as 1-5,8.")
                              .arg(MaxListItems));
    }
    if (parser.isSet(newest)) {
        result.newest = NumberIn(parser.value(newest), 1, int(MaxListItems));
        if (!result.newest)
            return refuse(QStringLiteral("--newest takes a number from 1 to %1.").arg(MaxListItems));
    }
    result.list = parser.isSet(list);
    if (result.addresses.isEmpty())
        return refuse(QStringLiteral("--save-to needs at least one address, or - to read them from standard input."));
    return result;
}

QString CommandLine::Usage()
{
    return QStringLiteral("Usage: quillmark [ADDRESS...]\n"
                          "       quillmark --save-to DIR [--quality N | --audio-only [--audio-format mp3]]\n"
                          "                 [--connections N] [--proxy URL] [--subtitles LANGS] [--subtitles-beside]\n"
                          "                 [--no-metadata]\n"
                          "                 [--limit-rate RATE] [--section FROM-TO] [--live-from-now]\n"
                          "                 [--json] [--items LIST | --newest N] [--list] ADDRESS...\n"
                          "       quillmark --install-browser-hosts | --uninstall-browser-hosts\n"
                          "Saves online videos to local files.\n"
                          "\n"
                          "Each ADDRESS goes to the running Quillmark, or to this one when none runs:\n"
                          "in single mode the first web address is put into the address field,\n"
                          "in batch mode the addresses are added to the Add URLs dialog. What is no\n"
                          "web address is named on standard error and left out.\n"
                          "\n"
                          "With --save-to no window opens and no display is needed: each ADDRESS (a video\n"
                          "page, any page that offers a video, a direct media link, an HLS or DASH stream)\n"
                          "is saved into DIR as batch mode saves it, then the program exits. A running\n"
                          "Quillmark is left alone. An ADDRESS of - reads addresses from standard input,\n"
                          "one a line; blank lines and lines starting with # are skipped. A file that\n"
                          "already stands in DIR is never replaced: its address fails. Standard output\n"
                          "gets one line per address as it ends, its fields separated by tabs:\n"
                          "  saved   PATH     BYTES\n"
                          "  failed  ADDRESS  REASON\n"
                          "  skipped ADDRESS  PATH     (saved into DIR by an earlier run, still there)\n"
                          "On a terminal, standard error shows a line per running transfer.\n"
                          "An ADDRESS that lists many videos (a playlist page, an RSS or Atom feed) saves\n"
                          "each of them.\n"
                          "Exit status: 0 all saved or skipped, 1 any failed, 2 usage error, 130 interrupted (Ctrl-C).\n"
                          "\n"
                          "Options:\n"
                          "  -h, --help         Show this help and exit.\n"
                          "  -v, --version      Show the version and exit.\n"
                          "  --save-to DIR      Save into DIR without a window; DIR is created when missing.\n"
                          "  --quality N        0 Normal (the default), 1 HQ, 2 HD 720p, 3 HD 1080p,\n"
                          "                     4 Best Available.\n"
                          "  --audio-only       Save the sound alone, as it comes (AAC as .m4a, Opus as\n"
                          "                     .opus, MP3 as .mp3, any other as .mka): a stream's own\n"
                          "                     sound where it has one, else taken out of its smallest\n"
                          "                     picture.\n"
                          "  --audio-format mp3 With --audio-only: the sound converted to MP3 (192 kbit/s,\n"
                          "                     by LAME) where it is not MP3 already.\n"
                          "  --section FROM-TO  Save only this part of each video: FROM-TO or FROM- (to\n"
                          "                     the end), each [h:]mm:ss[.fff] or seconds (1:02:10-1:05:00,\n"
                          "                     90-120.5). Of a stream only the segments it overlaps are\n"
                          "                     fetched; the cut is made without re-encoding, from the\n"
                          "                     key frame at or before FROM (a few seconds earlier at\n"
                          "                     most) to the first frame at or after TO. The file's name\n"
                          "                     says it: Title [1m02s-1m05s].mp4.\n"
                          "  --live-from-now    Record a live stream from its live edge (the last few\n"
                          "                     seconds), not from the first segment it still offers.\n"
                          "                     A live stream is recorded until it ends or Ctrl-C,\n"
                          "                     then saved as one file.\n"
                          "  --connections N    1 to 16 connections per host (default: settings.ini\n"
                          "                     [Options] Connections, else 4); 1 fetches each file\n"
                          "                     over one connection.\n"
                          "  --proxy URL        Send every request through this proxy instead of the\n"
                          "                     one of settings.ini [Options] Proxy or of the variables\n"
                          "                     https_proxy, http_proxy, all_proxy and no_proxy:\n"
                          "                     http://, https://, socks4://, socks4a://, socks5:// or\n"
                          "                     socks5h://, with user:password@ when the proxy asks.\n"
                          "                     --proxy \"\" connects directly.\n"
                          "  --subtitles LANGS  The subtitles a stream's file takes: language tags\n"
                          "                     separated by commas (de,en-GB), all, or none (default:\n"
                          "                     settings.ini [Options] Subtitles, else the tracks in\n"
                          "                     the locale's language, else the stream's default).\n"
                          "  --subtitles-beside Also keep each of them beside the video as NAME.LANG.vtt\n"
                          "                     (or set SubtitlesBeside=1 in settings.ini [Options]).\n"
                          "  --no-metadata      Save the files as they come: without the page's title,\n"
                          "                     date, description, address and cover as tags, and a\n"
                          "                     plain file without the page's subtitle tracks (or set\n"
                          "                     EmbedMetadata=0 in settings.ini [Options]).\n"
                          "  --limit-rate RATE  Bytes per second for all transfers together, with K or M:\n"
                          "                     500K, 4M (default: settings.ini [Options] LimitRate);\n"
                          "                     0 for no limit.\n"
                          "  --json             One JSON object per line instead: {\"result\": \"saved\",\n"
                          "                     \"address\", \"path\", \"bytes\"} or {\"result\": \"failed\",\n"
                          "                     \"address\", \"reason\"} or {\"result\": \"skipped\",\n"
                          "                     \"address\", \"path\"}.\n"
                          "  --items LIST       Of a list, only these items, counted from 1: 1-5,8.\n"
                          "  --newest N         Of a list, only the N newest items.\n"
                          "  --list             Print the items of each list, a line each (number,\n"
                          "                     identity, title, address, separated by tabs), and\n"
                          "                     save nothing.\n"
                          "  --install-browser-hosts\n"
                          "                     Let Chromium, Google Chrome and Firefox start this copy\n"
                          "                     for Quillmark's browser extension (files in the user's\n"
                          "                     folders; the package does this for every user).\n"
                          "  --uninstall-browser-hosts\n"
                          "                     Remove those files again.\n");
}

QString CommandLine::Version()
{
    return ToWidgetText(ProductName) + QLatin1Char(' ') + QStringLiteral(QUILLMARK_VERSION);
}
