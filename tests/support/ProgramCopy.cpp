/*
 * Copies an executable into a temporary folder and owns the processes started from it.
 */
#include "support/ProgramCopy.h"

#include <QFile>

// m_folder is declared before m_copied, so it exists when ExecutablePath() is called here.
ProgramCopy::ProgramCopy(const QString &executable)
    : m_copied(QFile::copy(executable, ExecutablePath()))
{
}

ProgramCopy::~ProgramCopy()
{
    for (const std::unique_ptr<QProcess> &process : m_processes) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->kill();
        // Waits so that the process is gone before m_folder removes the executable.
        process->waitForFinished(ProcessTimeoutMs);
    }
}

QString ProgramCopy::ExecutablePath() const
{
    return m_folder.filePath(QStringLiteral("quillmark"));
}

QProcess &ProgramCopy::NewProcess(const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(ExecutablePath());
    process->setArguments(arguments);
    process->setWorkingDirectory(m_folder.path());
    m_processes.push_back(std::move(process));
    return *m_processes.back();
}
