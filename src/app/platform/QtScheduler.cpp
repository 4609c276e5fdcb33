#include "app/platform/QtScheduler.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

namespace quorvi {

QtScheduler::QtScheduler(QObject* parent) : QObject(parent) {}

QtScheduler::~QtScheduler() {
    for (auto& [id, timer] : _timers) {
        delete timer;
    }
}

void QtScheduler::post(Task task) {
    // Queued to this object's thread (the main one); dropped with the scheduler if it goes first.
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

Scheduler::TimerId QtScheduler::runAfter(Duration delay, Task task) {
    return start(delay, std::move(task), false);
}

Scheduler::TimerId QtScheduler::runEvery(Duration interval, Task task) {
    return start(interval, std::move(task), true);
}

Scheduler::TimerId QtScheduler::start(Duration delay, Task task, bool repeat) {
    const TimerId id = ++_lastId;
    auto* timer = new QTimer(this);
    // Repeating work (position reports, the player's watch) may run a few milliseconds off its
    // beat, which lets Qt wake once for several of them; a single delay (a fade step) is kept.
    timer->setTimerType(repeat ? Qt::CoarseTimer : Qt::PreciseTimer);
    timer->setSingleShot(!repeat);
    timer->setInterval(delay);
    connect(timer, &QTimer::timeout, this, [this, id, repeat, task = std::move(task)] {
        if (!repeat) {
            // Forgotten before it runs, so the task may schedule or cancel freely.
            cancel(id);
        }
        task();
    });
    _timers.emplace(id, timer);
    timer->start();
    return id;
}

void QtScheduler::cancel(TimerId id) {
    auto found = _timers.find(id);
    if (found == _timers.end()) {
        return;
    }
    QTimer* timer = found->second;
    _timers.erase(found);
    timer->stop();
    // The timer may be the one whose task is running now: delete it once that returns.
    timer->deleteLater();
}

}  // namespace quorvi
