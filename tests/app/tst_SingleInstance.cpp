#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int ProcessTimeoutMs = 30000;

// A copy of the program in its own folder, so its settings.ini would land there, and
// started with that folder as its temporary folder, where its instance socket lives.
class ProgramCopy final
{
public:
    ProgramCopy()
    {
        m_copied = QFile::copy(QStringLiteral(QUILLMARK_EXECUTABLE), ExecutablePath());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), m_folder.path());
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(ExecutablePath());
        m_process.setWorkingDirectory(m_folder.path());
    }

    ~ProgramCopy()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(ProcessTimeoutMs);
        }
    }

    bool Copied() const { return m_copied; }
    QString ExecutablePath() const { return m_folder.filePath(QStringLiteral("quillmark")); }
    QString SettingsPath() const { return m_folder.filePath(QStringLiteral("settings.ini")); }
    // The instance socket as the copy names it.
    QString ServerPath() const { return m_folder.filePath(SingleInstance::DefaultServerName()); }
    QProcess &Process() { return m_process; }

private:
    QTemporaryDir m_folder;
    bool m_copied = false;
    QProcess m_process;
};

} // namespace

class tst_SingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void secondStartRaisesTheFirstAndEnds();
    void nameLeftByACrashedInstanceIsTakenOver();
};

void tst_SingleInstance::secondStartRaisesTheFirstAndEnds()
{
    ProgramCopy program;
    QVERIFY(program.Copied());
    SingleInstance first(program.ServerPath());
    QVERIFY(first.Claim());
    QSignalSpy showRequests(&first, &SingleInstance::showRequested);
    QSignalSpy finished(&program.Process(), &QProcess::finished);

    program.Process().start();

    QVERIFY(finished.wait(ProcessTimeoutMs));
    QCOMPARE(program.Process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.Process().exitCode(), 0);
    QCOMPARE(showRequests.size(), 1);
    QVERIFY(!QFile::exists(program.SettingsPath()));
}

void tst_SingleInstance::nameLeftByACrashedInstanceIsTakenOver()
{
    ProgramCopy crashed;
    QVERIFY(crashed.Copied());
    crashed.Process().start();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(crashed.ServerPath()), ProcessTimeoutMs);
    crashed.Process().kill();
    QVERIFY(crashed.Process().waitForFinished(ProcessTimeoutMs));
    QVERIFY(QFileInfo::exists(crashed.ServerPath()));

    SingleInstance next(crashed.ServerPath());
    QVERIFY(next.Claim());

    // The new instance answers the next start.
    QSignalSpy showRequests(&next, &SingleInstance::showRequested);
    QSignalSpy finished(&crashed.Process(), &QProcess::finished);
    crashed.Process().start();
    QVERIFY(finished.wait(ProcessTimeoutMs));
    QCOMPARE(crashed.Process().exitCode(), 0);
    QCOMPARE(showRequests.size(), 1);
}

QTEST_GUILESS_MAIN(tst_SingleInstance)
#include "tst_SingleInstance.moc"
