#include "app/SingleInstance.h"

#include "support/FixtureServer.h"
#include "support/LiveStream.h"
#include "support/MediaProbe.h"
#include "support/StreamMedia.h"
#include "support/TerminalProgram.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int Bound = ProgramCopy::ProcessTimeoutMs;
const QString Live = u"http://live.example/live/m.m3u8"_s;

} // namespace

// A live stream recorded by the program without a window: Ctrl-C ends the recording,
// which is saved as one playable file before the program exits as interrupted.
class tst_TerminalLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void interruptSavesTheRecording();

private:
    StreamMedia m_media;
    std::unique_ptr<TerminalProgram> m_program;
    std::unique_ptr<SingleInstance> m_running;
};

void tst_TerminalLive::initTestCase()
{
    QVERIFY2(m_media.MakeLive(), qPrintable(m_media.Error()));
    // The runs must not need a display, nor mind the copy that runs in this session.
    m_program = std::make_unique<TerminalProgram>(QStringLiteral(QUILLMARK_EXECUTABLE));
    QVERIFY(m_program->Copied());
    m_running = std::make_unique<SingleInstance>(SingleInstance::DefaultServerPath());
    QCOMPARE(m_running->Claim({}), SingleInstance::Outcome::Running);
}

void tst_TerminalLive::interruptSavesTheRecording()
{
    FixtureServer server;
    LiveStream live(m_media);
    live.Route(server, "live.example");
    QTemporaryDir folder;
    const QString out = folder.filePath(u"out"_s);
    QProcess &process = m_program->Start({u"--save-to"_s, out, Live}, server.port());
    // Some seconds are recorded.
    QTRY_VERIFY_WITH_TIMEOUT(live.Served() >= 6, Bound);
    QCOMPARE(::kill(pid_t(process.processId()), SIGINT), 0);
    const TerminalProgram::Finished run = TerminalProgram::WaitFor(process);

    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 130);
    const QStringList files = QDir(out).entryList(QDir::Files);
    QCOMPARE(files, QStringList{u"m.ts"_s});
    const QString saved = QDir(out).filePath(files.first());
    QVERIFY2(run.output.startsWith("saved\t" + saved.toUtf8() + "\t"), run.output.constData());
    QVERIFY2(ProbeSeconds(saved) >= 4, qPrintable(u"lasts %1 s"_s.arg(ProbeSeconds(saved))));
    QCOMPARE(DecodeErrors(saved), QByteArray());
}

QTEST_GUILESS_MAIN(tst_TerminalLive)
#include "tst_TerminalLive.moc"
