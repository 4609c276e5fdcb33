#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/Scheduler.h"

namespace quorvi {

// One thread that runs work one piece after another, in the order it was given, and hands each
// result back on the main thread in that same order. Made and destroyed on the main thread; the
// thread starts with the first piece of work, so a start that needs none pays nothing.
//
// Destroying it drops the work not yet started and waits for the piece under way: whoever gives
// it transfers gives it a way to abandon them first. A result not yet delivered is never
// delivered, even one already posted to the main thread.
class SerialWorker {
public:
    // Linux keeps 15 characters of a thread's name.
    SerialWorker(Scheduler& mainThread, std::string threadName);
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // Runs `work` on the worker's thread, then `deliver` with its result on the main thread.
    template <class Work, class Deliver>
    void run(Work work, Deliver deliver) {
        enqueue([this, work = std::move(work), deliver = std::move(deliver)]() mutable {
            auto result = work();
            _mainThread.post([alive = _alive, deliver = std::move(deliver),
                              result = std::move(result)]() mutable {
                if (*alive) {
                    deliver(std::move(result));
                }
            });
        });
    }

private:
    void enqueue(std::function<void()> job);
    void loop();

    Scheduler& _mainThread;
    const std::string _threadName;
    // Read and cleared on the main thread only: posted results check it before they run.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _waiting;
    bool _stopping = false;
    std::thread _thread;
};

}  // namespace quorvi
