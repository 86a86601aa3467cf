/*
 * Carries out a whole download run from the command line, without a window. It gathers the
 * addresses from the arguments and standard input, lays command-line choices over the saved
 * settings, and prepares the session before the event loop starts. TerminalRun then does the work
 * inside that loop, and its finished signal supplies the exit status. Results go to standard
 * output, progress and messages to standard error.
 */
#include "app/TerminalMain.h"

#include "app/AddressInput.h"
#include "app/CommandLine.h"
#include "app/ProgramFolders.h"
#include "app/ResultLines.h"
#include "app/SignalWatch.h"
#include "app/TerminalProgress.h"
#include "app/TerminalPrompts.h"
#include "app/TerminalRun.h"
#include "core/Settings.h"
#include "core/SiteConstants.h"
#include "net/BatchStore.h"
#include "net/CurlLibrary.h"
#include "net/DownloadSession.h"
#include "net/HttpEngine.h"
#include "net/LocalText.h"
#include "net/SystemProxy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// The folder as an absolute path, so the saved lines name files wherever the caller is.
std::string AbsoluteFolder(const QString &folder)
{
    // An empty folder stays empty instead of turning into the current one. Started in /home/a,
    // "../b" becomes "/home/b".
    return folder.isEmpty() ? std::string() : ToBytes(QDir::cleanPath(QDir().absoluteFilePath(folder)));
}

} // namespace

int RunInTerminal(int &argc, char **argv, const CommandLine &commandLine, const QString &installedFolder)
{
    const CurlLibrary curl; // before anything starts a thread
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(ToWidgetText(ProductName));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLMARK_VERSION));

    const std::string folder = AbsoluteFolder(commandLine.folder);
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        std::fputs("quillmark: standard input cannot be read\n", stderr);
        return 2;
    }
    const AddressInput expanded = ExpandAddresses(commandLine.addresses, input);
    if (expanded.tooLong > 0)
        std::fprintf(stderr, "quillmark: %d line(s) of standard input longer than 64 KiB skipped\n", expanded.tooLong);
    const QStringList &addresses = expanded.addresses;

    // applicationDirPath needs the application object, so the folders can be chosen only after app
    // exists.
    const ProgramFolders folders = ProgramFolders::Choose(QCoreApplication::applicationDirPath(), installedFolder);
    HttpEngine engine(ToBytes(folders.cookieFile));
    const Settings settings(ToBytes(folders.settingsFile), folder);
    const SettingsValues values = settings.Load();
    // Zero or less on the command line leaves the saved number in force. The proxy and the rate
    // limit below are tested for presence instead, so whatever was given replaces the saved value,
    // even an empty proxy text.
    engine.Hosts().SetPerHost(commandLine.connections > 0 ? commandLine.connections : values.Connections);
    engine.SetProxySource(ProxySourceFor(commandLine.proxy ? std::optional(ToBytes(*commandLine.proxy)) : values.Proxy));
    TerminalPrompts prompts;
    DownloadSession session(engine, prompts, engine.Cookies());
    session.SetLimitRate(commandLine.limitRate.value_or(values.LimitRate));
    session.SetMaxDownloads(values.MaxDownloads);
    session.SetListFolders(values.ListSubfolders);
    // An unusable folder ends the run here with status 2, before the batch store is opened or a
    // job is made.
    if (const std::optional<std::string> failure = session.PrepareFolder(folder)) {
        std::fprintf(stderr, "quillmark: %s\n", failure->c_str());
        return 2;
    }
    // Apart from the window's list: a run without a window goes on only with its own rows.
    BatchStore batchStore(folders.batchFile);
    // A failing store is only reported; the run goes on.
    if (!batchStore.Failure().isEmpty())
        std::fprintf(stderr, "quillmark: %s\n", qUtf8Printable(batchStore.Failure()));
    const std::string batchList = "terminal";
    session.KeepBatchIn(batchStore, batchList);
    ResultLines results(stdout, commandLine.json);
    // Progress is for a person watching; a log file or a pipe gets none.
    std::unique_ptr<TerminalProgress> progress;
    // Standard error is tested, not standard output, so progress still shows when the result lines
    // are sent to a file. Otherwise the pointer stays null and TerminalRun gets no progress
    // object.
    if (isatty(STDERR_FILENO))
        progress = std::make_unique<TerminalProgress>(session, stderr);
    // The cast converts without a check, so commandLine.quality must already hold a TVideoQuality
    // value.
    session.SetQuality(static_cast<TVideoQuality>(commandLine.quality));
    session.SetSection(commandLine.section);
    session.SetLiveFromNow(commandLine.liveFromNow);
    session.SetSoundAsMp3(commandLine.soundAsMp3);
    session.SetSubtitles(commandLine.subtitles.value_or(values.Subtitles),
                         commandLine.subtitlesBeside || values.SubtitlesBeside);
    // The command line can only switch metadata off: it is embedded when the setting is on and
    // noMetadata is absent. Subtitles beside the video work the other way, as either source
    // switches them on.
    session.SetEmbedMetadata(!commandLine.noMetadata && values.EmbedMetadata);
    std::vector<std::string> given;
    for (const QString &address : addresses)
        given.push_back(ToBytes(address));
    DownloadJob job = session.MakeJob(given, DownloadSession::Addresses::PagesOnce, TDownloadMode::Batch, true, folder);
    job.skipsUnreadablePages = true;
    // Every list is taken apart: all its items, or those the command line chose.
    job.lists = ListChoice{commandLine.items,
                           commandLine.newest ? std::optional<std::size_t>(*commandLine.newest) : std::nullopt,
                           commandLine.list};
    TerminalRun run(session, results, progress.get());
    SignalWatch interrupts;
    QObject::connect(&interrupts, &SignalWatch::interrupted, &run, &TerminalRun::Interrupt);
    QObject::connect(&run, &TerminalRun::finished, &app, [](int status) { QCoreApplication::exit(status); });
    // Queued so that the work starts inside exec. If the run finished before that, the exit call
    // would have no effect and exec would go on waiting. The captured references stay valid
    // because this function does not return until exec does.
    QMetaObject::invokeMethod(
        &run,
        [&] {
            session.TakeUpKeptRows(job, batchStore.Rows(batchList));
            run.Start(job);
        },
        Qt::QueuedConnection);
    // The locals go in reverse order after this: the signal watch and the run before the session
    // they work with, the session before the engine, and curl last.
    return QCoreApplication::exec();
}
