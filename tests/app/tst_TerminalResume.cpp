#include "app/SingleInstance.h"

#include "support/FileBytes.h"
#include "support/FixtureServer.h"
#include "support/TerminalProgram.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>
#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

constexpr int Bound = ProgramCopy::ProcessTimeoutMs;
constexpr int Files = 20;
constexpr qint64 Size = 2 * 1024 * 1024;

// A host of its own for each file, so that the budget of connections per host lets all
// of them run at once and the break finds each of them part way.
QString Address(int index)
{
    const QString number = QStringLiteral("%1").arg(index, 2, 10, QLatin1Char('0'));
    return QStringLiteral("http://files%1.example/batch/clip%1.mp4").arg(number);
}

QByteArray Bytes(int index)
{
    return FixtureServer::PatternBytes(qint64(index) * 4096, Size);
}

// A file server that honours ranges of one version, sending 32 KiB at a time.
FixtureResponse SlowFile(int index)
{
    FixtureResponse response = FixtureResponse::Literal(Bytes(index));
    response.servesRanges = true;
    response.headers = {{"Accept-Ranges", "bytes"}, {"ETag", "\"v1\""}};
    for (qint64 sent = 0; sent < Size; sent += 32 * 1024)
        response.pieces.emplace_back(32 * 1024, 30);
    return response;
}

using Finished = TerminalProgram::Finished;

} // namespace

// The program without a window, broken off and started again: it goes on with the files
// where they stopped, and a file that cannot be written ends only its own row.
class tst_TerminalResume : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void brokenOffRunGoesOnAtTheNextStart_data();
    void brokenOffRunGoesOnAtTheNextStart();
    void fileSizeLimitFailsOnlyItsRow();

private:
    // The addresses saved into the test's folder. childSetup runs in the child process
    // before the program starts.
    QProcess &Start(const QStringList &addresses, const std::function<void()> &childSetup = {});
    static Finished WaitFor(QProcess &process) { return TerminalProgram::WaitFor(process); }
    QString Saved(const QString &name) const { return m_folder->filePath(QStringLiteral("out/") + name); }
    qint64 PartBytes() const;

    std::unique_ptr<TerminalProgram> m_program;
    std::unique_ptr<SingleInstance> m_running;
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<QTemporaryDir> m_folder;
};

void tst_TerminalResume::initTestCase()
{
    m_program = std::make_unique<TerminalProgram>(QStringLiteral(QUILLMARK_EXECUTABLE));
    QVERIFY(m_program->Copied());
    m_running = std::make_unique<SingleInstance>(SingleInstance::DefaultServerPath());
    QCOMPARE(m_running->Claim({}), SingleInstance::Outcome::Running);
}

void tst_TerminalResume::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<FixtureServer>();
}

void tst_TerminalResume::cleanup()
{
    m_server.reset();
    m_folder.reset();
}

QProcess &tst_TerminalResume::Start(const QStringList &addresses, const std::function<void()> &childSetup)
{
    return m_program->Start(QStringList{QStringLiteral("--save-to"), m_folder->filePath(QStringLiteral("out"))} + addresses,
                            m_server->port(), {}, childSetup);
}

qint64 tst_TerminalResume::PartBytes() const
{
    qint64 bytes = 0;
    for (const QFileInfo &file : QDir(m_folder->filePath(QStringLiteral("out"))).entryInfoList(QDir::Files))
        bytes += file.size();
    return bytes;
}

void tst_TerminalResume::brokenOffRunGoesOnAtTheNextStart_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("killed") << SIGKILL;
    QTest::newRow("interrupted") << SIGINT;
}

// Twenty files; about half way the program is killed (or stopped with Ctrl-C) and run
// again with the same addresses: every file is whole, each address saved once.
void tst_TerminalResume::brokenOffRunGoesOnAtTheNextStart()
{
    QFETCH(int, signal);
    QStringList addresses;
    for (int i = 0; i < Files; ++i) {
        addresses.append(Address(i));
        m_server->route(Address(i).mid(7).toUtf8(), SlowFile(i));
    }
    QProcess &first = Start(addresses);
    QTRY_VERIFY_WITH_TIMEOUT(PartBytes() >= Files * Size / 2, Bound);
    QCOMPARE(::kill(pid_t(first.processId()), signal), 0);
    QCOMPARE(WaitFor(first).exitStatus, signal == SIGKILL ? QProcess::CrashExit : QProcess::NormalExit);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 0, Bound);
    std::map<QString, qint64> kept; // .part sizes at the break
    for (const QFileInfo &file : QDir(m_folder->filePath(QStringLiteral("out"))).entryInfoList(QDir::Files))
        kept[file.fileName()] = file.size();
    const std::size_t before = m_server->requests().size();

    const Finished second = WaitFor(Start(addresses));

    QCOMPARE(second.exitStatus, QProcess::NormalExit);
    QCOMPARE(second.exitCode, 0);
    QByteArrayList lines = second.output.split('\n');
    lines.removeAll(QByteArray());
    std::sort(lines.begin(), lines.end());
    QByteArrayList expected;
    for (int i = 0; i < Files; ++i) {
        const QString name = Address(i).section(QLatin1Char('/'), -1);
        QVERIFY2(FileBytes(Saved(name)) == Bytes(i), qPrintable(name));
        expected.append("saved\t" + Saved(name).toUtf8() + '\t' + QByteArray::number(Size));
    }
    QCOMPARE(lines, expected);
    QCOMPARE(QDir(m_folder->filePath(QStringLiteral("out"))).entryList(QDir::Files).size(), Files);
    // Whatever had arrived was not asked for again.
    const std::vector<RecordedRequest> seen = m_server->requests();
    QCOMPARE(seen.size() - before, std::size_t(Files - std::count_if(kept.begin(), kept.end(), [](const auto &file) {
                                                   return !file.first.endsWith(QStringLiteral(".part"));
                                               })));
    for (std::size_t i = before; i < seen.size(); ++i) {
        const QString part = QString::fromUtf8(seen[i].path).section(QLatin1Char('/'), -1) + QStringLiteral(".part");
        if (kept[part] > 0) {
            QCOMPARE(seen[i].header("Range"), "bytes=" + QByteArray::number(kept[part]) + '-');
            QCOMPARE(seen[i].header("If-Range"), QByteArray("\"v1\""));
        }
    }
}

// A file size limit stops one file part way: that address fails and says why, its .part
// stays, the others are saved.
void tst_TerminalResume::fileSizeLimitFailsOnlyItsRow()
{
    constexpr rlim_t Limit = 1024 * 1024;
    m_server->route("files.example/batch/small1.mp4", FixtureResponse::Literal(Bytes(1).left(200000)));
    m_server->route("files.example/batch/large.mp4", FixtureResponse::Literal(Bytes(2)));
    m_server->route("files.example/batch/small2.mp4", FixtureResponse::Literal(Bytes(3).left(300000)));
    const QString large = QStringLiteral("http://files.example/batch/large.mp4");

    // Ignored, the signal lets the write fail with EFBIG; both hold across exec.
    const Finished finished = WaitFor(Start({QStringLiteral("http://files.example/batch/small1.mp4"), large,
                                             QStringLiteral("http://files.example/batch/small2.mp4")},
                                            [] {
                                                const rlimit limit{Limit, Limit};
                                                ::setrlimit(RLIMIT_FSIZE, &limit);
                                                ::signal(SIGXFSZ, SIG_IGN);
                                            }));

    QCOMPARE(finished.exitStatus, QProcess::NormalExit);
    QCOMPARE(finished.exitCode, 1);
    QVERIFY2(finished.output.contains("failed\t" + large.toUtf8() + "\tCannot write large.mp4 in " + m_folder->filePath(QStringLiteral("out")).toUtf8()
                                      + ": File too large\n"),
             finished.output.constData());
    QVERIFY(FileBytes(Saved(QStringLiteral("small1.mp4"))) == Bytes(1).left(200000));
    QVERIFY(FileBytes(Saved(QStringLiteral("small2.mp4"))) == Bytes(3).left(300000));
    QVERIFY(!QFileInfo::exists(Saved(QStringLiteral("large.mp4"))));
    const QByteArray part = FileBytes(Saved(QStringLiteral("large.mp4.part")));
    QVERIFY(part.size() > 0 && part.size() <= qsizetype(Limit) && part == Bytes(2).left(part.size()));
}

QTEST_GUILESS_MAIN(tst_TerminalResume)
#include "tst_TerminalResume.moc"
