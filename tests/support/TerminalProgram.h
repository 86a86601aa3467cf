#pragma once

#include "support/ProgramCopy.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// The program without a window, as real processes of a copy of it: no display, a runtime
// folder of the test's own, every request through a local proxy.
class TerminalProgram final
{
public:
    struct Finished
    {
        int exitCode = -1;
        QProcess::ExitStatus exitStatus = QProcess::CrashExit;
        QByteArray output;
        QByteArray errorOutput;
    };

    // Clears the display and sets the runtime folder of this process, which the copies
    // inherit: call before anything else looks at them.
    explicit TerminalProgram(const QString &executable);

    bool Copied() const { return m_program.Copied(); }
    QString Folder() const { return m_program.Folder(); }
    // Started with its standard input closed. childSetup runs in the child before the program.
    QProcess &Start(const QStringList &arguments, quint16 proxyPort, const QByteArray &input = {},
                    const std::function<void()> &childSetup = {});
    // Bounded; the fixture server answers from this thread's event loop meanwhile.
    static Finished WaitFor(QProcess &process);

private:
    QTemporaryDir m_runtime;
    ProgramCopy m_program;
};
