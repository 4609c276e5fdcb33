#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "base/Scheduler.h"
#include "base/TimerQueue.h"

namespace quorvi {

// A small real-time main loop for the core's own tests and benchmarks: the thread that runs it is
// the main thread. The app uses Qt's event loop instead.
class RunLoop : public Scheduler {
public:
    void post(Task task) override;
    TimerId runAfter(Duration delay, Task task) override;
    TimerId runEvery(Duration interval, Task task) override;
    void cancel(TimerId id) override;

    // Runs tasks as they fall due until quit() is called (from a task or another thread).
    void run();
    void quit();
    // Runs tasks until done() holds (checked after each task) or the timeout passes; answers
    // done().
    bool runUntil(const std::function<bool()>& done, Duration timeout);
    // Runs tasks for this long.
    void runFor(Duration span);

private:
    using Clock = std::chrono::steady_clock;
    static TimerQueue::Time sinceEpoch() { return Clock::now().time_since_epoch(); }
    // Runs one task, waiting for one until the deadline; false when none came in time.
    bool runOne(Clock::time_point deadline);

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Task> _posted;
    TimerQueue _timers;
    bool _quit = false;
};

}  // namespace quorvi
