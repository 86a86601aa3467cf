/*
 * Checks that only one instance runs per user and display, and that a later start passes its
 * addresses to it over a local socket. Some tests hold a SingleInstance in this process, others
 * start real copies of the program, and plain sockets play peers that misbehave. All but the
 * squatted-folder test and the display test meet at one server path, whose socket and lock file
 * init() removes before each row. Where the instance lives in this process, waits have to run the
 * event loop, or it could not answer.
 */
#include "app/SingleInstance.h"
#include "core/HandOverMessage.h"

#include "support/ProcessMemory.h"
#include "support/ProgramCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int TimeoutMs = ProgramCopy::ProcessTimeoutMs;

// The process that holds the instance lock now, 0 when none does.
qint64 LockHolder(const QString &serverPath)
{
    // getLockInfo() reads the lock file without taking the lock, and a file left by a killed
    // process still names that process. Callers therefore compare the result with a pid they know
    // instead of testing for non-zero.
    qint64 pid = 0;
    QString host;
    QString application;
    return QLockFile(serverPath + QStringLiteral(".lock")).getLockInfo(&pid, &host, &application) ? pid : 0;
}

// The process has taken the instance lock, and its socket is there.
bool IsRunningInstance(const QProcess &process, const QString &serverPath)
{
    // Both halves are needed. processId() is 0 for a process that is not running, and so is the
    // holder when there is no lock file, so the pids alone could agree by accident.
    return QFileInfo::exists(serverPath) && LockHolder(serverPath) == process.processId();
}

bool Finished(QProcess &process)
{
    // Also true before start(), so ask only about processes that were started. The state changes
    // once the event loop or a waiting call has noticed the end.
    return process.state() == QProcess::NotRunning;
}

// Addresses of the given length, each its own.
// Web addresses, unless only their count matters (a command line has room for only so
// many bytes).
QStringList Addresses(int count, int length, bool web = true)
{
    QStringList addresses;
    for (int i = 0; i < count; ++i) {
        const QString number = QString::number(i);
        const QString start = web ? QStringLiteral("http://a.example/") : QString();
        addresses.append(start + QString(length - number.size(), QLatin1Char('a')) + number);
    }
    return addresses;
}

// Sets an environment variable for the test and the programs it starts; restores it at
// the end of the scope.
class ScopedEnvironment final
{
public:
    // Whether the variable was set is remembered apart from its value, so that one which did not
    // exist is removed again and not left behind empty.
    ScopedEnvironment(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        // A null value removes the variable for the scope, while an empty but non-null one sets it
        // to nothing.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    // A copy would restore the old value twice, the first time while the scope is still in use.
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    // Only the pointer is kept, so the name has to outlive the object. A string literal does.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

class tst_SingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void secondStartHandsOverItsAddressesOrSaysWhyNot_data();
    void secondStartHandsOverItsAddressesOrSaysWhyNot();
    void bareShowRequestIsAnswered();
    void nameLeftByACrashedInstanceIsTakenOver();
    void eightCopiesAtOnceLeaveOne();
    void stoppedInstanceIsWaitedForNotReplaced();
    void squattedTemporaryFolderDoesNotStopAStart();
    void eachDisplayHasItsOwnInstance_data();
    void eachDisplayHasItsOwnInstance();
    void floodOfRequestBytesKeepsTheInstanceSmall_data();
    void floodOfRequestBytesKeepsTheInstanceSmall();
    void stalledRequestIsDroppedWhenItsTimeIsUp();

private:
    QTemporaryDir m_runtime; // private, as a login's runtime folder is
    // Created in initTestCase(), since the folder's path is needed first, and kept as a member so
    // that the variable stays set for all tests.
    std::unique_ptr<ScopedEnvironment> m_runtimeVariable;
    QString m_serverPath;
};

void tst_SingleInstance::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    // Has to come before DefaultServerPath(), which depends on this variable. The programs started
    // later inherit it and so arrive at the same path.
    m_runtimeVariable = std::make_unique<ScopedEnvironment>("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    m_serverPath = SingleInstance::DefaultServerPath();
    // Stops the run if the path lies elsewhere, as init() would then delete the socket and lock of
    // an instance in real use.
    QCOMPARE(QFileInfo(m_serverPath).path(), m_runtime.path());
}

// Each test starts with no instance and nothing left under the name.
void tst_SingleInstance::init()
{
    QLocalServer::removeServer(m_serverPath);
    QFile::remove(m_serverPath + QStringLiteral(".lock"));
}

void tst_SingleInstance::secondStartHandsOverItsAddressesOrSaysWhyNot_data()
{
    QTest::addColumn<QStringList>("addresses");
    // 0 when the addresses were handed over, 1 when the running instance refused them, 2 when the
    // later start turned them down itself.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("said"); // the first line on standard error; none when handed over

    QTest::newRow("no address") << QStringList() << 0 << QByteArray();
    // The first address has a space and a literal "%0A". The request is made of lines, so the
    // space and those three characters must arrive as they are and not as a separator or a line
    // break. The last address adds a character outside ASCII.
    QTest::newRow("addresses") << QStringList{QStringLiteral("http://www.youtube.com/watch?v=dQw4w9WgXcQ&t=1 %0A"),
                                              QStringLiteral("http://example.com/show-instance"),
                                              QStringLiteral("http://example.com/\u00e9")}
                               << 0 << QByteArray();
    // None is lost without a word: all arrive, or the later start says why none did.
    // Short, so that so many fit into one command line.
    QTest::newRow("10,000 addresses") << Addresses(10'000, 6) << 0 << QByteArray();
    QTest::newRow("100,000 addresses") << Addresses(100'000, 6, false) << 2
                                       << QByteArray("quillmark: At most 10,000 addresses at a time\n");
    // Long enough to pass 1 MiB written out.
    QTest::newRow("9,000 long addresses") << Addresses(9'000, 130) << 1
                                          << QByteArray("quillmark: the running instance refused the addresses: "
                                                        "At most 1 MiB of addresses at a time\n");
}

void tst_SingleInstance::secondStartHandsOverItsAddressesOrSaysWhyNot()
{
    QFETCH(QStringList, addresses);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, said);
    ProgramCopy program(QStringLiteral(QUILLMARK_EXECUTABLE));
    QVERIFY(program.Copied());
    SingleInstance first(m_serverPath);
    // Running means that this object now holds the name, so the program started below is the later
    // start.
    QCOMPARE(first.Claim({}), SingleInstance::Outcome::Running);
    QSignalSpy showRequests(&first, &SingleInstance::showRequested);
    QProcess &second = program.NewProcess(addresses);
    QSignalSpy finished(&second, &QProcess::finished);

    second.start();

    // Waits on the spy and not with waitForFinished(), because the first instance lives in this
    // process and answers only while the event loop runs. A blocking wait would leave the second
    // start without its answer.
    QVERIFY(finished.wait(TimeoutMs));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), exitCode);
    const QByteArray errorOutput = second.readAllStandardError();
    // Without a line break indexOf() gives -1, so left(0) is empty and matches the rows that
    // expect no message. Otherwise the first line is taken with its line break.
    QCOMPARE(errorOutput.left(errorOutput.indexOf('\n') + 1), said);
    // A refused hand-over must not show the window either, so no signal at all is expected then.
    QCOMPARE(showRequests.size(), exitCode == 0 ? 1 : 0);
    if (exitCode == 0)
        QCOMPARE(showRequests.first().first().toStringList(), addresses);
    // Whether accepted or refused, the later start leaves no settings file in its own folder.
    QVERIFY(!QFile::exists(QDir(program.Folder()).filePath(QStringLiteral("settings.ini"))));
}

// The request of a start that carries no addresses, byte for byte.
void tst_SingleInstance::bareShowRequestIsAnswered()
{
    SingleInstance first(m_serverPath);
    QCOMPARE(first.Claim({}), SingleInstance::Outcome::Running);
    QSignalSpy showRequests(&first, &SingleInstance::showRequested);
    QLocalSocket socket;
    socket.connectToServer(m_serverPath);
    QVERIFY(socket.waitForConnected(TimeoutMs));

    socket.write("show-instance\n");

    // Instance and client share this thread, so the wait has to run the event loop for both of
    // them.
    QTRY_VERIFY_WITH_TIMEOUT(socket.canReadLine(), TimeoutMs);
    QCOMPARE(socket.readLine(), QByteArray("shown\n"));
    QCOMPARE(showRequests.size(), 1);
}

void tst_SingleInstance::nameLeftByACrashedInstanceIsTakenOver()
{
    ProgramCopy program(QStringLiteral(QUILLMARK_EXECUTABLE));
    QVERIFY(program.Copied());
    QProcess &crashed = program.NewProcess();
    crashed.start();
    QTRY_VERIFY_WITH_TIMEOUT(IsRunningInstance(crashed, m_serverPath), TimeoutMs);
    // A kill leaves the program no chance to tidy up, so its socket and lock file stay behind as
    // after a crash.
    crashed.kill();
    QVERIFY(crashed.waitForFinished(TimeoutMs));
    // Makes sure there is a leftover to take over, as the test would otherwise prove nothing.
    QVERIFY(QFileInfo::exists(m_serverPath));

    QProcess &next = program.NewProcess();
    next.start();
    // The old lock file may still name the dead process for a moment, so the wait is for the new
    // pid and not for just any holder.
    QTRY_VERIFY_WITH_TIMEOUT(LockHolder(m_serverPath) == next.processId(), TimeoutMs);

    // The new instance answers the next start.
    QProcess &later = program.NewProcess();
    later.start();
    // A blocking wait is fine here, because the instance that answers is another process.
    QVERIFY(later.waitForFinished(TimeoutMs));
    QCOMPARE(later.exitCode(), 0);
    QVERIFY(!Finished(next));
}

void tst_SingleInstance::eightCopiesAtOnceLeaveOne()
{
    ProgramCopy program(QStringLiteral(QUILLMARK_EXECUTABLE));
    QVERIFY(program.Copied());
    // Which copy wins is a matter of timing, so the race is run ten times. init() does not run
    // between rounds, so from the second one on the copies also find the socket and lock of the
    // winner killed before.
    for (int round = 0; round < 10; ++round) {
        std::vector<QProcess *> copies;
        for (int copy = 0; copy < 8; ++copy)
            copies.push_back(&program.NewProcess());
        // The processes are all created first and started in a loop of their own, so that the
        // starts lie close together.
        for (QProcess *copy : copies)
            copy->start();

        const auto running = [&copies] {
            return std::count_if(copies.begin(), copies.end(), [](QProcess *copy) { return !Finished(*copy); });
        };
        // The seven others must hand over and exit by themselves, and the loop below checks that
        // they did so with code 0.
        QTRY_COMPARE_WITH_TIMEOUT(running(), 1, TimeoutMs);
        for (QProcess *copy : copies) {
            if (Finished(*copy)) {
                QCOMPARE(copy->exitStatus(), QProcess::NormalExit);
                QCOMPARE(copy->exitCode(), 0);
            } else {
                // The survivor must also be the holder of the lock, not just a copy that is slow
                // to exit.
                QCOMPARE(LockHolder(m_serverPath), copy->processId());
                copy->kill();
                QVERIFY(copy->waitForFinished(TimeoutMs));
            }
        }
    }
}

// A busy instance (here stopped for six seconds) keeps its place: the later start waits
// for its answer instead of starting a second window.
void tst_SingleInstance::stoppedInstanceIsWaitedForNotReplaced()
{
    ProgramCopy program(QStringLiteral(QUILLMARK_EXECUTABLE));
    QVERIFY(program.Copied());
    QProcess &first = program.NewProcess();
    first.start();
    QTRY_VERIFY_WITH_TIMEOUT(IsRunningInstance(first, m_serverPath), TimeoutMs);
    // A stopped process keeps its lock and its listening socket, so the later start can still
    // connect but gets no answer.
    QCOMPARE(::kill(static_cast<pid_t>(first.processId()), SIGSTOP), 0);

    QProcess &second = program.NewProcess();
    QSignalSpy finished(&second, &QProcess::finished);
    second.start();
    // Here the wait is meant to run out: finishing within six seconds would mean that the second
    // start gave up or took over.
    QVERIFY(!finished.wait(6000));
    QCOMPARE(LockHolder(m_serverPath), first.processId());

    QCOMPARE(::kill(static_cast<pid_t>(first.processId()), SIGCONT), 0);
    // wait() looks only for a new signal, so one that has already arrived has to be counted first
    // or the test would sit out the whole time limit.
    QVERIFY(finished.size() == 1 || finished.wait(TimeoutMs));
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(!Finished(first));
    QCOMPARE(LockHolder(m_serverPath), first.processId());
}

// Another user who creates the shared folder first, and answers every request there,
// neither stops a start nor hears from it.
void tst_SingleInstance::squattedTemporaryFolderDoesNotStopAStart()
{
    QTemporaryDir temporary;
    QTemporaryDir cache;
    // The programs started below inherit these three variables, so they work out the same path as
    // this process. Leaving the test restores them in reverse order.
    const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", QByteArray());
    const ScopedEnvironment temporaryVariable("TMPDIR", QFile::encodeName(temporary.path()));
    const ScopedEnvironment cacheVariable("XDG_CACHE_HOME", QFile::encodeName(cache.path()));

    // The name ends in the user's number, for example "quillmark-1000", and has to be the folder
    // the program would look for under TMPDIR.
    const QString shared = temporary.filePath(QStringLiteral("quillmark-") + QString::number(::geteuid()));
    QVERIFY(QDir().mkdir(shared));
    // The permissions given to mkdir() are cut down by the process's umask, so they are set again
    // explicitly.
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    if (::geteuid() == 0) // another owner as well, where the test may give it one
        QCOMPARE(::chown(QFile::encodeName(shared).constData(), 65534, 65534), 0);
    QLocalServer squatter;
    // The socket gets the file name of the usual server path, so a program that trusted this
    // folder would connect to the squatter.
    const QString squattedName = shared + QLatin1Char('/') + QFileInfo(m_serverPath).fileName();
    QVERIFY(squatter.listen(squattedName));
    QSignalSpy squatterContacts(&squatter, &QLocalServer::newConnection);

    const QString serverPath = SingleInstance::DefaultServerPath();
    // With no runtime folder and the shared one taken, the path has to fall back to the cache
    // folder.
    QVERIFY(serverPath.startsWith(cache.path() + QLatin1Char('/')));
    ProgramCopy program(QStringLiteral(QUILLMARK_EXECUTABLE));
    QVERIFY(program.Copied());
    QProcess &first = program.NewProcess();
    first.start();
    // Uses the local path, as m_serverPath still points into the runtime folder that is switched
    // off here.
    QTRY_VERIFY_WITH_TIMEOUT(IsRunningInstance(first, serverPath), TimeoutMs);

    QProcess &second = program.NewProcess();
    second.start();
    QVERIFY(second.waitForFinished(TimeoutMs));
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(!Finished(first));
    QCOMPARE(squatterContacts.size(), 0);
}

void tst_SingleInstance::eachDisplayHasItsOwnInstance_data()
{
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("otherDisplay");
    QTest::addColumn<bool>("same");

    QTest::newRow("same display") << QByteArray(":0") << QByteArray(":0") << true;
    // The number after the dot is a screen of the same display and does not count. In the last row
    // the display number is the same, but the host name makes it another display.
    QTest::newRow("screen of the same display") << QByteArray(":0") << QByteArray(":0.1") << true;
    QTest::newRow("second display") << QByteArray(":0") << QByteArray(":1") << false;
    QTest::newRow("remote display") << QByteArray("localhost:10.0") << QByteArray(":10") << false;
}

void tst_SingleInstance::eachDisplayHasItsOwnInstance()
{
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, otherDisplay);
    QFETCH(bool, same);
    // Taken away so that DISPLAY is the only thing that differs between the two calls.
    const ScopedEnvironment noWayland("WAYLAND_DISPLAY", QByteArray());
    QString path;
    {
        // The inner block ends the first setting before the second is made, and only the path
        // outlives it.
        const ScopedEnvironment variable("DISPLAY", display);
        path = SingleInstance::DefaultServerPath();
    }
    const ScopedEnvironment variable("DISPLAY", otherDisplay);
    QCOMPARE(SingleInstance::DefaultServerPath() == path, same);
}

void tst_SingleInstance::floodOfRequestBytesKeepsTheInstanceSmall_data()
{
    QTest::addColumn<int>("connections");
    QTest::addColumn<qint64>("bytesEach");
    QTest::addColumn<bool>("lines"); // or one line that never ends
    QTest::addColumn<QByteArray>("answer");

    const QByteArray tooLong = QByteArray::fromStdString(HandOverMessage::Refusal(HandOverMessage::TooLong));
    QTest::newRow("100 MB of address lines") << 1 << qint64(100'000'000) << true << tooLong;
    QTest::newRow("one address of 100 MB") << 1 << qint64(100'000'000) << false << tooLong;
    // One byte below the cap and without a line end, such a request is neither complete nor too
    // long, so no answer is expected. Held in full, 64 of them would take about 64 MiB, twice the
    // growth allowed below before the sanitizer slack.
    QTest::newRow("64 requests of 1 MiB that never end")
        << 64 << qint64(HandOverMessage::MaxBytes - 1) << false << QByteArray();
}

// A local peer sends what it likes: the running program, a real process, keeps no more
// than a few requests' caps of it.
void tst_SingleInstance::floodOfRequestBytesKeepsTheInstanceSmall()
{
    QFETCH(int, connections);
    QFETCH(qint64, bytesEach);
    QFETCH(bool, lines);
    QFETCH(QByteArray, answer);
    // 32 MiB in KiB, with an extra allowance from the support code for sanitizer builds.
    constexpr qint64 MaxGrowthKiB = 32 * 1024 + SanitizerSlackKiB;
    ProgramCopy program(QStringLiteral(QUILLMARK_EXECUTABLE));
    QVERIFY(program.Copied());
    QProcess &instance = program.NewProcess();
    instance.start();
    QTRY_VERIFY_WITH_TIMEOUT(IsRunningInstance(instance, m_serverPath), TimeoutMs);
    // Once it answers, its window is up and its size settled.
    QProcess &earlier = program.NewProcess();
    earlier.start();
    QVERIFY(earlier.waitForFinished(TimeoutMs));
    QCOMPARE(earlier.exitCode(), 0);
    // Measured after the first answered request, so that the cost of starting up is not taken for
    // growth.
    const qint64 before = PeakBaseKiB(instance.processId());
    QVERIFY(before > 0);

    QByteArray chunk;
    // Builds at least 64 KiB of address lines that the loop below sends over and over. Without the
    // line breaks the same text is one line that goes on as long as bytes are sent.
    for (int line = 0; chunk.size() < 64 * 1024; ++line)
        chunk += "open http%3A%2F%2Fexample.com%2F" + QByteArray(120, 'v') + QByteArray::number(line)
                 + (lines ? "\n" : "");
    std::vector<std::unique_ptr<QLocalSocket>> peers;
    QByteArray answered;
    for (int i = 0; i < connections; ++i) {
        // Held by pointer, because a QLocalSocket cannot be moved when the vector grows. All of
        // them stay open together until the checks below.
        QLocalSocket &peer = *peers.emplace_back(std::make_unique<QLocalSocket>());
        peer.connectToServer(m_serverPath);
        QVERIFY(peer.waitForConnected(TimeoutMs));
        // Also ends when the program closes the connection, which it may do long before all the
        // bytes are sent.
        for (qint64 sent = 0; sent < bytesEach && peer.state() == QLocalSocket::ConnectedState;) {
            const qint64 left = bytesEach - sent;
            // The last piece is shortened, so that exactly bytesEach bytes go out. For the 64
            // requests a single byte more would reach the cap.
            const QByteArray piece = chunk.left(static_cast<qsizetype>(std::min<qint64>(chunk.size(), left)));
            sent += peer.write(piece);
            // Keeps the unsent data in this process to about four chunks instead of the whole 100
            // MB. The wait returns false once the connection is gone, which ends the loop.
            while (peer.bytesToWrite() > 4 * chunk.size() && peer.waitForBytesWritten(TimeoutMs)) {
            }
            // The refusal can arrive while bytes are still being sent, so it is picked up here and
            // kept for the comparison.
            if (answered.isEmpty() && peer.canReadLine())
                answered = peer.readLine();
        }
    }
    for (const std::unique_ptr<QLocalSocket> &peer : peers)
        while (peer->bytesToWrite() > 0 && peer->waitForBytesWritten(TimeoutMs)) {
        }
    if (!answer.isEmpty()) {
        // Otherwise the answer may still be on its way after the last byte, so the event loop is
        // given time to bring it in.
        QTRY_VERIFY_WITH_TIMEOUT(!answered.isEmpty() || peers.front()->canReadLine(), TimeoutMs);
        if (answered.isEmpty())
            answered = peers.front()->readLine();
    }
    QCOMPARE(answered, answer);
    // Each connection ends when its time is up, if not before.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(peers.begin(), peers.end(),
                                         [](const std::unique_ptr<QLocalSocket> &peer) {
                                             return peer->state() == QLocalSocket::UnconnectedState;
                                         }),
                             TimeoutMs);

    // VmHWM is the kernel's highest resident size of the process so far, so memory that was taken
    // and given back during the flood counts too.
    const qint64 peak = MemoryKiB(instance.processId(), "VmHWM");
    QVERIFY2(peak - before < MaxGrowthKiB,
             qPrintable(QStringLiteral("%1 KiB before, %2 KiB at the peak").arg(before).arg(peak)));
    QVERIFY(!Finished(instance));
    // Still answers the next start.
    QProcess &later = program.NewProcess();
    later.start();
    QVERIFY(later.waitForFinished(TimeoutMs));
    QCOMPARE(later.exitCode(), 0);
}

void tst_SingleInstance::stalledRequestIsDroppedWhenItsTimeIsUp()
{
    // A limit of 200 ms replaces the usual one, so the test does not have to wait long for the
    // drop.
    SingleInstance first(m_serverPath, std::chrono::milliseconds(200));
    QCOMPARE(first.Claim({}), SingleInstance::Outcome::Running);
    QSignalSpy showRequests(&first, &SingleInstance::showRequested);
    QLocalSocket peer;
    QSignalSpy dropped(&peer, &QLocalSocket::disconnected);
    peer.connectToServer(m_serverPath);
    QVERIFY(peer.waitForConnected(TimeoutMs));

    // One whole line and the start of another, with no end of the request. The whole line must not
    // be acted on by itself.
    peer.write("open http%3A%2F%2Fexample.com%2F\nopen http%3A%2F");

    // The instance's timer runs in this process, so the wait must run the event loop for the drop
    // to happen.
    QVERIFY(dropped.wait(TimeoutMs));
    QCOMPARE(peer.readAll(), QByteArray());
    // An unfinished request is dropped entirely: no answer, and no signal for the address that did
    // arrive whole.
    QCOMPARE(showRequests.size(), 0);
}

QTEST_GUILESS_MAIN(tst_SingleInstance)
#include "tst_SingleInstance.moc"
