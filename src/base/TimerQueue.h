#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "base/Scheduler.h"

namespace quorvi {

// The delayed and repeating tasks of one scheduler, ordered by when they are due. Times are
// durations since the scheduler's own epoch. Not thread-safe: its owner locks.
class TimerQueue {
public:
    using Time = std::chrono::steady_clock::duration;
    using SharedTask = std::shared_ptr<const Scheduler::Task>;

    // interval zero: run once.
    Scheduler::TimerId add(Time due, Scheduler::Duration interval, Scheduler::Task task);
    void cancel(Scheduler::TimerId id);
    std::optional<Time> nextDue() const;

    // Takes the earliest task due at or before now. A repeating one stays queued for its next time
    // (skipping times already missed), so it can cancel itself while it runs.
    SharedTask takeDue(Time now);

private:
    struct Timer {
        Time interval;
        SharedTask task;
    };
    // Ordered by due time, then by the order they were added (ids only grow).
    using Key = std::pair<Time, Scheduler::TimerId>;

    std::map<Key, Timer> _queue;
    std::unordered_map<Scheduler::TimerId, Time> _dueById;
    Scheduler::TimerId _lastId = 0;
};

}  // namespace quorvi
