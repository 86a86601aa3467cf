#pragma once

#include "net/Remux.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <string>

class QThread;

// Joins a stream's picture and sound files in a thread of its own, so the window goes on
// while it runs; done is emitted on the thread that started it.
class StreamMux final : public QObject
{
    Q_OBJECT

public:
    explicit StreamMux(QObject *parent = nullptr);
    // Cancels a join that still runs and waits for its thread.
    ~StreamMux() override;

    void Start(const std::string &picturePath, const std::string &soundPath, const std::string &outputPath,
               const TrackLengths &lengths, JoinExtras extras = {});
    // done follows soon, stopped unless it had already ended otherwise.
    void Cancel() { m_cancel = true; }
    bool IsRunning() const { return m_running; }
    // After done.
    const RemuxResult &Result() const { return m_result; }

signals:
    void done();

private:
    std::atomic<bool> m_cancel{false};
    std::unique_ptr<QThread> m_thread;
    bool m_running = false;
    RemuxResult m_result;
};
