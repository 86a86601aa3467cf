/*
 * Starts the program in the way its command line asks for. Help, version, refusal, terminal
 * download and the browser commands return from the switch before the window's application object
 * exists. The window run goes on from there: it sorts the given addresses, claims the single
 * instance, then builds settings, engine, session and window, each on top of the one before. Once
 * the window is shown, the kept rows are restored, the addresses are opened and the event loop
 * runs until the program quits.
 */
#include "app/BrowserHosts.h"
#include "app/BrowserJobs.h"
#include "app/CommandLine.h"
#include "app/NativeMessagingHost.h"
#include "app/ProgramFolders.h"
#include "app/QuillmarkApplication.h"
#include "app/SingleInstance.h"
#include "app/TerminalMain.h"
#include "core/SchemeLink.h"
#include "core/Settings.h"
#include "core/SiteConstants.h"
#include "net/BatchStore.h"
#include "net/CurlLibrary.h"
#include "net/DownloadSession.h"
#include "net/HttpEngine.h"
#include "net/LocalText.h"
#include "net/Remux.h"
#include "net/SystemProxy.h"
#include "ui/DesktopNotifier.h"
#include "ui/DownloadNotices.h"
#include "ui/BrowserJobIntake.h"
#include "ui/TfrmMain.h"
#include "ui/WidgetPromptService.h"
#include "ui/WindowSessionPrompts.h"

#include <cstdio>

namespace {

// The window's rows in the batch database; a run without a window keeps its own.
const std::string WindowBatchList = "window";

// The text goes out through fputs, so a percent sign in it is printed as it stands.
void Print(std::FILE *stream, const QString &text)
{
    std::fputs(ToBytes(text).c_str(), stream);
}

// The list keeps the program's own name at index 0, as argv does.
QStringList Arguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(ToWidgetText(argv[index]));
    return arguments;
}

} // namespace

int main(int argc, char *argv[])
{
    QuietMediaLibraries();
    const CommandLine commandLine = CommandLine::Parse(Arguments(argc, argv));
    // Requested help goes to stdout with status 0, while a refused command line gets its error and
    // the same usage text on stderr with status 2, so a script's captured output stays free of it.
    switch (commandLine.action) {
    case CommandLine::Action::ShowHelp:
        Print(stdout, CommandLine::Usage());
        return 0;
    case CommandLine::Action::ShowVersion:
        Print(stdout, CommandLine::Version() + QLatin1Char('\n'));
        return 0;
    case CommandLine::Action::Refuse:
        Print(stderr, QStringLiteral("quillmark: ") + commandLine.error + QStringLiteral("\n\n") + CommandLine::Usage());
        return 2;
    case CommandLine::Action::SaveTo:
        return RunInTerminal(argc, argv, commandLine, QStringLiteral(QUILLMARK_INSTALLED_FOLDER));
    case CommandLine::Action::NativeMessaging:
        return RunNativeMessagingHost(argc, argv);
    case CommandLine::Action::InstallBrowserHosts:
    case CommandLine::Action::UninstallBrowserHosts:
        return RunBrowserHostsCommand(argc, argv, commandLine.action == CommandLine::Action::InstallBrowserHosts);
    case CommandLine::Action::Run:
        break;
    }

    const CurlLibrary curl; // before anything starts a thread
    WidgetPromptService prompts;
    QuillmarkApplication app(argc, argv, prompts);

    // What is no web address is told and left out, never dropped in silence.
    QStringList addresses;
    // Scheme links are tested first and kept as given; other texts are replaced by the form
    // WebAddress returns, or reported when it returns nothing.
    for (const QString &given : commandLine.addresses) {
        if (IsSchemeLink(ToBytes(given)))
            addresses.append(given); // the window asks before it takes what it names
        else if (const std::optional<std::string> address = DownloadSession::WebAddress(ToBytes(given)))
            addresses.append(ToWidgetText(*address));
        else
            std::fprintf(stderr, "quillmark: Not a web address, left out: %s\n", qUtf8Printable(given));
    }
    // Each given text adds at most one entry, so a shorter list means something was left out:
    // three given and one refused leaves 2 < 3.
    const bool anyLeftOut = addresses.size() < commandLine.addresses.size();

    SingleInstance instance(SingleInstance::DefaultServerPath());
    const SingleInstance::Outcome outcome = instance.Claim(addresses);
    // Any outcome but Running ends this process before settings, engine or window are made. The
    // status is 1 for a refused claim, and also when an address was left out above, so the caller
    // learns of it even if the rest was accepted.
    if (outcome != SingleInstance::Outcome::Running)
        return outcome == SingleInstance::Outcome::Refused || anyLeftOut ? 1 : 0;

    // applicationDirPath needs the application object, so the folders cannot be chosen earlier
    // than this.
    const ProgramFolders folders =
        ProgramFolders::Choose(QCoreApplication::applicationDirPath(), QStringLiteral(QUILLMARK_INSTALLED_FOLDER));
    Settings settings(ToBytes(folders.settingsFile), ToBytes(folders.defaultOutputFolder));
    HttpEngine engine(ToBytes(folders.cookieFile));
    // Loaded once and handed out from here: the engine gets its connection limit and proxy before
    // the session that uses it is made, and the session gets its own options before any row is
    // restored or address opened.
    const SettingsValues startValues = settings.Load();
    engine.Hosts().SetPerHost(startValues.Connections);
    engine.SetProxySource(ProxySourceFor(startValues.Proxy));

    // Engine, session, windows: the windows show the session and answer its questions.
    WindowSessionPrompts sessionPrompts(prompts);
    DownloadSession session(engine, sessionPrompts, engine.Cookies());
    session.SetSubtitles(startValues.Subtitles, startValues.SubtitlesBeside);
    session.SetEmbedMetadata(startValues.EmbedMetadata);
    BatchStore batchStore(folders.batchFile);
    session.KeepBatchIn(batchStore, WindowBatchList);
    session.SetLimitRate(startValues.LimitRate);
    session.SetMaxDownloads(startValues.MaxDownloads);
    session.SetListFolders(startValues.ListSubfolders);
    TfrmMain window(settings, prompts, session);
    // The prompts are needed to make the session and the session to make the window, so the owner
    // can be set only now.
    sessionPrompts.SetOwner(&window);
    QObject::connect(&instance, &SingleInstance::showRequested, &window, &TfrmMain::ShowInstance);
    QObject::connect(&instance, &SingleInstance::showRequested, &window, &TfrmMain::OpenAddresses);
    BrowserJobIntake browserJobs(window, session, prompts);
    ConnectBrowserJobs(instance, browserJobs);
    const DesktopNotifier notifier;
    // The condition is a function rather than a value, so it can be asked anew when a download
    // ends; activeWindow is null while none of the program's windows has the focus.
    const DownloadNotices notices(notifier, [] { return QApplication::activeWindow() != nullptr; });
    QObject::connect(&session, &DownloadSession::downloadEnded, &window,
                     [&notices](const std::string &fileName, const TransferResult &result, const std::string &recordedLength) {
                         notices.Ended(fileName, result, recordedLength);
                     });
    window.show();
    // Told after show, so the message has a visible window to belong to. A failure does not end
    // the run: the steps below follow all the same.
    if (!batchStore.Failure().isEmpty())
        prompts.ShowMessage(&window, ToWidgetText(ProductName), batchStore.Failure(), PromptService::Icon::Error);
    // The rows the last run left come back and go on by themselves.
    session.RestoreBatch(batchStore.Rows(WindowBatchList));
    // The restored rows are shown before the command line's addresses are opened, so those come
    // after what the last run left.
    window.ShowRestoredRows();
    window.OpenAddresses(addresses);
    return QApplication::exec();
}
