#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// One piece of work that may take long (the parse of a large playlist) done on a thread
// of its own, its result handed to done on the receiver's thread. What the work needs
// crosses with the thread's start and its result under a lock of its own, never inside
// Qt's handover of the queued call. Going away first joins the thread (the work must end
// on its own) and drops the result.
template <typename Result>
class OffLoopWork final
{
public:
    OffLoopWork(std::function<Result()> work, QObject *receiver, std::function<void(Result)> done)
        : m_state(std::make_shared<State>())
    {
        m_state->done = std::move(done);
        m_thread = std::thread([state = m_state, work = std::move(work), receiver] {
            Result result = work();
            {
                const std::lock_guard lock(state->mutex);
                state->result = std::move(result);
            }
            QMetaObject::invokeMethod(receiver, [state] { Deliver(*state); }, Qt::QueuedConnection);
        });
    }

    ~OffLoopWork()
    {
        m_state->dropped = true;
        m_thread.join();
    }

    OffLoopWork(const OffLoopWork &) = delete;
    OffLoopWork &operator=(const OffLoopWork &) = delete;

private:
    struct State
    {
        std::mutex mutex;
        std::optional<Result> result;
        std::function<void(Result)> done; // the receiver's thread only
        bool dropped = false;             // the receiver's thread only
    };

    static void Deliver(State &state)
    {
        if (state.dropped)
            return;
        std::optional<Result> result;
        {
            const std::lock_guard lock(state.mutex);
            result.swap(state.result);
        }
        if (result)
            state.done(std::move(*result));
    }

    std::shared_ptr<State> m_state;
    std::thread m_thread;
};
