#include "net/StreamMux.h"

#include <QThread>

StreamMux::StreamMux(QObject *parent)
    : QObject(parent)
{
}

StreamMux::~StreamMux()
{
    m_cancel = true;
    if (m_thread)
        m_thread->wait();
}

void StreamMux::Start(const std::string &picturePath, const std::string &soundPath, const std::string &outputPath,
                      const TrackLengths &lengths, JoinExtras extras)
{
    if (m_running)
        return;
    m_cancel = false;
    m_running = true;
    m_result = {};
    if (m_thread)
        m_thread->wait(); // past its finished signal, about to end
    // The result is written before the thread finishes and read only after it has.
    m_thread.reset(QThread::create([this, picturePath, soundPath, outputPath, lengths, extras = std::move(extras)] {
        m_result = RemuxStreams(picturePath, soundPath, outputPath, lengths, m_cancel, extras);
    }));
    connect(m_thread.get(), &QThread::finished, this, [this] {
        m_running = false;
        emit done();
    });
    m_thread->start();
}
