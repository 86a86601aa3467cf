// Large files as a user saves them from a script, against the tool they would pick
// instead: the program without a window (a process of its own) beside aria2c or curl, each
// against nginx on loopback (a process of its own), runs alternating, medians of three
// (QUILLMARK_BENCH_RUNS changes the count):
//  - 256 MiB from a server that holds each connection to 16 MiB/s, with N = 4 and 8
//    connections: at least 1.0x `aria2c -x N -s N -k 1M --file-allocation=falloc`, and
//    within 3 % of the link's limit (N x 16 MiB/s);
//  - 1 GiB on an open link, 1 GiB over HTTPS with HTTP/2, and 50 x 20 MiB over HTTPS: at
//    least 1.2x curl followed by `sync --data` of its files (ours are on disk before they
//    take their names); plain curl is shown beside it;
//  - 256 MiB on one connection capped below the disk's speed (--connections 1): at least
//    0.97x plain curl, so the flush costs nothing there.
// QUILLMARK_BENCH_SCALE=N divides every size by N (a quick run); QUILLMARK_BENCH_DIR puts
// the files on another disk than the system's temporary folder.

#include "BenchSupport.h"
#include "NginxProcess.h"
#include "support/ProgramCopy.h"
#include "support/TestCertificates.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr int BatchCount = 50;
constexpr int HeldRate = 16;  // MiB/s per connection
constexpr int CappedRate = 128; // MiB/s on the one connection, below a disk's pace
constexpr int Bound = 10 * 60 * 1000; // ms for any one run

struct Sizes
{
    qint64 held = 256 * MiB;
    qint64 single = 1024 * MiB;
    qint64 batch = 20 * MiB;
};

Sizes ChosenSizes()
{
    Sizes sizes;
    const qint64 scale = std::max<qint64>(1, qEnvironmentVariableIntValue("QUILLMARK_BENCH_SCALE"));
    sizes.held /= scale;
    sizes.single /= scale;
    // Still large enough to be fetched in parts.
    sizes.batch = std::max<qint64>(16 * MiB, sizes.batch / scale);
    return sizes;
}

bool WritePattern(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (qint64 at = 0; at < size; at += 8 * MiB) {
        const qint64 count = std::min(8 * MiB, size - at);
        if (file.write(FixtureServer::PatternBytes(at, count)) != count)
            return false;
    }
    return true;
}

bool Run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(Bound) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Plain HTTP on the first port (/held/ holds each connection back, /capped/ caps it), HTTPS
// with HTTP/2 on the second; /batch/<n>.mp4 is batch.mp4. Files are served as video, so the
// program takes each address as a direct link.
QString ServerConfig(const QString &prefix, const QList<quint16> &ports, const QString &files, const QString &certs)
{
    return NginxProcess::Head(prefix)
        + QStringLiteral("  types { video/mp4 mp4; }\n"
                         "  server {\n"
                         "    listen 127.0.0.1:%1;\n"
                         "    root %3;\n"
                         "    location /held/ { alias %3/; limit_rate %5m; }\n"
                         "    location /capped/ { alias %3/; limit_rate %6m; }\n"
                         "  }\n"
                         "  server {\n"
                         "    listen 127.0.0.1:%2 ssl http2;\n"
                         "    ssl_certificate %4/server.pem;\n"
                         "    ssl_certificate_key %4/server.key;\n"
                         "    root %3;\n"
                         "    location /batch/ { rewrite ^ /batch.mp4 break; }\n"
                         "  }\n"
                         "}\n")
              .arg(ports[0])
              .arg(ports[1])
              .arg(files, certs)
              .arg(HeldRate)
              .arg(CappedRate);
}

void EmptyFolder(const QString &path)
{
    QDir(path).removeRecursively();
    QDir().mkpath(path);
}

double Seconds(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

// Whether the folder holds exactly count files of the server's bytes, nothing else.
bool HoldsIntact(const QString &folder, int count, qint64 size)
{
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
    return files.size() == count
        && std::all_of(files.begin(), files.end(), [&](const QFileInfo &file) { return IntactEnds(file.filePath(), size); });
}

// Where the runs happen: the program, its output folder and the certificate authority.
struct Stand
{
    ProgramCopy &program;
    QString out;
    QString ca;
    QString curlConfig; // outside out, which each run empties
};

// The program without a window, from its start to its exit, or -1 when it did not save
// every file whole.
double TimeOurs(const Stand &stand, const QStringList &urls, qint64 size, int connections)
{
    EmptyFolder(stand.out);
    QStringList arguments{u"--save-to"_s, stand.out, u"--proxy"_s, QString()};
    if (connections > 0)
        arguments << u"--connections"_s << QString::number(connections);
    arguments << u"-"_s;
    QProcess &process = stand.program.NewProcess(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        environment.remove(name);
    environment.insert(u"SSL_CERT_FILE"_s, stand.ca);
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start();
    process.write(urls.join(u'\n').toUtf8() + '\n');
    process.closeWriteChannel();
    const bool ended = process.waitForFinished(Bound);
    const double seconds = Seconds(clock);
    if (!ended || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0
        || !HoldsIntact(stand.out, static_cast<int>(urls.size()), size)) {
        std::fprintf(stderr, "the program did not save %lld whole files: exit %d: %s\n", urls.size(), process.exitCode(),
                     process.readAllStandardError().left(2000).constData());
        return -1;
    }
    return seconds;
}

// A peer's command, or -1 when it failed or its files are not the server's.
double TimePeer(const Stand &stand, const QString &program, const QStringList &arguments, int count, qint64 size,
                bool flushed)
{
    EmptyFolder(stand.out);
    QElapsedTimer clock;
    clock.start();
    bool done = Run(program, arguments);
    if (done && flushed) {
        QStringList files;
        for (const QFileInfo &file : QDir(stand.out).entryInfoList(QDir::Files))
            files << file.filePath();
        done = Run(u"sync"_s, QStringList{u"--data"_s} + files);
    }
    const double seconds = Seconds(clock);
    if (!done || !HoldsIntact(stand.out, count, size)) {
        std::fprintf(stderr, "%s did not save %d whole files\n", qPrintable(program), count);
        return -1;
    }
    return seconds;
}

QStringList Aria2Arguments(const Stand &stand, const QString &url, int connections)
{
    const QString n = QString::number(connections);
    return {u"-q"_s, u"-x"_s, n, u"-s"_s, n, u"-k"_s, u"1M"_s, u"--file-allocation=falloc"_s,
            u"--allow-overwrite=true"_s, u"--auto-file-renaming=false"_s, u"--auto-save-interval=0"_s,
            u"-d"_s, stand.out, u"-o"_s, u"aria2.mp4"_s, url};
}

// curl for every address, at once when there are several, over HTTP/2 where offered.
QStringList CurlArguments(const Stand &stand, const QStringList &urls)
{
    QFile config(stand.curlConfig);
    if (!config.open(QIODevice::WriteOnly))
        return {};
    for (qsizetype i = 0; i < urls.size(); ++i) {
        config.write("url = \"" + urls[i].toUtf8() + "\"\n");
        config.write("output = \"" + (stand.out + u"/curl"_s + QString::number(i)).toUtf8() + "\"\n");
    }
    return {u"-sf"_s, u"--no-progress-meter"_s, u"--http2"_s, u"--cacert"_s, stand.ca, u"--parallel"_s, u"--parallel-max"_s,
            QString::number(BatchCount), u"-K"_s, config.fileName()};
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// One case: ours and each peer, alternating who goes first, the median of each.
struct Case
{
    QString what;
    qint64 bytes = 0;
    std::function<double()> ours;
    std::vector<std::pair<QString, std::function<double()>>> peers;
};

std::vector<double> Medians(const Case &measured, int runs)
{
    std::vector<std::vector<double>> times(measured.peers.size() + 1);
    for (int run = 0; run < runs; ++run) {
        const auto timeOurs = [&] { times[0].push_back(measured.ours()); };
        if (run % 2 == 0)
            timeOurs();
        for (std::size_t peer = 0; peer < measured.peers.size(); ++peer)
            times[peer + 1].push_back(measured.peers[peer].second());
        if (run % 2 == 1)
            timeOurs();
    }
    std::vector<double> medians;
    for (const std::vector<double> &each : times)
        medians.push_back(std::any_of(each.begin(), each.end(), [](double s) { return s <= 0; }) ? -1 : Median(each));
    return medians;
}

// Prints the case's line and one line per peer with its ratio; the first peer holds the
// goal. False when the goal is not met or a run failed.
bool Report(const Case &measured, const std::vector<double> &medians, double goal, double limitSeconds = 0)
{
    const double ours = medians[0];
    std::printf("  %s\n    Quillmark %7.2f s %8.1f MiB/s\n", qPrintable(measured.what), ours,
                MegabytesPerSecond(measured.bytes, ours));
    bool met = ours > 0;
    for (std::size_t peer = 0; peer < measured.peers.size(); ++peer) {
        const double theirs = medians[peer + 1];
        const double ratio = theirs / ours;
        met = met && theirs > 0;
        std::printf("    %-20s %7.2f s %8.1f MiB/s  %.2fx", qPrintable(measured.peers[peer].first), theirs,
                    MegabytesPerSecond(measured.bytes, theirs), ratio);
        if (peer == 0) {
            met = met && ratio >= goal;
            std::printf("  (goal >= %.2fx: %s)", goal, ratio >= goal ? "met" : "NOT MET");
        }
        std::printf("\n");
    }
    if (limitSeconds > 0) {
        const double over = (ours / limitSeconds - 1) * 100;
        met = met && over <= 3;
        std::printf("    the link's limit %.2f s: Quillmark %+.1f %% (goal within 3 %%: %s)\n", limitSeconds, over,
                    over <= 3 ? "met" : "NOT MET");
    }
    return met;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (NginxProcess::Binary().isEmpty() || QStandardPaths::findExecutable(u"aria2c"_s).isEmpty()) {
        std::fprintf(stderr, "nginx or aria2c is not installed (scripts/bench installs them)\n");
        return 1;
    }
    const Sizes sizes = ChosenSizes();
    const int runs = std::max(1, qEnvironmentVariableIsSet("QUILLMARK_BENCH_RUNS")
                                     ? qEnvironmentVariableIntValue("QUILLMARK_BENCH_RUNS") : 3);
    const QString place = qEnvironmentVariable("QUILLMARK_BENCH_DIR", QDir::tempPath());
    QTemporaryDir folder(place + u"/quillmark-bench-XXXXXX"_s);
    // nginx's worker runs as another user.
    QFile::setPermissions(folder.path(), QFile::permissions(folder.path()) | QFile::ReadOther | QFile::ExeOther);
    const QString files = folder.filePath(u"files"_s);
    const QString certs = folder.filePath(u"certs"_s);
    QDir().mkpath(files);
    QDir().mkpath(certs);
    if (!WritePattern(files + u"/held.mp4"_s, sizes.held) || !WritePattern(files + u"/single.mp4"_s, sizes.single)
        || !WritePattern(files + u"/batch.mp4"_s, sizes.batch) || !MakeTestCertificates(certs)) {
        std::fprintf(stderr, "the files or certificates could not be made\n");
        return 1;
    }
    NginxProcess nginx(folder.path());
    if (!nginx.Start(2, [&](const QString &prefix, const QList<quint16> &ports) {
            return ServerConfig(prefix, ports, files, certs);
        })) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }
    ProgramCopy program(QStringLiteral(QUILLMARK_EXECUTABLE));
    if (!program.Copied()) {
        std::fprintf(stderr, "the program could not be copied\n");
        return 1;
    }
    const Stand stand{program, folder.filePath(u"out"_s), certs + u"/ca.pem"_s, folder.filePath(u"curl.config"_s)};
    const QString plain = QStringLiteral("http://127.0.0.1:%1").arg(nginx.Ports()[0]);
    const QString tls = QStringLiteral("https://127.0.0.1:%1").arg(nginx.Ports()[1]);
    QStringList batch;
    for (int i = 0; i < BatchCount; ++i)
        batch << tls + u"/batch/"_s + QString::number(i) + u".mp4"_s;

    const auto curlFlushed = [&](const QStringList &urls, qint64 size) {
        return std::pair{u"curl + sync --data"_s, std::function<double()>([&stand, urls, size] {
                             return TimePeer(stand, u"curl"_s, CurlArguments(stand, urls), static_cast<int>(urls.size()), size, true);
                         })};
    };
    const auto curlPlain = [&](const QStringList &urls, qint64 size) {
        return std::pair{u"curl"_s, std::function<double()>([&stand, urls, size] {
                             return TimePeer(stand, u"curl"_s, CurlArguments(stand, urls), static_cast<int>(urls.size()), size, false);
                         })};
    };
    const auto held = [&](int connections) {
        const QString url = plain + u"/held/held.mp4"_s;
        return Case{QStringLiteral("%1 MiB, %2 MiB/s per connection, %3 connections").arg(sizes.held / MiB).arg(HeldRate).arg(connections),
                    sizes.held,
                    [&stand, url, sizes, connections] { return TimeOurs(stand, {url}, sizes.held, connections); },
                    {{u"aria2c"_s, [&stand, url, sizes, connections] {
                          return TimePeer(stand, u"aria2c"_s, Aria2Arguments(stand, url, connections), 1, sizes.held, false);
                      }}}};
    };
    const auto flushedCase = [&](const QString &what, const QStringList &urls, qint64 size) {
        return Case{what, size * urls.size(), [&stand, urls, size] { return TimeOurs(stand, urls, size, 0); },
                    {curlFlushed(urls, size), curlPlain(urls, size)}};
    };
    const QStringList capped{plain + u"/capped/held.mp4"_s};

    bool met = true;
    std::printf("Large files from nginx on loopback, the program without a window, medians of %d\n", runs);
    for (const int connections : {4, 8}) {
        const Case measured = held(connections);
        met = Report(measured, Medians(measured, runs), 1.0, double(sizes.held) / MiB / (HeldRate * connections)) && met;
    }
    for (const Case &measured :
         {flushedCase(QStringLiteral("%1 MiB, open link").arg(sizes.single / MiB), {plain + u"/single.mp4"_s}, sizes.single),
          flushedCase(QStringLiteral("%1 MiB, HTTPS + HTTP/2").arg(sizes.single / MiB), {tls + u"/single.mp4"_s}, sizes.single),
          flushedCase(QStringLiteral("%1 x %2 MiB, HTTPS + HTTP/2").arg(BatchCount).arg(sizes.batch / MiB), batch, sizes.batch)})
        met = Report(measured, Medians(measured, runs), 1.2) && met;
    const Case cappedCase{QStringLiteral("%1 MiB, one connection capped at %2 MiB/s").arg(sizes.held / MiB).arg(CappedRate),
                          sizes.held, [&] { return TimeOurs(stand, capped, sizes.held, 1); },
                          {curlPlain(capped, sizes.held)}};
    met = Report(cappedCase, Medians(cappedCase, runs), 0.97) && met;
    std::printf("  goals %s\n", met ? "met" : "NOT MET");
    return met ? 0 : 1;
}
