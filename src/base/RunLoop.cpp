/*
 * Runs posted tasks and timers on the thread that calls run(), runUntil() or runFor(), and sleeps
 * on a condition variable while nothing is due. They all work through runOne(), which runs at most
 * one task per call and takes posted tasks before due timers. post(), the timer calls that add and
 * quit() change the shared state under the mutex, then notify so that a sleeping loop looks again.
 */
#include "base/RunLoop.h"

namespace quorvi {

void RunLoop::post(Task task) {
    {
        std::lock_guard lock(_mutex);
        _posted.push_back(std::move(task));
    }
    _wake.notify_one();
}

Scheduler::TimerId RunLoop::runAfter(Duration delay, Task task) {
    TimerId id;
    {
        std::lock_guard lock(_mutex);
        id = _timers.add(sinceEpoch() + delay, Duration::zero(), std::move(task));
    }
    // The new timer may be due sooner than the one the loop is sleeping for, so the loop must work
    // out its wait afresh.
    _wake.notify_one();
    return id;
}

Scheduler::TimerId RunLoop::runEvery(Duration interval, Task task) {
    TimerId id;
    {
        std::lock_guard lock(_mutex);
        id = _timers.add(sinceEpoch() + interval, interval, std::move(task));
    }
    _wake.notify_one();
    return id;
}

void RunLoop::cancel(TimerId id) {
    std::lock_guard lock(_mutex);
    _timers.cancel(id);
}

void RunLoop::quit() {
    {
        std::lock_guard lock(_mutex);
        _quit = true;
    }
    _wake.notify_one();
}

bool RunLoop::runOne(Clock::time_point deadline) {
    std::unique_lock lock(_mutex);
    for (;;) {
        if (_quit) {
            return false;
        }
        if (!_posted.empty()) {
            Task task = std::move(_posted.front());
            _posted.pop_front();
            // Unlocked while the task runs, so that it can post, set or cancel timers, or quit
            // without a deadlock.
            lock.unlock();
            task();
            return true;
        }
        if (TimerQueue::SharedTask task = _timers.takeDue(sinceEpoch())) {
            lock.unlock();
            (*task)();
            return true;
        }
        Clock::time_point wakeAt = deadline;
        if (auto due = _timers.nextDue(); due && Clock::time_point(*due) < wakeAt) {
            wakeAt = Clock::time_point(*due);
        }
        // Checked only after looking for work, so a posted task that is ready still runs when the
        // time-out is zero.
        if (Clock::now() >= deadline) {
            return false;
        }
        // No deadline and no timer: only a notification can bring work, so the wait has no time
        // limit. A spurious wake-up just goes round the loop again.
        if (wakeAt == Clock::time_point::max()) {
            _wake.wait(lock);
        } else {
            _wake.wait_until(lock, wakeAt);
        }
    }
}

void RunLoop::run() {
    while (runOne(Clock::time_point::max())) {
    }
    // Cleared on the way out so that the loop can run again. A quit() made before run() is still
    // seen, and ends that run before its first task.
    std::lock_guard lock(_mutex);
    _quit = false;
}

bool RunLoop::runUntil(const std::function<bool()>& done, Duration timeout) {
    Clock::time_point deadline = Clock::now() + timeout;
    while (!done()) {
        if (!runOne(deadline)) {
            break;
        }
    }
    {
        std::lock_guard lock(_mutex);
        _quit = false;
    }
    // Asked afresh, because the loop may have ended by time-out or quit() and not by done().
    return done();
}

void RunLoop::runFor(Duration span) {
    runUntil([] { return false; }, span);
}

}  // namespace quorvi
