/*
 * Runs queued jobs one at a time on a thread that the first enqueue() starts. loop() sleeps until
 * there is a job or the destructor sets _stopping, and runs each job with the mutex released, so
 * that more can be queued meanwhile.
 */
#include "base/SerialWorker.h"

#include <pthread.h>

namespace quorvi {

SerialWorker::SerialWorker(Scheduler& mainThread, std::string threadName)
    : _mainThread(mainThread), _threadName(std::move(threadName)) {}

SerialWorker::~SerialWorker() {
    *_alive = false;
    std::deque<std::function<void()>> unstarted;
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        // Swapped out so that the unstarted jobs and all they captured are destroyed outside the
        // lock, after the thread has been joined.
        unstarted.swap(_waiting);
    }
    _wake.notify_all();
    if (_thread.joinable()) {
        _thread.join();
    }
}

void SerialWorker::enqueue(std::function<void()> job) {
    std::lock_guard lock(_mutex);
    _waiting.push_back(std::move(job));
    if (!_thread.joinable()) {
        _thread = std::thread([this] { loop(); });
    }
    _wake.notify_one();
}

void SerialWorker::loop() {
    // Linux refuses a longer name with an error and does not shorten it.
    pthread_setname_np(pthread_self(), _threadName.substr(0, 15).c_str());
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_waiting.empty(); });
            if (_stopping) {
                return;
            }
            job = std::move(_waiting.front());
            _waiting.pop_front();
        }
        job();
    }
}

}  // namespace quorvi
