// One 1 GiB download over loopback: the program's single transfer (file, progress texts)
// against `curl -s -o`.
// Goals: at least 0.9 of curl's throughput, peak RSS below 100 MB.

#include "BenchSupport.h"
#include "net/HttpEngine.h"
#include "net/SingleTransfer.h"
#include "support/FixtureServerThread.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 BodySize = 1024LL * 1024 * 1024;

// Seconds our transfer took, or -1 when it did not finish with the whole body.
double TimeOurs(HttpEngine &engine, const QString &url, const QString &path)
{
    const double seconds = TimeTransfer<SingleTransfer>(engine, url, path);
    if (seconds >= 0 && QFileInfo(path).size() != BodySize) {
        std::fprintf(stderr, "our download is short\n");
        return -1;
    }
    return seconds;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    FixtureServerThread server;
    server.start();
    server.route("127.0.0.1/big", FixtureResponse::Generated(BodySize));
    const QString url = server.origin() + u"/big"_s;
    QTemporaryDir folder;

    HttpEngine engine{std::string()};
    const QString ours = folder.filePath(u"ours.bin"_s);
    const double ourSeconds = TimeOurs(engine, url, ours);
    const bool intact = IntactEnds(ours, BodySize);
    QFile::remove(ours);
    const double peakMb = PeakRssMb();

    const QString theirs = folder.filePath(u"curl.bin"_s);
    const double curlSeconds = TimeCurl({u"-s"_s, u"-o"_s, theirs, url});
    QFile::remove(theirs);
    if (ourSeconds < 0 || curlSeconds < 0)
        return 1;

    const double ourRate = MegabytesPerSecond(BodySize, ourSeconds);
    const double curlRate = MegabytesPerSecond(BodySize, curlSeconds);
    std::printf("1 GiB download over loopback\n");
    std::printf("  Quillmark    : %7.3f s  %8.1f MiB/s  (first and last MiB %s)\n", ourSeconds, ourRate,
                intact ? "intact" : "WRONG");
    std::printf("  curl -s -o   : %7.3f s  %8.1f MiB/s\n", curlSeconds, curlRate);
    std::printf("  ratio        : %.2f of curl (goal >= 0.9)\n", ourRate / curlRate);
    std::printf("  peak RSS     : %.1f MB (goal < 100 MB)\n", peakMb);
    return intact ? 0 : 1;
}
