#pragma once

#include <deque>
#include <mutex>

#include "base/Scheduler.h"
#include "base/TimerQueue.h"

namespace quorvi {

// A scheduler whose time moves only when told, for tests of timing rules: the thread that calls
// advance() is its main thread, and every task runs there at exactly its due time.
class ManualClock : public Scheduler {
public:
    void post(Task task) override;
    TimerId runAfter(Duration delay, Task task) override;
    TimerId runEvery(Duration interval, Task task) override;
    void cancel(TimerId id) override;

    // Time since the clock was made.
    Duration now() const;
    // Moves time forward by the step, running posted tasks first, then every task that falls due
    // on the way, in order of due time, with now() at each one's due time.
    void advance(Duration step);
    // Runs what was posted (and what that posts), without moving time.
    void runPosted();

private:
    mutable std::mutex _mutex;
    std::deque<Task> _posted;
    TimerQueue _timers;
    TimerQueue::Time _now{};
};

}  // namespace quorvi
