#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace quorvi {

// Runs work on the main thread: soon, after a delay, or again and again. The app's one is driven by
// Qt's event loop; the core has a real-time RunLoop and a ManualClock for tests of timing rules.
class Scheduler {
public:
    using Task = std::function<void()>;
    using Duration = std::chrono::milliseconds;
    // Names a delayed or repeating task; never 0, so 0 can mean "none".
    using TimerId = std::uint64_t;

    virtual ~Scheduler() = default;

    // Queues the task to run on the main thread after what is already queued. Callable from any
    // thread; the only member that is.
    virtual void post(Task task) = 0;
    // Runs the task once on the main thread when the delay has passed.
    virtual TimerId runAfter(Duration delay, Task task) = 0;
    // Runs the task on the main thread every interval until cancelled.
    virtual TimerId runEvery(Duration interval, Task task) = 0;
    // Forgets a delayed or repeating task; it does not run again, even when it was due. Cancelling
    // a task from inside itself, or one that already ran or was cancelled, is allowed.
    virtual void cancel(TimerId id) = 0;
};

}  // namespace quorvi
