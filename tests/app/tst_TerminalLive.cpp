#include "app/SingleInstance.h"

#include "support/FileBytes.h"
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
    void killedRecordingGoesOnAtTheNextStart();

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

// Killed, the recording stays in its .part file; the next start goes on after the segments
// written whole there, with what the stream offers by then.
void tst_TerminalLive::killedRecordingGoesOnAtTheNextStart()
{
    FixtureServer server;
    LiveStream live(m_media);
    live.Route(server, "live.example");
    QTemporaryDir folder;
    const QString out = folder.filePath(u"out"_s);
    QProcess &first = m_program->Start({u"--save-to"_s, out, Live}, server.port());
    QTRY_VERIFY_WITH_TIMEOUT(live.Served() >= 5, Bound);
    QCOMPARE(::kill(pid_t(first.processId()), SIGKILL), 0);
    QCOMPARE(TerminalProgram::WaitFor(first).exitStatus, QProcess::CrashExit);
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList{u"m.ts.part"_s});
    // The stream goes on meanwhile.
    live.Advance(3);
    const int served = live.Served();

    QProcess &second = m_program->Start({u"--save-to"_s, out, Live}, server.port());
    QTRY_VERIFY_WITH_TIMEOUT(live.Served() >= served + 3, Bound);
    QCOMPARE(::kill(pid_t(second.processId()), SIGINT), 0);
    const TerminalProgram::Finished run = TerminalProgram::WaitFor(second);

    QCOMPARE(run.exitCode, 130);
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList{u"m.ts"_s});
    const QByteArray saved = FileBytes(QDir(out).filePath(u"m.ts"_s));
    // Whole segments from the first, then from where the stream had gone on to.
    int kept = 0;
    while (kept < LiveStream::Segments && saved.startsWith(live.MuxedBytes(0, kept)))
        ++kept;
    QVERIFY2(kept >= 2, qPrintable(QString::number(kept)));
    const QByteArray after = saved.mid(live.MuxedBytes(0, kept - 1).size());
    int next = kept + 1;
    while (next < LiveStream::Segments && !after.startsWith(live.MuxedBytes(next, next)))
        ++next;
    QVERIFY2(next < LiveStream::Segments, "nothing recorded after the start again");
    QCOMPARE(DecodeErrors(QDir(out).filePath(u"m.ts"_s)), QByteArray());
}

QTEST_GUILESS_MAIN(tst_TerminalLive)
#include "tst_TerminalLive.moc"
