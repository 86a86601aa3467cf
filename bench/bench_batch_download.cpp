// Fifty concurrent 20 MiB downloads from one local host: fifty HttpTransfers against
// `curl --parallel --parallel-max 50`. Goal: at least 0.8 of curl's aggregate throughput,
// and every transfer receiving data before the first one finishes (no per-host cap).

#include "BenchSupport.h"
#include "net/HttpEngine.h"
#include "support/FixtureServerThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

constexpr int Count = 50;
constexpr qint64 FileSize = 20LL * 1024 * 1024;

QString FileUrl(const FixtureServerThread &server, int index)
{
    return server.origin() + "/file" + QString::number(index);
}

struct BatchRun
{
    double seconds = -1;
    bool allStartedBeforeFirstEnd = false;
};

BatchRun TimeOurs(HttpEngine &engine, const FixtureServerThread &server, const QTemporaryDir &folder)
{
    std::vector<std::unique_ptr<FileDownload>> downloads;
    QEventLoop loop;
    int finished = 0;
    int failed = 0;
    BatchRun run;
    for (int i = 0; i < Count; ++i) {
        downloads.push_back(std::make_unique<FileDownload>(engine, FileUrl(server, i),
                                                           folder.filePath("ours" + QString::number(i))));
        QObject::connect(&downloads.back()->transfer, &HttpTransfer::requestDone, &loop,
                         [&](const TransferResult &result) {
                             if (finished == 0) {
                                 run.allStartedBeforeFirstEnd = std::all_of(
                                     downloads.begin(), downloads.end(),
                                     [](const auto &download) { return download->transfer.RcvdCount() > 0; });
                             }
                             failed += result.outcome != TransferResult::Outcome::Finished;
                             if (++finished == Count)
                                 loop.quit();
                         });
    }
    QTimer::singleShot(10 * 60 * 1000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    for (const auto &download : downloads)
        download->transfer.Start();
    loop.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    for (const auto &download : downloads) {
        download->file.close();
        failed += QFileInfo(download->file.fileName()).size() != FileSize;
        QFile::remove(download->file.fileName());
    }
    if (finished == Count && failed == 0)
        run.seconds = seconds;
    else
        std::fprintf(stderr, "our batch: %d of %d ended, %d failed\n", finished, Count, failed);
    return run;
}

double TimeCurlBatch(const FixtureServerThread &server, const QTemporaryDir &folder)
{
    QFile config(folder.filePath("curl.config"));
    if (!config.open(QIODevice::WriteOnly))
        return -1;
    for (int i = 0; i < Count; ++i) {
        config.write("url = \"" + FileUrl(server, i).toLatin1() + "\"\n");
        config.write("output = \"" + folder.filePath("curl" + QString::number(i)).toLocal8Bit() + "\"\n");
    }
    config.close();
    const double seconds = TimeCurl({"-s", "--parallel", "--parallel-max", QString::number(Count), "-K", config.fileName()});
    for (int i = 0; i < Count; ++i)
        QFile::remove(folder.filePath("curl" + QString::number(i)));
    return seconds;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    FixtureServerThread server;
    server.start();
    FixtureResponse file;
    file.generatedSize = FileSize;
    for (int i = 0; i < Count; ++i)
        server.route("127.0.0.1/file" + QByteArray::number(i), file);
    QTemporaryDir folder;

    HttpEngine engine{std::string()};
    const BatchRun ours = TimeOurs(engine, server, folder);
    const double curlSeconds = TimeCurlBatch(server, folder);
    if (ours.seconds < 0 || curlSeconds < 0)
        return 1;

    const qint64 total = Count * FileSize;
    const double ourRate = MegabytesPerSecond(total, ours.seconds);
    const double curlRate = MegabytesPerSecond(total, curlSeconds);
    std::printf("%d x 20 MiB concurrent downloads over loopback\n", Count);
    std::printf("  HttpTransfer x %d : %7.3f s  %8.1f MiB/s\n", Count, ours.seconds, ourRate);
    std::printf("  curl --parallel  : %7.3f s  %8.1f MiB/s\n", curlSeconds, curlRate);
    std::printf("  ratio            : %.2f of curl (goal >= 0.8)\n", ourRate / curlRate);
    std::printf("  all %d had data before the first finished: %s\n", Count,
                ours.allStartedBeforeFirstEnd ? "yes" : "no");
    std::printf("  peak RSS         : %.1f MB\n", PeakRssMb());
    return 0;
}
