/*
 * Holds timers in a map sorted by due time and id, with a second map from id to due time so that
 * cancel() can rebuild the sorted key. The two must change together, or a timer could no longer be
 * found to cancel.
 */
#include "base/TimerQueue.h"

namespace quorvi {

Scheduler::TimerId TimerQueue::add(Time due, Scheduler::Duration interval, Scheduler::Task task) {
    // Raised before use, so the first id is 1 and 0 is left to mean none.
    Scheduler::TimerId id = ++_lastId;
    _queue.emplace(Key{due, id},
                   Timer{interval, std::make_shared<const Scheduler::Task>(std::move(task))});
    _dueById.emplace(id, due);
    return id;
}

void TimerQueue::cancel(Scheduler::TimerId id) {
    auto found = _dueById.find(id);
    if (found == _dueById.end()) {
        return;
    }
    _queue.erase(Key{found->second, id});
    _dueById.erase(found);
}

std::optional<TimerQueue::Time> TimerQueue::nextDue() const {
    if (_queue.empty()) {
        return std::nullopt;
    }
    return _queue.begin()->first.first;
}

TimerQueue::SharedTask TimerQueue::takeDue(Time now) {
    if (_queue.empty() || _queue.begin()->first.first > now) {
        return nullptr;
    }
    auto node = _queue.extract(_queue.begin());
    auto [due, id] = node.key();
    // This share keeps the task alive while it runs, even if it cancels its own timer.
    SharedTask task = node.mapped().task;
    if (node.mapped().interval <= Time::zero()) {
        _dueById.erase(id);
        return task;
    }
    Time next = due + node.mapped().interval;
    // With an interval of 10, due at 20 and taken at 47, the next time would be 30, already past,
    // so it becomes 57.
    if (next <= now) {
        next = now + node.mapped().interval;
    }
    node.key() = Key{next, id};
    _queue.insert(std::move(node));
    _dueById[id] = next;
    return task;
}

}  // namespace quorvi
