#pragma once

// Pieces the download benchmarks share: timed runs of ours and of curl, and the process's peak memory.

#include "core/TickClock.h"
#include "net/HttpEngine.h"
#include "net/TransferResult.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <string>

// Seconds one of the program's transfers (SingleTransfer, HlsTransfer) took from Start to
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

inline double MegabytesPerSecond(qint64 bytes, double seconds)
{
    return double(bytes) / (1024.0 * 1024.0) / seconds;
}
