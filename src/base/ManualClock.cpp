/*
 * Runs posted and timed tasks by hand: post() and the timer calls only queue work under the mutex,
 * and advance() or runPosted() runs it later on the caller's thread. advance() alternates between
 * emptying the posted queue and taking one due timer, and sets the time to that timer's due time
 * before running it.
 */
#include "base/ManualClock.h"

#include <chrono>

namespace quorvi {

void ManualClock::post(Task task) {
    std::lock_guard lock(_mutex);
    _posted.push_back(std::move(task));
}

Scheduler::TimerId ManualClock::runAfter(Duration delay, Task task) {
    std::lock_guard lock(_mutex);
    return _timers.add(_now + delay, Duration::zero(), std::move(task));
}

Scheduler::TimerId ManualClock::runEvery(Duration interval, Task task) {
    std::lock_guard lock(_mutex);
    return _timers.add(_now + interval, interval, std::move(task));
}

void ManualClock::cancel(TimerId id) {
    std::lock_guard lock(_mutex);
    _timers.cancel(id);
}

Scheduler::Duration ManualClock::now() const {
    std::lock_guard lock(_mutex);
    return std::chrono::duration_cast<Duration>(_now);
}

void ManualClock::runPosted() {
    for (;;) {
        Task task;
        {
            // The lock ends before the task runs, because a task may itself post, set timers or
            // read now(), and the mutex is not recursive.
            std::lock_guard lock(_mutex);
            if (_posted.empty()) {
                return;
            }
            task = std::move(_posted.front());
            _posted.pop_front();
        }
        task();
    }
}

void ManualClock::advance(Duration step) {
    TimerQueue::Time end;
    {
        std::lock_guard lock(_mutex);
        end = _now + step;
    }
    for (;;) {
        runPosted();
        TimerQueue::SharedTask task;
        {
            std::lock_guard lock(_mutex);
            auto due = _timers.nextDue();
            if (!due || *due > end) {
                _now = end;
                break;
            }
            // With a step of 100 ms and a new 30 ms repeating timer, the task runs at 30, 60 and
            // 90; the next, at 120, lies past the end, so the time stops at 100.
            _now = *due;
            task = _timers.takeDue(_now);
        }
        (*task)();
    }
    runPosted();
}

}  // namespace quorvi
