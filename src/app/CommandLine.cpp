#include "app/CommandLine.h"

#include "core/HandOverMessage.h"
#include "core/SiteConstants.h"
#include "net/LocalText.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace {

// The options QGuiApplication and QApplication read themselves.
const QStringList ToolkitOptionsWithValue = {
    QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
    QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"), QStringLiteral("session"), QStringLiteral("style"), QStringLiteral("stylesheet"),
    QStringLiteral("display"), QStringLiteral("geometry"), QStringLiteral("name"), QStringLiteral("title")};
const QStringList ToolkitFlags = {QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
                                  QStringLiteral("dograb"), QStringLiteral("sync")};

} // namespace

CommandLine CommandLine::Parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    // "-platform offscreen" as the toolkit spells it; "-h" is the same as "--help".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    parser.addOption(help);
    parser.addOption(version);
    for (const QString &name : ToolkitOptionsWithValue)
        parser.addOption(QCommandLineOption(name, QString(), QStringLiteral("value")));
    for (const QString &name : ToolkitFlags)
        parser.addOption(QCommandLineOption(name));

    CommandLine result;
    if (!parser.parse(arguments)) {
        result.action = Action::Refuse;
        result.error = parser.errorText();
    } else if (parser.isSet(help)) {
        result.action = Action::ShowHelp;
    } else if (parser.isSet(version)) {
        result.action = Action::ShowVersion;
    } else if (static_cast<std::size_t>(parser.positionalArguments().size()) > HandOverMessage::MaxAddresses) {
        // More than a running instance takes: refused here, before any is handed over.
        result.action = Action::Refuse;
        result.error = ToWidgetText(HandOverMessage::TooManyAddresses);
    } else {
        result.addresses = parser.positionalArguments();
    }
    return result;
}

QString CommandLine::Usage()
{
    return QStringLiteral("Usage: quillmark [ADDRESS...]\n"
                          "Saves online videos to local files.\n"
                          "\n"
                          "Each ADDRESS goes to the running Quillmark, or to this one when none runs:\n"
                          "in single mode the first video address is put into the address field,\n"
                          "in batch mode the addresses are added to the Add URLs dialog.\n"
                          "\n"
                          "Options:\n"
                          "  -h, --help     Show this help and exit.\n"
                          "  -v, --version  Show the version and exit.\n");
}

QString CommandLine::Version()
{
    return ToWidgetText(ProductName) + QLatin1Char(' ') + QStringLiteral(QUILLMARK_VERSION);
}
