// CPU used by the resolution run while a watch page trickles in over ten seconds, the
// markers arriving only in the last piece. The run waits for news from the page loader
// instead of spinning, so it should use a few percent of one core at most.
// Goal: under 5 % of one core on the thread that runs the program.

#include "BenchSupport.h"
#include "support/FixtureServerThread.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

constexpr int Pieces = 100;
constexpr int PauseMs = 100; // 100 pieces, 100 ms apart: ten seconds

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    FixtureServerThread server;
    server.start();
    server.route("www.youtube.com/watch?v=slow", WatchPageArriving(200 * 1024, Pieces, PauseMs));

    const ResolutionFigures figures = MeasureResolution(server, "http://www.youtube.com/watch?v=slow");
    std::printf("Resolution run while a page trickles in (%d pieces, %d ms apart)\n", Pieces, PauseMs);
    PrintResolutionFigures(figures);
    return figures.address.empty() ? 1 : 0;
}
