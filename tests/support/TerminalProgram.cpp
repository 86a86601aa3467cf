/*
 * Runs a copied program as child processes that have no display and whose HTTP traffic is pointed
 * at a local proxy. The constructor changes this process's own environment before the copy is set
 * up, Start builds the child's environment from it, and WaitFor gathers exit state and output.
 */
#include "support/TerminalProgram.h"

#include <QFile>
#include <QSignalSpy>

namespace {

QTemporaryDir &WithoutDisplay(QTemporaryDir &runtime)
{
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    return runtime;
}

} // namespace

// The comma expression clears the display before ProgramCopy is constructed; m_runtime must stay
// declared ahead of m_program, because members are initialised in declaration order.
TerminalProgram::TerminalProgram(const QString &executable)
    : m_program((WithoutDisplay(m_runtime), executable))
{
}

QProcess &TerminalProgram::Start(const QStringList &arguments, quint16 proxyPort, const QByteArray &input,
                                 const std::function<void()> &childSetup)
{
    QProcess &process = m_program.NewProcess(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    const QString proxy = QStringLiteral("http://127.0.0.1:%1").arg(proxyPort);
    environment.insert(QStringLiteral("http_proxy"), proxy);
    environment.insert(QStringLiteral("https_proxy"), proxy);
    process.setProcessEnvironment(environment);
    if (childSetup)
        process.setChildProcessModifier(childSetup);
    process.start();
    process.write(input);
    process.closeWriteChannel();
    return process;
}

TerminalProgram::Finished TerminalProgram::WaitFor(QProcess &process)
{
    QSignalSpy finished(&process, &QProcess::finished);
    // A process that has already ended emits no further signal, so its state is checked first. On
    // a timeout the default Finished reads as exit code -1 and CrashExit.
    if (process.state() != QProcess::NotRunning && !finished.wait(ProgramCopy::ProcessTimeoutMs))
        return {};
    return {process.exitCode(), process.exitStatus(), process.readAllStandardOutput(), process.readAllStandardError()};
}
