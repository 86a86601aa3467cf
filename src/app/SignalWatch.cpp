#include "app/SignalWatch.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A signal handler reaches only static storage: the pipe's write end, and whether an
// interrupt came before.
int g_wakeFd = -1;
volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int)
{
    if (g_interrupted)
        _exit(SignalWatch::InterruptedStatus);
    g_interrupted = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_wakeFd, &byte, 1);
}

void Handle(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // A terminal closed (SIGHUP) or a service stopped (SIGTERM) ends the run as Ctrl-C
    // does: what arrived stays in the .part files, and the result lines are written.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

} // namespace

SignalWatch::SignalWatch(QObject *parent)
    : QObject(parent)
{
    if (pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // Ctrl-C keeps its default: the process ends at once
    g_wakeFd = m_pipe[1];
    g_interrupted = 0;
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalWatch::OnReadable);
    Handle(OnInterrupt);
}

SignalWatch::~SignalWatch()
{
    if (!m_notifier)
        return;
    Handle(SIG_DFL);
    g_wakeFd = -1;
    delete m_notifier;
    close(m_pipe[0]);
    close(m_pipe[1]);
}

void SignalWatch::OnReadable()
{
    char byte = 0;
    while (read(m_pipe[0], &byte, 1) > 0) {
    }
    emit interrupted();
}
