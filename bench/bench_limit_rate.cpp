// One speed limit for everything, from nginx on loopback (a process of its own), as
// --limit-rate 4M sets it: 3 files of 16 MiB, each fetched in parts over 4 connections,
// then 40 files of 1 MiB side by side. Each run's average rate within 5 % of the limit,
// and its fastest second (by a sliding window over 50 ms samples) printed.
// QUILLMARK_BENCH_SCALE=N divides the sizes by N (a quick run; the files stay large enough
// to be fetched in parts).

#include "BenchSupport.h"
#include "NginxProcess.h"
#include "core/TransferRate.h"
#include "net/BatchDownloads.h"
#include "net/HttpEngine.h"
#include "net/MediaDownload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <deque>
#include <utility>

namespace {

constexpr qint64 MiB = 1024 * 1024;

bool WritePattern(const QString &path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(FixtureServer::PatternBytes(0, size)) == size;
}

struct RateFigures
{
    // Stays negative unless a run succeeds; main tests this before it uses the other figures.
    double seconds = -1;
    double average = 0; // bytes per second
    double peak = 0;    // the most in any one second
};

// Fetches the same served file count times at once through one engine and waits in a local event
// loop until no transfer is running. The speed figures count only if every transfer finished and
// every file passes the check at the end; otherwise seconds is -1.
RateFigures Measure(HttpEngine &engine, const QString &origin, const QString &file, int count, qint64 size,
                    const QString &folder)
{
    BatchDownloads batch(engine);
    QEventLoop loop;
    int failed = 0;
    QObject::connect(&batch, &BatchDownloads::transferEnded, &loop, [&](const DownloadRow &, const TransferResult &result) {
        failed += result.outcome == TransferResult::Outcome::Finished ? 0 : 1;
        if (batch.RunningCount() == 0)
            loop.quit();
    });
    // Bounds a run that stalls at ten minutes. Files left incomplete by then are for the check
    // after the loop to find.
    QTimer::singleShot(10 * 60 * 1000, &loop, &QEventLoop::quit);
    // Bytes so far: those of the running rows and of the rows ended.
    qint64 ended = 0;
    // Runs after the handler above, in order of connection. A quit asked for there does not lose
    // the last row's bytes, since the loop returns only once the signal's handlers are done.
    QObject::connect(&batch, &BatchDownloads::transferEnded, &loop,
                     [&](const DownloadRow &row, const TransferResult &) { ended += row.received; });
    const auto received = [&] {
        qint64 bytes = ended;
        for (const DownloadRow &row : batch.Rows())
            bytes += row.received;
        return bytes;
    };
    QElapsedTimer timer;
    std::deque<std::pair<qint64, qint64>> window; // (ms, bytes) of the last second
    double peak = 0;
    QTimer sampler;
    sampler.setTimerType(Qt::PreciseTimer);
    QObject::connect(&sampler, &QTimer::timeout, &loop, [&] {
        const qint64 now = timer.elapsed();
        const qint64 bytes = received();
        window.emplace_back(now, bytes);
        // Keeps samples up to exactly 1000 ms old: at 1500 ms the one from 500 ms stays and the
        // one from 450 ms goes. The sample just added has age zero, so the window is never
        // emptied.
        while (now - window.front().first > 1000)
            window.pop_front();
        // Skips the first second, when a short window would blow up a burst: 1 MiB in 50 ms would
        // count as 20 MiB/s. Later the bytes are scaled by the window's real span, so 3,920,000
        // bytes over 980 ms count as 4,000,000 per second.
        if (now >= 1000)
            peak = std::max(peak, double(bytes - window.front().second) * 1000.0 / double(now - window.front().first));
    });
    // Starts before the first transfer is added, so the average includes the set-up of the
    // transfers. The sampler reads this clock and therefore starts after it.
    timer.start();
    sampler.start(50);
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("ours%1").arg(i);
        // The number after the question mark gives each transfer an address of its own, while
        // nginx serves the same file for all of them.
        batch.Add(name.toStdString(), (origin + u'/' + file + u'?' + QString::number(i)).toStdString(),
                  (folder + u'/' + name).toStdString(), std::string(), vqNormal);
    }
    loop.exec();
    RateFigures figures;
    figures.seconds = double(timer.nsecsElapsed()) / 1e9;
    // Uses the sizes asked for, not the bytes counted by the sampler, so it holds only for whole
    // files. 40 files of 1 MiB in 10 s give 4 MiB/s.
    figures.average = double(count * size) / figures.seconds;
    figures.peak = peak;
    bool intact = failed == 0;
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/ours%1").arg(i);
        // After one bad file the others are no longer checked but still removed, because the next
        // run uses the same names.
        intact = intact && IntactEnds(path, size);
        QFile::remove(path);
    }
    if (!intact) {
        std::fprintf(stderr, "the files are not the server's\n");
        figures.seconds = -1;
    }
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (NginxProcess::Binary().isEmpty()) {
        std::fprintf(stderr, "nginx is not installed (scripts/bench installs it)\n");
        return 1;
    }
    // An unset or unreadable variable reads as 0, which becomes 1 here and keeps the divisions
    // below from dividing by zero.
    const qint64 scale = std::max<qint64>(1, qEnvironmentVariableIntValue("QUILLMARK_BENCH_SCALE"));
    // Not divided by the scale, since a smaller file would no longer be fetched in parts; the
    // number of large files shrinks instead.
    const qint64 large = MediaDownload::PartsFromSize;
    // From a scale of 16 on, the size stays at 64 KiB.
    const qint64 small = std::max<qint64>(64 * 1024, MiB / scale);
    const std::int64_t rate = *ParseRate("4M");
    QTemporaryDir folder;
    // The temporary folder is open to its owner only, and nginx's worker may run as another user,
    // who must be able to enter it to reach the files.
    QFile::setPermissions(folder.path(), QFile::permissions(folder.path()) | QFile::ReadOther | QFile::ExeOther);
    const QString files = folder.filePath(QStringLiteral("files"));
    QDir().mkpath(files);
    if (!WritePattern(files + QStringLiteral("/large.bin"), large) || !WritePattern(files + QStringLiteral("/small.bin"), small)) {
        std::fprintf(stderr, "the files could not be made\n");
        return 1;
    }
    NginxProcess nginx(folder.path());
    if (!nginx.Start(1, [&](const QString &prefix, const QList<quint16> &ports) {
            // The last brace closes the block that Head leaves open; the one before it closes the
            // server.
            return NginxProcess::Head(prefix)
                   + QStringLiteral("  server {\n    listen 127.0.0.1:%1;\n    root %2;\n  }\n}\n").arg(ports[0]).arg(files);
        })) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(nginx.Ports()[0]);
    const auto measure = [&](const QString &file, int count, qint64 size) {
        // A new engine for each run, so that no connection or rate state carries over. The limit
        // belongs to the engine, which all transfers of the run share, and is set before the first
        // one is added.
        HttpEngine engine{std::string()};
        engine.SetProxySource([] { return ProxySettings{}; });
        engine.Rate().SetLimit(rate);
        return Measure(engine, origin, file, count, size, folder.path());
    };
    // Whole division: a scale of 2 or 3 leaves one file, and from 4 on the zero is raised to one.
    const int largeCount = static_cast<int>(std::max<qint64>(1, 3 / scale));
    const RateFigures parts = measure(QStringLiteral("large.bin"), largeCount, large);
    const RateFigures many = measure(QStringLiteral("small.bin"), 40, small);
    if (parts.seconds < 0 || many.seconds < 0)
        return 1;
    bool met = true;
    std::printf("One limit of 4 MiB/s for every transfer (nginx on loopback)\n");
    const auto print = [&](const QString &what, const RateFigures &figures) {
        const double off = (figures.average / double(rate) - 1) * 100;
        // Too slow fails as well as too fast: 4.1 MiB/s is +2.5 % and passes, 3.7 MiB/s is -7.5 %
        // and does not. One miss settles the result for both runs, while the fastest second is
        // only printed.
        met = met && std::abs(off) <= 5;
        std::printf("  %-28s: %6.2f s, average %6.3f MiB/s (%+.1f %%, goal within 5 %%), fastest second %6.3f MiB/s\n",
                    qPrintable(what), figures.seconds, figures.average / MiB, off, figures.peak / MiB);
    };
    print(QStringLiteral("%1 x %2 MiB in parts").arg(largeCount).arg(large / MiB), parts);
    print(QStringLiteral("40 x %1 KiB").arg(small / 1024), many);
    std::printf("  goals %s\n", met ? "met" : "NOT MET");
    return met ? 0 : 1;
}
