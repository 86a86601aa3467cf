// The program as a user meets it: the real main window (offscreen) with its real engine,
// an address typed and Start or Add URLs pressed, against nginx in a process of its own
// as the proxy; beside curl fetching the same pages and media through the same proxy.
// Runs alternate with curl's; medians of three (QUILLMARK_BENCH_RUNS changes the count).
// Goals: single page + 1 GiB at least 0.9 of curl; batch of 50 pages + 50 x 20 MiB at least
// 0.9 of curl; the GUI thread never late by more than 50 ms during that batch; a batch of
// 1,000 pages with small media under 10 ms per page beyond the page's own fetch, peak
// memory under 300 MB. The same 1,000 pages through the program without a window
// (--save-to, a process of its own), its cost per page beside the windowed batch's. A
// feed of 5,000 items from Add URLs to its pick list on the screen well under a second. A
// queue of 500 rows, 50 running at once, with the GUI thread never late by more than 50 ms.

#include "BenchFeed.h"
#include "BenchSupport.h"
#include "NginxProxy.h"
#include "support/MainWindowHarness.h"
#include "support/ModalWatcher.h"
#include "support/ProgramCopy.h"
#include "net/DownloadSession.h"
#include "ui/TfrmAddUrl.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmPickList.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 SingleSize = 1024LL * 1024 * 1024;
constexpr qint64 BatchSize = 20LL * 1024 * 1024;
constexpr qint64 SmallSize = 64LL * 1024;
constexpr qint64 QueueSize = 2LL * 1024 * 1024;
constexpr int BatchCount = 50;
constexpr int LargeBatchCount = 1000;
constexpr int QueueCount = 500;
constexpr int QueueAtOnce = 50;
constexpr int ListItems = 5000;
const QString FeedAddress = u"http://media.example/feed.xml"_s;
constexpr int Bound = 10 * 60 * 1000; // ms for any one run

bool WriteMedia(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < chunk.size(); ++i)
        chunk[i] = char(i * 7 + i / 251);
    for (qint64 left = size; left > 0; left -= chunk.size())
        if (file.write(chunk.constData(), std::min<qint64>(left, chunk.size())) < 0)
            return false;
    return true;
}

QString WatchAddress(const QString &id)
{
    return QStringLiteral("http://www.youtube.com/watch?v=") + id;
}

QString MediaAddress(const QString &kind, const QString &id)
{
    return QStringLiteral("http://media.example/") + kind + QLatin1Char('/') + id + QStringLiteral(".flv");
}

QStringList Ids(const QString &prefix, int count)
{
    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids.append(prefix + QString::number(i));
    return ids;
}

void EmptyFolder(const QString &path)
{
    QDir(path).removeRecursively();
    QDir().mkpath(path);
}

// Files in the folder of exactly this size.
int FilesOfSize(const QString &path, qint64 size)
{
    int count = 0;
    for (const QFileInfo &file : QDir(path).entryInfoList(QDir::Files))
        count += file.size() == size;
    return count;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

double Seconds(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

// How late a 10 ms timer fires at worst while it runs: what the GUI thread makes a user wait.
class StallProbe final
{
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double late = double(m_since.nsecsElapsed()) / 1e6 - 10;
            m_worstMs = std::max(m_worstMs, late);
            if (late > 40 && qEnvironmentVariableIsSet("QUILLMARK_BENCH_TRACE"))
                std::fprintf(stderr, "late %.0f ms at %.3f s\n", late, double(m_start.nsecsElapsed()) / 1e9);
            m_since.restart();
        });
        m_start.start();
        m_since.start();
        m_timer.start();
    }

    double WorstMs() const { return m_worstMs; }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    QElapsedTimer m_start;
    double m_worstMs = 0;
};

struct Stand
{
    MainWindowHarness &harness;
    TfrmMain &window;
    QString out;
    QString proxy;
};

// Single mode: from pressing Start to the download window closing on the file's end.
double RunOursSingle(Stand &stand)
{
    EmptyFolder(stand.out);
    stand.window.bSwitchToSingle->click();
    stand.window.eOutputFolder->setText(stand.out);
    stand.window.eUrl->setText(WatchAddress(QStringLiteral("single")));
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(stand.window.bStart, Qt::LeftButton);
    const double seconds = Seconds(clock);
    if (FilesOfSize(stand.out, SingleSize) != 1 || !stand.harness.prompts.shown.isEmpty()) {
        std::fprintf(stderr, "single download failed: %s (%s bytes); prompts: %s\n",
                     qPrintable(QDir(stand.out).entryList(QDir::Files).join(u", ")),
                     qPrintable(QString::number(QDir(stand.out).entryInfoList(QDir::Files).value(0).size())),
                     qPrintable(stand.harness.prompts.Texts().join(u" | ")));
        return -1;
    }
    return seconds;
}

double RunCurlSingle(const Stand &stand)
{
    EmptyFolder(stand.out);
    return TimeCurl({u"-s"_s, u"-x"_s, stand.proxy, u"-o"_s, stand.out + u"/page.html"_s, WatchAddress(u"single"_s), u"-o"_s,
                     stand.out + u"/media.flv"_s, MediaAddress(u"single"_s, u"single"_s)});
}

struct BatchRun
{
    double seconds = -1;
    double worstStallMs = -1;
    double peakMb = -1;
};

// Batch mode: from pressing Add URLs to the last row leaving the list.
BatchRun RunOursBatch(Stand &stand, const QStringList &ids, qint64 mediaSize)
{
    EmptyFolder(stand.out);
    stand.window.bSwitchToBatch->click();
    stand.window.eOutputFolder1->setText(stand.out);
    QStringList lines;
    for (const QString &id : ids)
        lines.append(WatchAddress(id));
    ModalWatcher watcher;
    watcher.Then([memo = lines.join(QLatin1Char('\n'))](QDialog &dialog) {
        auto *addUrl = qobject_cast<TfrmAddUrl *>(&dialog);
        addUrl->Memo1->setPlainText(memo);
        QTest::mouseClick(addUrl->bAdd, Qt::LeftButton);
    });
    watcher.Then([](QDialog &) {}); // the download window runs and closes by itself

    DownloadSession &session = stand.harness.session;
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5"); // restarts the peak memory count from here
    clearRefs.close();
    StallProbe probe;
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(stand.window.bAddUrl, Qt::LeftButton);
    if (qEnvironmentVariableIsSet("QUILLMARK_BENCH_TRACE"))
        std::fprintf(stderr, "pages resolved at %.3f s\n", Seconds(clock));
    QEventLoop loop;
    const auto quitWhenIdle = [&] {
        if (session.RunningCount() == 0)
            loop.quit();
    };
    QObject::connect(&session, &DownloadSession::downloadEnded, &loop, quitWhenIdle);
    QTimer::singleShot(Bound, &loop, &QEventLoop::quit);
    if (session.RunningCount() > 0)
        loop.exec();
    BatchRun run;
    const double seconds = Seconds(clock);
    const int saved = FilesOfSize(stand.out, mediaSize);
    const std::vector<DownloadRow> left = session.Rows();
    if (saved != ids.size() || !left.empty()) {
        std::fprintf(stderr, "batch: %d of %lld saved, %zu rows left, files: %s\n", saved, ids.size(), left.size(),
                     qPrintable(QDir(stand.out).entryList(QDir::Files).mid(0, 8).join(u", ")));
        for (const DownloadRow &row : left)
            session.Delete(row.id);
        return run;
    }
    run.seconds = seconds;
    run.worstStallMs = probe.WorstMs();
    run.peakMb = PeakRssMb();
    return run;
}

// The program without a window, the addresses on its standard input: from its start to
// its exit.
double RunOursHeadless(const Stand &stand, ProgramCopy &program, const QStringList &ids, qint64 mediaSize)
{
    EmptyFolder(stand.out);
    QByteArray addresses;
    for (const QString &id : ids)
        addresses += WatchAddress(id).toLatin1() + '\n';
    QProcess &process = program.NewProcess({QStringLiteral("--save-to"), stand.out, QStringLiteral("-")});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("http_proxy"), QStringLiteral("http://") + stand.proxy);
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start();
    process.write(addresses);
    process.closeWriteChannel();
    const bool ended = process.waitForFinished(Bound);
    const double seconds = Seconds(clock);
    const int saved = FilesOfSize(stand.out, mediaSize);
    if (!ended || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || saved != ids.size()) {
        std::fprintf(stderr, "without a window: exit %d, %d of %lld saved: %s\n", process.exitCode(), saved,
                     ids.size(), process.readAllStandardError().left(2000).constData());
        return -1;
    }
    return seconds;
}

// A curl config that fetches the given addresses into numbered files.
QString CurlConfig(const Stand &stand, const QString &name, const QStringList &urls)
{
    QFile config(stand.out + QLatin1Char('/') + name);
    if (!config.open(QIODevice::WriteOnly))
        return {};
    for (int i = 0; i < urls.size(); ++i) {
        config.write("url = \"" + urls[i].toLatin1() + "\"\n");
        config.write("output = \"" + (stand.out + QStringLiteral("/%1%2").arg(name).arg(i)).toLocal8Bit() + "\"\n");
    }
    return config.fileName();
}

struct CurlBatch
{
    double pages = -1;
    double total = -1;
};

// The pages one after another, then the media all at once.
CurlBatch RunCurlBatch(const Stand &stand, const QStringList &ids, const QString &kind)
{
    EmptyFolder(stand.out);
    QStringList pages;
    QStringList media;
    for (const QString &id : ids) {
        pages.append(WatchAddress(id));
        media.append(MediaAddress(kind, id));
    }
    const QString pageConfig = CurlConfig(stand, QStringLiteral("page"), pages);
    const QString mediaConfig = CurlConfig(stand, QStringLiteral("media"), media);
    CurlBatch run;
    run.pages = TimeCurl({u"-s"_s, u"-x"_s, stand.proxy, u"-K"_s, pageConfig});
    const double mediaSeconds =
        TimeCurl({u"-s"_s, u"-x"_s, stand.proxy, u"--parallel"_s, u"--parallel-max"_s, QString::number(BatchCount), u"-K"_s, mediaConfig});
    if (run.pages >= 0 && mediaSeconds >= 0)
        run.total = run.pages + mediaSeconds;
    return run;
}

// Batch mode: from pressing Add URLs with a feed's address to its pick list on the screen,
// all its items in it; the pick list is cancelled.
double RunOursList(Stand &stand)
{
    EmptyFolder(stand.out);
    stand.window.bSwitchToBatch->click();
    stand.window.eOutputFolder1->setText(stand.out);
    double seconds = -1;
    QElapsedTimer clock;
    ModalWatcher watcher;
    watcher.Then([](QDialog &dialog) {
        auto *addUrl = qobject_cast<TfrmAddUrl *>(&dialog);
        addUrl->Memo1->setPlainText(FeedAddress);
        QTest::mouseClick(addUrl->bAdd, Qt::LeftButton);
    });
    watcher.Pass("TfrmDownload"); // the pick list may open over it before it is seen
    watcher.Then([&](QDialog &dialog) {
        const auto *pick = qobject_cast<TfrmPickList *>(&dialog);
        if (pick != nullptr && pick->lvItems->model()->rowCount() == ListItems)
            seconds = Seconds(clock);
        dialog.reject();
    });
    clock.start();
    QTest::mouseClick(stand.window.bAddUrl, Qt::LeftButton);
    return seconds;
}

double RunCurlList(const Stand &stand)
{
    EmptyFolder(stand.out);
    return TimeCurl({u"-s"_s, u"-x"_s, stand.proxy, u"-o"_s, stand.out + u"/feed.xml"_s, FeedAddress});
}

// QUILLMARK_BENCH_PART (single, batch, large, queue, headless or list) runs that part alone.
bool PartChosen(const char *part)
{
    const QByteArray only = qgetenv("QUILLMARK_BENCH_PART");
    return only.isEmpty() || only == part;
}

struct BatchFigures
{
    std::vector<double> ours;
    std::vector<double> curlPages;
    std::vector<double> curlTotal;
    std::vector<double> stalls;
    std::vector<double> peaks;
};

// Alternating runs of ours and curl's over the same pages.
BatchFigures MeasureBatches(Stand &stand, const char *part, const QStringList &ids, qint64 mediaSize,
                            const QString &kind, int runs)
{
    BatchFigures figures;
    for (int run = 0; run < runs && PartChosen(part); ++run) {
        const BatchRun ours = RunOursBatch(stand, ids, mediaSize);
        const CurlBatch theirs = RunCurlBatch(stand, ids, kind);
        figures.ours.push_back(ours.seconds);
        figures.stalls.push_back(ours.worstStallMs);
        figures.peaks.push_back(ours.peakMb);
        figures.curlPages.push_back(theirs.pages);
        figures.curlTotal.push_back(theirs.total);
        std::printf("  %lld pages, run %d: Quillmark %.3f s (GUI thread late by %.0f ms at worst, peak %.1f MB), "
                    "curl %.3f s (pages alone %.3f s)\n",
                    ids.size(), run + 1, ours.seconds, ours.worstStallMs, ours.peakMb,
                    theirs.total, theirs.pages);
        std::fflush(stdout);
    }
    return figures;
}

double Worst(const std::vector<double> &values)
{
    return values.empty() ? -1 : *std::max_element(values.begin(), values.end());
}

int Runs()
{
    bool ok = false;
    const int runs = qEnvironmentVariableIntValue("QUILLMARK_BENCH_RUNS", &ok);
    return ok && runs > 0 ? runs : 3;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (NginxProxy::Binary().isEmpty()) {
        std::printf("End to end: skipped, nginx is not installed (scripts/bench installs nginx-light)\n");
        return 0;
    }
    QTemporaryDir folder; // on disk: the media files and both sides' copies
    // nginx's workers may run as another user: they read the media through this folder.
    QFile::setPermissions(folder.path(), QFile::permissions(folder.path()) | QFile::ReadOther | QFile::ExeOther);
    const QString media = folder.filePath(QStringLiteral("media"));
    QDir().mkpath(media);
    if (!WriteMedia(media + u"/single.bin"_s, SingleSize) || !WriteMedia(media + u"/batch.bin"_s, BatchSize)
        || !WriteMedia(media + u"/small.bin"_s, SmallSize) || !WriteMedia(media + u"/queue.bin"_s, QueueSize)) {
        std::fprintf(stderr, "cannot write the media files in %s\n", qPrintable(folder.path()));
        return 1;
    }
    QFile feed(media + QStringLiteral("/feed.xml"));
    if (!feed.open(QIODevice::WriteOnly) || feed.write(QByteArray::fromStdString(BenchFeed(ListItems))) < 0)
        return 1;
    feed.close();
    NginxProxy nginx(media);
    if (!nginx.Start()) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }

    MainWindowHarness harness;
    const quint16 port = nginx.Port();
    harness.engine.SetProxySource([proxies = OneProxyForAll("127.0.0.1:" + std::to_string(port))] { return proxies; });
    Stand stand{harness, harness.Window(), folder.filePath(QStringLiteral("out")), nginx.Address()};
    const int runs = Runs();

    std::printf("End to end: real windows (offscreen), nginx on loopback as the proxy, %d alternating runs, medians\n",
                runs);
    std::vector<double> single[2];
    for (int run = 0; run < runs && PartChosen("single"); ++run) {
        single[0].push_back(RunOursSingle(stand));
        single[1].push_back(RunCurlSingle(stand));
        std::printf("  single run %d: Quillmark %.3f s, curl %.3f s\n", run + 1, single[0].back(), single[1].back());
        std::fflush(stdout);
    }

    const BatchFigures batch =
        MeasureBatches(stand, "batch", Ids(QStringLiteral("b"), BatchCount), BatchSize, QStringLiteral("batch"), runs);
    const BatchFigures large =
        MeasureBatches(stand, "large", Ids(QStringLiteral("s"), LargeBatchCount), SmallSize, QStringLiteral("small"), runs);
    harness.session.SetMaxDownloads(QueueAtOnce);
    const BatchFigures queue =
        MeasureBatches(stand, "queue", Ids(QStringLiteral("q"), QueueCount), QueueSize, QStringLiteral("queue"), runs);
    harness.session.SetMaxDownloads(0);
    ProgramCopy program(QStringLiteral(QUILLMARK_EXECUTABLE));
    std::vector<double> headless[2];
    for (int run = 0; run < runs && PartChosen("headless") && program.Copied(); ++run) {
        const QStringList ids = Ids(QStringLiteral("s"), LargeBatchCount);
        headless[0].push_back(RunOursHeadless(stand, program, ids, SmallSize));
        headless[1].push_back(RunCurlBatch(stand, ids, QStringLiteral("small")).pages);
        std::printf("  1,000 pages without a window, run %d: Quillmark %.3f s, curl pages alone %.3f s\n", run + 1,
                    headless[0].back(), headless[1].back());
        std::fflush(stdout);
    }
    std::vector<double> list[2];
    for (int run = 0; run < runs && PartChosen("list"); ++run) {
        list[0].push_back(RunOursList(stand));
        list[1].push_back(RunCurlList(stand));
        std::printf("  feed of 5,000 items, run %d: pick list after %.3f s, curl fetching the feed %.3f s\n", run + 1,
                    list[0].back(), list[1].back());
        std::fflush(stdout);
    }
    EmptyFolder(stand.out);

    const double beyondMs = (Median(large.ours) - Median(large.curlPages)) * 1000 / LargeBatchCount;
    std::printf("  single, page + 1 GiB          : %7.3f s, curl %7.3f s: %.2f of curl (goal >= 0.9)\n",
                Median(single[0]), Median(single[1]), Median(single[1]) / Median(single[0]));
    std::printf("  batch, 50 pages + 50 x 20 MiB : %7.3f s, curl %7.3f s: %.2f of curl (goal >= 0.9)\n",
                Median(batch.ours), Median(batch.curlTotal), Median(batch.curlTotal) / Median(batch.ours));
    std::printf("  GUI thread during that batch  : late by %.0f ms at worst (goal <= 50 ms)\n", Worst(batch.stalls));
    std::printf("  queue, 500 rows, 50 at once   : %7.3f s, curl %7.3f s; GUI thread late by %.0f ms at worst "
                "(goal <= 50 ms)\n",
                Median(queue.ours), Median(queue.curlTotal), Worst(queue.stalls));
    std::printf("  1,000 pages + small media     : %7.3f s, curl pages alone %7.3f s: %.2f ms per page beyond its fetch "
                "(goal < 10 ms)\n",
                Median(large.ours), Median(large.curlPages), beyondMs);
    std::printf("  peak memory in that batch     : %.1f MB (goal < 300 MB)\n", Worst(large.peaks));
    std::printf("  the same without a window     : %7.3f s, curl pages alone %7.3f s: %.2f ms per page beyond its fetch "
                "(windowed %.2f ms)\n",
                Median(headless[0]), Median(headless[1]),
                (Median(headless[0]) - Median(headless[1])) * 1000 / LargeBatchCount, beyondMs);
    std::printf("  feed of 5,000 items           : %7.3f s to its pick list, curl fetching the feed %7.3f s "
                "(goal well under 1 s)\n",
                Median(list[0]), Median(list[1]));
    const auto failed = [](const std::vector<double> &seconds) {
        return std::any_of(seconds.begin(), seconds.end(), [](double value) { return value < 0; });
    };
    return failed(single[0]) || failed(batch.ours) || failed(large.ours) || failed(headless[0]) || failed(list[0]) ? 1 : 0;
}
