// CPU used by the resolution run while a 16 MiB watch page streams in over about ten
// seconds, the markers arriving only in the last piece: the page loader's cap, reached
// by the end. Passes look at the page without copying it, and only when it has grown.
// Goal: under 5 % of one core on the thread that runs the program.

#include "BenchSupport.h"
#include "support/FixtureServerThread.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

constexpr qsizetype PageSize = 16 * 1024 * 1024 - 1024;
constexpr int Pieces = 160;
constexpr int PauseMs = 60;

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    FixtureServerThread server;
    server.start();
    server.route("www.youtube.com/watch?v=big", WatchPageArriving(PageSize, Pieces, PauseMs));

    const ResolutionFigures figures = MeasureResolution(server, "http://www.youtube.com/watch?v=big");
    std::printf("Resolution run while a 16 MiB page streams in (%d pieces, %d ms apart)\n", Pieces, PauseMs);
    PrintResolutionFigures(figures);
    return figures.address.empty() ? 1 : 0;
}
