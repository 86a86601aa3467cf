#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// A copy of the program in a temporary folder of its own, so the files it keeps beside
// itself land there, started as real processes in the test's environment. Processes
// still running at the end are killed.
class ProgramCopy final
{
public:
    static constexpr int ProcessTimeoutMs = 60000;

    explicit ProgramCopy(const QString &executable);
    ~ProgramCopy();
    ProgramCopy(const ProgramCopy &) = delete;
    ProgramCopy &operator=(const ProgramCopy &) = delete;

    bool Copied() const { return m_copied; }
    QString Folder() const { return m_folder.path(); }
    QString ExecutablePath() const;

    // A process of the copy, ready to start.
    QProcess &NewProcess(const QStringList &arguments = {});

private:
    QTemporaryDir m_folder;
    bool m_copied = false;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};
