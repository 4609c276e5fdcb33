#pragma once

#include <QObject>
#include <map>

#include "base/Scheduler.h"

class QTimer;

namespace quorvi {

// The app's Scheduler: Qt's event loop on the main thread runs the tasks.
class QtScheduler : public QObject, public Scheduler {
    Q_OBJECT
public:
    explicit QtScheduler(QObject* parent = nullptr);
    ~QtScheduler() override;

    void post(Task task) override;
    TimerId runAfter(Duration delay, Task task) override;
    TimerId runEvery(Duration interval, Task task) override;
    void cancel(TimerId id) override;

private:
    TimerId start(Duration delay, Task task, bool repeat);

    TimerId _lastId = 0;
    std::map<TimerId, QTimer*> _timers;
};

}  // namespace quorvi
