#pragma once

// Pieces the benchmarks share: timed runs of ours and of curl, the process's peak memory,
// and the CPU a resolution run takes while a page arrives.

#include "core/TickClock.h"
#include "net/CurlBrowser.h"
#include "net/HttpEngine.h"
#include "net/ResolutionRun.h"
#include "net/TransferResult.h"
#include "support/FixtureServerThread.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

// Seconds one of the program's transfers (SingleTransfer, StreamTransfer) took from Start to
// its end, or -1 when it did not finish.
template <typename Transfer>
double TimeTransfer(HttpEngine &engine, const QString &url, const QString &path)
{
    SteadyTickClock clock;
    Transfer download(engine, clock);
    QEventLoop loop;
    TransferResult result{TransferResult::Outcome::Stopped, "did not end"};
    QObject::connect(&download, &Transfer::finished, &loop, [&](const TransferResult &done) {
        result = done;
        loop.quit();
    });
    QTimer::singleShot(10 * 60 * 1000, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    download.Start(url.toStdString(), path.toStdString(), std::string());
    loop.exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (result.outcome != TransferResult::Outcome::Finished) {
        std::fprintf(stderr, "our download failed: %s\n", result.reason.c_str());
        return -1;
    }
    return seconds;
}

// Seconds curl took for the given arguments, or -1 when it failed.
inline double TimeCurl(const QStringList &arguments)
{
    QProcess curl;
    QElapsedTimer clock;
    clock.start();
    curl.start(QStringLiteral("curl"), arguments);
    if (!curl.waitForFinished(10 * 60 * 1000) || curl.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
        return -1;
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

// Runs ffmpeg in the folder (making a benchmark's media); false, and said, when it failed.
inline bool RunFfmpeg(const QString &ffmpeg, const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(ffmpeg, QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                      QStringLiteral("-y")} + arguments);
    if (process.waitForFinished(30 * 60 * 1000) && process.exitCode() == 0)
        return true;
    std::fprintf(stderr, "ffmpeg failed: %s\n", process.readAllStandardError().constData());
    return false;
}

// Seconds ffmpeg took to write path with the given arguments (its input and what it
// does), or -1 when it failed or wrote nothing.
inline double TimeFfmpeg(const QString &ffmpeg, const QStringList &arguments, const QString &path)
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(ffmpeg, QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                      QStringLiteral("-y")} + arguments + QStringList{path});
    if (!process.waitForFinished(10 * 60 * 1000) || process.exitCode() != 0 || QFile(path).size() == 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", process.readAllStandardError().constData());
        return -1;
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

// ffmpeg's path, set up to reach only loopback (no proxy taken from the environment);
// empty, and said, when it is not installed.
inline QString LoopbackFfmpeg()
{
    for (const char *variable : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(variable);
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        std::fprintf(stderr, "ffmpeg is not installed (scripts/bench installs it)\n");
    return ffmpeg;
}

// VmHWM of this process in MB.
inline double PeakRssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Whether the file has the size and its first and last MiB are the fixture's pattern.
inline bool IntactEnds(const QString &path, qint64 size)
{
    const qint64 probe = std::min<qint64>(1024 * 1024, size);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != size)
        return false;
    const bool head = file.read(probe) == FixtureServer::PatternBytes(0, probe);
    file.seek(size - probe);
    return head && file.read(probe) == FixtureServer::PatternBytes(size - probe, probe);
}

inline double MegabytesPerSecond(qint64 bytes, double seconds)
{
    return double(bytes) / (1024.0 * 1024.0) / seconds;
}

// CPU seconds of the calling thread so far.
inline double ThreadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A watch page of about the given size whose markers all sit in its last piece, sent in
// that many pieces with the pause before each.
inline FixtureResponse WatchPageArriving(qsizetype size, int pieces, int pauseMs)
{
    QByteArray body = "<html><head><title>YouTube - Slow page!</title></head><body>\n";
    const QByteArray comment = "<div class=\"comment\">A comment that arrives slowly, one piece at a time.</div>\n";
    body.reserve(size + 256);
    while (body.size() < size)
        body += comment;
    body += "<script>img.src = 'http:\\/\\/media.example\\/clip.flv'; var IS_HD_AVAILABLE = 1;</script></body></html>";
    FixtureResponse response;
    response.body = body;
    const qint64 piece = body.size() / pieces;
    for (int i = 0; i < pieces; ++i)
        response.pieces.emplace_back(i + 1 < pieces ? piece : body.size() - piece * (pieces - 1), pauseMs);
    return response;
}

struct ResolutionFigures
{
    double wallSeconds = 0;
    double cpuSeconds = 0; // on the thread that runs the program
    std::string address;   // empty when none was found
};

// Resolves one watch page served by the fixture (as the proxy) and measures the run.
inline ResolutionFigures MeasureResolution(const FixtureServerThread &server, const std::string &pageUrl)
{
    HttpEngine engine{std::string()};
    CurlBrowser first(engine);
    CurlBrowser second(engine);
    engine.SetProxySource([proxies = OneProxyForAll("127.0.0.1:" + std::to_string(server.port()))] { return proxies; });
    SteadyTickClock clock;
    QEventLoop loop;
    ResolutionFigures figures;
    ResolutionRun run({pageUrl}, first, second, clock, {TDownloadMode::Single, true, [] { return vqNormal; }});
    QObject::connect(&run, &ResolutionRun::pageDispatched, &loop, [&](const DispatchAction &action) {
        figures.address = action.result.DownloadUrl;
        loop.quit();
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);

    const double cpuBefore = ThreadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    run.Start();
    loop.exec();
    figures.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    figures.cpuSeconds = ThreadCpuSeconds() - cpuBefore;
    return figures;
}

// The figures of a page benchmark against its goal of under 5 % of one core.
inline void PrintResolutionFigures(const ResolutionFigures &figures)
{
    std::printf("  wall time    : %.2f s\n", figures.wallSeconds);
    std::printf("  CPU time     : %.3f s on the program's thread\n", figures.cpuSeconds);
    std::printf("  load         : %.2f %% of one core (goal < 5 %%)\n", 100.0 * figures.cpuSeconds / figures.wallSeconds);
    std::printf("  address      : %s\n", figures.address.empty() ? "NOT FOUND" : figures.address.c_str());
}
