// Large files from nginx on loopback (a process of its own), the program's media download
// beside curl in the same run:
//  - 512 MiB from a server that holds each connection to 16 MiB/s (limit_rate 16m): the
//    default settings (4 connections) at least 3.5 times curl, Connections=8 at least 6
//    times;
//  - the same file on an open link: at least 0.95 of curl;
//  - over HTTPS with HTTP/2 (a certificate authority made here, trusted for this run
//    only): 1 GiB at least 0.9 of curl, and the batch of 50 x 20 MiB at least 0.9 of
//    curl --parallel.
// QUILLMARK_BENCH_SCALE=N divides every size by N (a quick run).

#include "BenchSupport.h"
#include "NginxProcess.h"
#include "net/BatchDownloads.h"
#include "net/HttpEngine.h"
#include "net/MediaDownload.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// Generates pattern files and certificates in one temporary directory, starts nginx over them,
// then times curl and the program one after the other for each scenario, so the two never compete
// for the machine. A time of -1 stands for a transfer that failed or left wrong bytes. The times
// are gathered first and checked together, and one bad value ends the run before a ratio is
// printed. Two verdicts are kept: the one against curl's plain time sets the exit code, the one
// against curl plus a flush to disk is just printed.
constexpr qint64 MiB = 1024 * 1024;
constexpr int BatchCount = 50;

struct Sizes
{
    // At 16 MiB/s one connection needs 512 / 16 = 32 s. Four connections can reach 8 s, a ratio of
    // 4, and eight can reach 4 s, a ratio of 8, so the goals of 3.5 and 6 leave room for overhead.
    qint64 held = 512 * MiB;
    qint64 single = 1024 * MiB;
    qint64 batch = 20 * MiB;
};

Sizes ChosenSizes()
{
    Sizes sizes;
    // An unset or non-numeric variable reads as 0, and the lower bound of 1 keeps the divisions
    // below valid. With N=8 the sizes become 64 MiB, 128 MiB and, unless PartsFromSize is larger,
    // 2.5 MiB.
    const qint64 scale = std::max<qint64>(1, qEnvironmentVariableIntValue("QUILLMARK_BENCH_SCALE"));
    sizes.held /= scale;
    sizes.single /= scale;
    // Still large enough to be fetched in parts.
    sizes.batch = std::max<qint64>(MediaDownload::PartsFromSize, sizes.batch / scale);
    return sizes;
}

bool WritePattern(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Written in pieces so that a 1 GiB file is never held in memory whole. The offset goes into
    // the pattern call, which lets the content depend on the position in the file. A 20 MiB file
    // is written as 8, 8 and 4 MiB.
    for (qint64 at = 0; at < size; at += 8 * MiB) {
        const qint64 count = std::min(8 * MiB, size - at);
        if (file.write(FixtureServer::PatternBytes(at, count)) != count)
            return false;
    }
    return true;
}

// True when the program started, ended within 60 seconds and returned 0. Its error output goes
// straight to ours, so a failing tool explains itself.
bool Run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

// A certificate authority and a certificate for 127.0.0.1 signed by it.
bool MakeCertificates(const QString &folder)
{
    const QString ec = QStringLiteral("ec_paramgen_curve:prime256v1");
    QFile extensions(folder + u"/server.ext"_s);
    if (!extensions.open(QIODevice::WriteOnly) || extensions.write("subjectAltName=IP:127.0.0.1\n") < 0)
        return false;
    // Closed before openssl runs: until then the line may still sit in QFile's buffer and the
    // signing step would read an empty file.
    extensions.close();
    // The order matters, as each step reads what an earlier one wrote: first the authority's key
    // and certificate, then the server's key and request, then the signature over that request.
    // The keys carry no passphrase (-nodes), so nothing stops to ask for one. The subjectAltName
    // entry is needed because clients connect by IP address and check the certificate against it.
    return Run(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, ec, u"-nodes"_s, u"-keyout"_s, folder + u"/ca.key"_s,
                           u"-out"_s, folder + u"/ca.pem"_s, u"-days"_s, u"2"_s, u"-subj"_s, u"/CN=Quillmark bench CA"_s})
        && Run(u"openssl"_s, {u"req"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, ec, u"-nodes"_s, u"-keyout"_s, folder + u"/server.key"_s, u"-out"_s,
                           folder + u"/server.csr"_s, u"-subj"_s, u"/CN=127.0.0.1"_s})
        && Run(u"openssl"_s, {u"x509"_s, u"-req"_s, u"-in"_s, folder + u"/server.csr"_s, u"-CA"_s, folder + u"/ca.pem"_s, u"-CAkey"_s,
                           folder + u"/ca.key"_s, u"-CAcreateserial"_s, u"-out"_s, folder + u"/server.pem"_s, u"-days"_s, u"2"_s,
                           u"-extfile"_s, extensions.fileName()});
}

// Plain HTTP on the first port (held back under /held/), HTTPS with HTTP/2 on the second;
// /batch/<n> is batch.bin.
QString ServerConfig(const QString &prefix, const QList<quint16> &ports, const QString &files, const QString &certs)
{
    // The last brace of the text closes a block that Head leaves open. The arg calls bind to the
    // literal alone, not to Head's text. Both paths are filled in by one call, so a percent sign
    // in the first is not taken for a placeholder. /held/ is an alias of the same directory as the
    // root, so /held/held.bin and /held.bin are one file with and without the rate limit.
    return NginxProcess::Head(prefix)
        + QStringLiteral("  server {\n"
                         "    listen 127.0.0.1:%1;\n"
                         "    root %3;\n"
                         "    location /held/ { alias %3/; limit_rate 16m; }\n"
                         "  }\n"
                         "  server {\n"
                         "    listen 127.0.0.1:%2 ssl http2;\n"
                         "    ssl_certificate %4/server.pem;\n"
                         "    ssl_certificate_key %4/server.key;\n"
                         "    root %3;\n"
                         "    location /batch/ { rewrite ^ /batch.bin break; }\n"
                         "  }\n"
                         "}\n")
              .arg(ports[0])
              .arg(ports[1])
              .arg(files, certs);
}

// Seconds for one download, or -1 if it failed or its ends differ from the pattern. The file is
// removed either way, so the next measurement starts with a free name and disk space.
double TimeOurs(HttpEngine &engine, const QString &url, const QString &path, qint64 size)
{
    const double seconds = TimeTransfer<MediaDownload>(engine, url, path);
    const bool intact = seconds >= 0 && IntactEnds(path, size);
    QFile::remove(path);
    if (seconds >= 0 && !intact)
        std::fprintf(stderr, "our file is not the server's\n");
    return intact ? seconds : -1;
}

// Seconds from the first Add until no transfer is running, or -1 if one failed or a file is wrong.
double TimeOurBatch(HttpEngine &engine, const QString &origin, const QString &folder, qint64 size)
{
    BatchDownloads batch(engine);
    QEventLoop loop;
    int failed = 0;
    QObject::connect(&batch, &BatchDownloads::transferEnded, &loop, [&](const DownloadRow &, const TransferResult &result) {
        failed += result.outcome == TransferResult::Outcome::Finished ? 0 : 1;
        if (batch.RunningCount() == 0)
            loop.quit();
    });
    // Gives up after ten minutes. The failure count covers just the transfers that ended, so after
    // a timeout it is the file check below that has to notice the rest.
    QTimer::singleShot(10 * 60 * 1000, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < BatchCount; ++i) {
        const QString name = u"ours"_s + QString::number(i);
        batch.Add(name.toStdString(), (origin + u"/batch/"_s + QString::number(i)).toStdString(),
                  (folder + u"/"_s + name).toStdString(), std::string(), vqNormal);
    }
    loop.exec();
    // Read before the files are checked, so that the checking is not counted as download time.
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    bool intact = failed == 0;
    for (int i = 0; i < BatchCount; ++i) {
        const QString path = folder + u"/ours"_s + QString::number(i);
        // After the first bad file the remaining ones are no longer compared, but they are still
        // removed.
        intact = intact && IntactEnds(path, size);
        QFile::remove(path);
    }
    if (!intact)
        std::fprintf(stderr, "our batch is not the server's files\n");
    return intact ? seconds : -1;
}

struct CurlTimes
{
    double written = -1; // until curl ended: its data may still be only in memory
    double flushed = -1; // until its file was on disk, as ours is when it takes its name
};

// curl with these arguments, then its files flushed to disk; the files are removed.
CurlTimes TimeCurlFlushed(const QStringList &arguments, const QStringList &files)
{
    // One clock spans curl and the flush, so flushed includes written: 2.0 s of curl and 0.5 s of
    // sync give 2.5 s. If curl or sync fails, flushed stays at -1.
    QElapsedTimer clock;
    clock.start();
    CurlTimes times;
    times.written = TimeCurl(arguments);
    if (times.written > 0 && Run(u"sync"_s, QStringList{u"--data"_s} + files))
        times.flushed = double(clock.nsecsElapsed()) / 1e9;
    for (const QString &file : files)
        QFile::remove(file);
    return times;
}

CurlTimes TimeCurlBatch(const QString &origin, const QString &folder, const QString &ca)
{
    QFile config(folder + u"/curl.config"_s);
    if (!config.open(QIODevice::WriteOnly))
        return {};
    // curl pairs each url with the output that follows it, so the two lines must stay together.
    // The names must also match the list built below, which decides what is flushed and removed.
    for (int i = 0; i < BatchCount; ++i) {
        config.write("url = \"" + (origin + u"/batch/"_s + QString::number(i)).toLocal8Bit() + "\"\n");
        config.write("output = \"" + (folder + u"/curl"_s + QString::number(i)).toLocal8Bit() + "\"\n");
    }
    config.close();
    QStringList files;
    for (int i = 0; i < BatchCount; ++i)
        files << folder + u"/curl"_s + QString::number(i);
    // As many parallel transfers as files, so curl is not held back by its own limit. With -f an
    // HTTP error counts as a failure instead of being saved as a file.
    return TimeCurlFlushed({u"-sf"_s, u"--http2"_s, u"--cacert"_s, ca, u"--parallel"_s, u"--parallel-max"_s,
                            QString::number(BatchCount), u"-K"_s, config.fileName()},
                           files);
}

CurlTimes TimeCurlFile(const QStringList &options, const QString &url, const QString &path)
{
    return TimeCurlFlushed(QStringList{u"-sf"_s} + options + QStringList{u"-o"_s, path, url}, {path});
}

void PrintRatio(const char *what, qint64 bytes, double ours, double curl, double goal, bool &met)
{
    // Times are compared, so curl stands above the line: 32 s against our 8 s gives 4.00, and more
    // than 1 means we were faster.
    const double ratio = curl / ours;
    std::printf("  %-34s: Quillmark %7.2f s %8.1f MiB/s | curl %7.2f s %8.1f MiB/s | %.2fx curl (goal >= %.2f)\n",
                what, ours, MegabytesPerSecond(bytes, ours), curl, MegabytesPerSecond(bytes, curl), ratio, goal);
    // Can only turn the verdict to false, so one missed goal is kept through the later rows.
    met = met && ratio >= goal;
}

// Our file is on disk before it takes its name; curl leaves its data to the page cache.
void PrintFlushedRatio(qint64 bytes, double ours, double curlFlushed, double goal, bool &met)
{
    met = met && curlFlushed / ours >= goal;
    std::printf("  %-34s: %33s | curl %7.2f s %8.1f MiB/s | %.2fx curl with its file flushed\n", "", "",
                curlFlushed, MegabytesPerSecond(bytes, curlFlushed), curlFlushed / ours);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Checked first, before gigabytes of files are written for nothing.
    if (NginxProcess::Binary().isEmpty()) {
        std::fprintf(stderr, "nginx is not installed (scripts/bench installs it)\n");
        return 1;
    }
    const Sizes sizes = ChosenSizes();
    QTemporaryDir folder;
    // nginx's worker runs as another user.
    QFile::setPermissions(folder.path(), QFile::permissions(folder.path()) | QFile::ReadOther | QFile::ExeOther);
    const QString files = folder.filePath(u"files"_s);
    const QString certs = folder.filePath(u"certs"_s);
    QDir().mkpath(files);
    QDir().mkpath(certs);
    if (!WritePattern(files + u"/held.bin"_s, sizes.held) || !WritePattern(files + u"/single.bin"_s, sizes.single)
        || !WritePattern(files + u"/batch.bin"_s, sizes.batch) || !MakeCertificates(certs)) {
        std::fprintf(stderr, "the files or certificates could not be made\n");
        return 1;
    }
    // Declared after the temporary directory and so destroyed before it, while the files it was
    // given still exist.
    NginxProcess nginx(folder.path());
    if (!nginx.Start(2, [&](const QString &prefix, const QList<quint16> &ports) {
            return ServerConfig(prefix, ports, files, certs);
        })) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }
    const QString plain = QStringLiteral("http://127.0.0.1:%1").arg(nginx.Ports()[0]);
    const QString tls = QStringLiteral("https://127.0.0.1:%1").arg(nginx.Ports()[1]);
    const QString ca = certs + u"/ca.pem"_s;
    const QString ours = folder.filePath(u"ours.bin"_s);
    const QString theirs = folder.filePath(u"curl.bin"_s);
    const auto direct = [] { return ProxySettings{}; };

    // Each measurement with a fresh engine: the default settings unless said otherwise.
    const auto engineWith = [&](int connections) {
        // The callers dereference the returned pointer inside the call, which keeps the engine
        // alive until that measurement has ended. A count of 0 leaves the default number of
        // connections untouched.
        auto engine = std::make_unique<HttpEngine>(std::string());
        engine->SetProxySource(direct);
        engine->SetCaFile(ca.toStdString());
        if (connections > 0)
            engine->Hosts().SetPerHost(connections);
        return engine;
    };
    const double heldCurl = TimeCurlFile({}, plain + u"/held/held.bin"_s, theirs).written;
    const double heldDefault = TimeOurs(*engineWith(0), plain + u"/held/held.bin"_s, ours, sizes.held);
    const double heldEight = TimeOurs(*engineWith(8), plain + u"/held/held.bin"_s, ours, sizes.held);
    const CurlTimes openCurl = TimeCurlFile({}, plain + u"/held.bin"_s, theirs);
    const double openOurs = TimeOurs(*engineWith(0), plain + u"/held.bin"_s, ours, sizes.held);
    const CurlTimes tlsCurl = TimeCurlFile({u"--http2"_s, u"--cacert"_s, ca}, tls + u"/single.bin"_s, theirs);
    const double tlsOurs = TimeOurs(*engineWith(0), tls + u"/single.bin"_s, ours, sizes.single);
    const CurlTimes batchCurl = TimeCurlBatch(tls, folder.path(), ca);
    const double batchOurs = TimeOurBatch(*engineWith(0), tls, folder.path(), sizes.batch);
    // The flushed times also vouch for the written ones, since flushed is set only after curl
    // succeeded. Stopping at 0 or less also keeps zero out of the divisions.
    for (const double seconds : {heldCurl, heldDefault, heldEight, openCurl.flushed, openOurs, tlsCurl.flushed, tlsOurs,
                                 batchCurl.flushed, batchOurs}) {
        if (seconds <= 0)
            return 1;
    }

    bool met = true;
    bool metFlushed = true; // the same goals against curl whose file is on disk too
    std::printf("Large files from nginx on loopback\n");
    PrintRatio(qPrintable(QStringLiteral("%1 MiB, 16 MiB/s per connection").arg(sizes.held / MiB)), sizes.held,
               heldDefault, heldCurl, 3.5, met);
    PrintRatio("  the same, Connections=8", sizes.held, heldEight, heldCurl, 6.0, met);
    PrintRatio(qPrintable(QStringLiteral("%1 MiB, open link").arg(sizes.held / MiB)), sizes.held, openOurs,
               openCurl.written, 0.95, met);
    PrintFlushedRatio(sizes.held, openOurs, openCurl.flushed, 0.95, metFlushed);
    PrintRatio(qPrintable(QStringLiteral("%1 MiB, HTTPS + HTTP/2").arg(sizes.single / MiB)), sizes.single, tlsOurs,
               tlsCurl.written, 0.9, met);
    PrintFlushedRatio(sizes.single, tlsOurs, tlsCurl.flushed, 0.9, metFlushed);
    // The rates are for the whole batch, 50 x 20 = 1000 MiB at full size. The label divides in
    // whole MiB, so a scaled size of 2.5 MiB is shown as 2.
    PrintRatio(qPrintable(QStringLiteral("%1 x %2 MiB, HTTPS + HTTP/2").arg(BatchCount).arg(sizes.batch / MiB)),
               sizes.batch * BatchCount, batchOurs, batchCurl.written, 0.9, met);
    PrintFlushedRatio(sizes.batch * BatchCount, batchOurs, batchCurl.flushed, 0.9, metFlushed);
    std::printf("  goals %s; against curl with its file flushed: %s\n", met ? "met" : "NOT MET",
                metFlushed ? "met" : "NOT MET");
    return met ? 0 : 1;
}
