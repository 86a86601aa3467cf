// CPU used by the resolution run while a watch page trickles in over ten seconds, the
// markers arriving only in the last piece. The run waits for news from the page loader
// instead of spinning, so it should use a few percent of one core at most.
// Goal: under 5 % of one core on the thread that runs the program.

#include "core/TickClock.h"
#include "net/CurlBrowser.h"
#include "net/HttpEngine.h"
#include "net/ResolutionRun.h"
#include "support/FixtureServerThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

constexpr int Pieces = 100;
constexpr int PauseMs = 100; // 100 pieces, 100 ms apart: ten seconds

// CPU seconds of the calling thread so far.
double ThreadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

FixtureResponse TricklingPage()
{
    QByteArray body = "<html><head><title>YouTube - Slow page!</title></head><body>\n";
    while (body.size() < 200 * 1024)
        body += "<div class=\"comment\">A comment that arrives slowly, one piece at a time.</div>\n";
    body += "<script>img.src = 'http:\\/\\/media.example\\/clip.flv'; var IS_HD_AVAILABLE = 1;</script></body></html>";
    FixtureResponse response;
    response.body = body;
    const qint64 piece = body.size() / Pieces;
    for (int i = 0; i < Pieces; ++i)
        response.pieces.emplace_back(i + 1 < Pieces ? piece : body.size() - piece * (Pieces - 1), PauseMs);
    return response;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    FixtureServerThread server;
    server.start();
    server.route("www.youtube.com/watch?v=slow", TricklingPage());

    HttpEngine engine{std::string()};
    CurlBrowser first(engine);
    CurlBrowser second(engine);
    engine.SetProxySource([port = server.port()] { return ProxyAddress{"127.0.0.1", port}; });
    SteadyTickClock clock;
    QEventLoop loop;
    std::string found;
    ResolutionRun run({"http://www.youtube.com/watch?v=slow"}, first, second, clock,
                      {TDownloadMode::Single, true, [] { return vqNormal; }});
    QObject::connect(&run, &ResolutionRun::pageDispatched, &loop, [&](const DispatchAction &action) {
        found = action.result.DownloadUrl;
        loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);

    const double cpuBefore = ThreadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    run.Start();
    loop.exec();
    const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpuSeconds = ThreadCpuSeconds() - cpuBefore;

    std::printf("Resolution run while a page trickles in (%d pieces, %d ms apart)\n", Pieces, PauseMs);
    std::printf("  wall time    : %.2f s\n", wallSeconds);
    std::printf("  CPU time     : %.3f s on the program's thread\n", cpuSeconds);
    std::printf("  load         : %.2f %% of one core (goal < 5 %%)\n", 100.0 * cpuSeconds / wallSeconds);
    std::printf("  address      : %s\n", found.empty() ? "NOT FOUND" : found.c_str());
    return found.empty() ? 1 : 0;
}
