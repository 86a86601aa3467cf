// Fifty concurrent 20 MiB downloads from one local host: the program's batch list
// against `curl --parallel --parallel-max 50`. Goal: at least 0.8 of curl's aggregate throughput,
// with no more transfers under way at once than the host's connection budget (4 by default).

#include "BenchSupport.h"
#include "net/BatchDownloads.h"
#include "net/HttpEngine.h"
#include "support/FixtureServerThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int Count = 50;
constexpr qint64 FileSize = 20LL * 1024 * 1024;

QString FileUrl(const FixtureServerThread &server, int index)
{
    return server.origin() + u"/file"_s + QString::number(index);
}

// The seconds stay at -1 unless all the files arrived whole, and main takes a negative value as a
// failed run.
struct BatchRun
{
    double seconds = -1;
    int startedBeforeFirstEnd = 0;
};

QString OurFile(const QTemporaryDir &folder, int index)
{
    return folder.filePath(u"ours"_s + QString::number(index));
}

// Counts by bytes received, so a row that has no data yet is left out.
int RowsWithData(const BatchDownloads &batch)
{
    const std::vector<DownloadRow> rows = batch.Rows();
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const DownloadRow &row) { return row.received > 0; }));
}

BatchRun TimeOurs(HttpEngine &engine, const FixtureServerThread &server, const QTemporaryDir &folder)
{
    BatchDownloads batch(engine);
    QEventLoop loop;
    BatchRun run;
    bool firstEnd = true;
    // Finished rows leave the list; the first to go shows how many were under way.
    QObject::connect(&batch, &BatchDownloads::rowRemoved, &loop, [&] {
        // The exchange hands back the old flag and clears it, so only the first removal takes the
        // count. The row that just left is no longer in Rows(), hence the 1 added: three remaining
        // rows with data give 4.
        if (std::exchange(firstEnd, false))
            run.startedBeforeFirstEnd = RowsWithData(batch) + 1;
    });
    const auto quitWhenIdle = [&] {
        if (batch.RunningCount() == 0)
            loop.quit();
    };
    QObject::connect(&batch, &BatchDownloads::transferEnded, &loop, quitWhenIdle);
    // Bounds the wait at ten minutes. Transfers cut off by it leave rows or short files behind,
    // which the checks after the loop turn into a failed run.
    QTimer::singleShot(10 * 60 * 1000, &loop, &QEventLoop::quit);

    QElapsedTimer clock;
    // Started before the first Add, so the time covers queueing the rows as well as the transfers.
    clock.start();
    for (int i = 0; i < Count; ++i)
        batch.Add("file" + std::to_string(i), FileUrl(server, i).toStdString(), OurFile(folder, i).toStdString(), {}, vqNormal);
    loop.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;

    int failed = static_cast<int>(batch.Rows().size()); // failed transfers keep their rows
    for (int i = 0; i < Count; ++i) {
        // A missing file has size 0 here, so it counts as failed just like a short one.
        failed += QFileInfo(OurFile(folder, i)).size() != FileSize;
        QFile::remove(OurFile(folder, i));
    }
    if (failed == 0)
        run.seconds = seconds;
    else
        std::fprintf(stderr, "our batch: %d of %d failed\n", failed, Count);
    return run;
}

// Writes one url line and one output line per file, in pairs, because curl matches outputs to
// addresses in the order they come.
double TimeCurlBatch(const FixtureServerThread &server, const QTemporaryDir &folder)
{
    QFile config(folder.filePath(u"curl.config"_s));
    if (!config.open(QIODevice::WriteOnly))
        return -1;
    for (int i = 0; i < Count; ++i) {
        config.write("url = \"" + FileUrl(server, i).toLatin1() + "\"\n");
        config.write("output = \"" + folder.filePath(u"curl"_s + QString::number(i)).toLocal8Bit() + "\"\n");
    }
    // Closing flushes the buffered lines to disk before curl, a separate process, reads them.
    config.close();
    const double seconds = TimeCurl({u"-s"_s, u"--parallel"_s, u"--parallel-max"_s, QString::number(Count), u"-K"_s, config.fileName()});
    for (int i = 0; i < Count; ++i)
        QFile::remove(folder.filePath(u"curl"_s + QString::number(i)));
    return seconds;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    FixtureServerThread server;
    server.start();
    for (int i = 0; i < Count; ++i)
        server.route("127.0.0.1/file" + QByteArray::number(i), FixtureResponse::Generated(FileSize));
    QTemporaryDir folder;

    HttpEngine engine{std::string()};
    const BatchRun ours = TimeOurs(engine, server, folder);
    const double curlSeconds = TimeCurlBatch(server, folder);
    if (ours.seconds < 0 || curlSeconds < 0)
        return 1;

    // FileSize is 64-bit, so the product is too: 50 x 20 MiB is 1,048,576,000 bytes, and a run of
    // 4 s comes out as 250 MiB/s.
    const qint64 total = Count * FileSize;
    const double ourRate = MegabytesPerSecond(total, ours.seconds);
    const double curlRate = MegabytesPerSecond(total, curlSeconds);
    std::printf("%d x 20 MiB concurrent downloads over loopback\n", Count);
    std::printf("  Quillmark batch  : %7.3f s  %8.1f MiB/s\n", ours.seconds, ourRate);
    std::printf("  curl --parallel  : %7.3f s  %8.1f MiB/s\n", curlSeconds, curlRate);
    // Both sides moved the same bytes, so this equals curl's seconds divided by ours: 5 s against
    // curl's 4 s prints 0.80.
    std::printf("  ratio            : %.2f of curl (goal >= 0.8)\n", ourRate / curlRate);
    std::printf("  rows with data before the first finished: %d (goal <= %d, the host budget)\n",
                ours.startedBeforeFirstEnd, engine.Hosts().PerHost());
    // The peak is that of this process over its whole life; curl ran as a child process and is not
    // in it.
    std::printf("  peak RSS         : %.1f MB\n", PeakRssMb());
    return 0;
}
