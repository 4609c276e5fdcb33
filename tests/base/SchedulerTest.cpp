/*
 * Exercises the two schedulers, one on simulated time and one on the real clock. With ManualClock
 * nothing runs until advance() is called, so order and times can be compared exactly. RunLoop runs
 * on the calling thread, so its tests use lower bounds for time and deadlines against hanging.
 * Tasks in both record what they did in locals captured by reference, which are checked once the
 * scheduler has returned.
 */
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/ManualClock.h"
#include "base/RunLoop.h"

namespace quorvi {
namespace {

using namespace std::chrono_literals;

TEST(ManualClock, RunsTasksAtTheirDueTimesInOrder) {
    ManualClock clock;
    std::vector<std::string> ran;
    // Builds a task that records its label and the clock's time at the moment it runs, not when it
    // was added. The label is kept as a pointer, which is fine for string literals.
    auto note = [&](const char* what) {
        return [&ran, &clock, what] {
            ran.push_back(what + std::string("@") + std::to_string(clock.now().count()));
        };
    };
    clock.runEvery(100ms, note("tick"));
    clock.runAfter(30ms, note("once"));
    clock.runAfter(100ms, note("after-tick"));  // same time as the tick, added later
    clock.post(note("posted"));
    // Posted work comes first, at 0, although it was added last. The tick is due at 100 and 200;
    // its next time, 300, lies past the 250 advanced.
    clock.advance(250ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"posted@0", "once@30", "tick@100", "after-tick@100",
                                             "tick@200"}));
    EXPECT_EQ(clock.now(), 250ms);
}

TEST(ManualClock, TasksCancelThemselvesAndOthers) {
    ManualClock clock;
    int ticks = 0;
    // Declared before the timer so that the task can capture it by reference and read the id that
    // runEvery() returns after the task was made.
    Scheduler::TimerId tick = 0;
    tick = clock.runEvery(10ms, [&] {
        if (++ticks == 3) {
            clock.cancel(tick);
        }
    });
    bool late = false;
    Scheduler::TimerId lateId = clock.runAfter(25ms, [&] { late = true; });
    clock.runAfter(20ms, [&] { clock.cancel(lateId); });
    // One second has room for 100 ticks, so a count of 3 shows that the cancel took effect. The
    // cancel at 20 ms comes before the other timer's 25 ms.
    clock.advance(1s);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(late);
    clock.cancel(tick);  // already gone: nothing happens
}

TEST(ManualClock, WorkPostedByATaskRunsBeforeLaterTimers) {
    ManualClock clock;
    std::vector<std::string> ran;
    clock.runAfter(10ms, [&] {
        ran.push_back("timer");
        clock.post([&] { ran.push_back("posted@" + std::to_string(clock.now().count())); });
    });
    clock.runAfter(20ms, [&] { ran.push_back("later"); });
    clock.advance(30ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"timer", "posted@10", "later"}));
}

TEST(RunLoopConcurrency, RunsWorkPostedFromOtherThreadsOnItsOwnThread) {
    RunLoop loop;
    std::atomic<int> done = 0;
    // Has no lock: the tasks run on the thread inside runUntil(), which the last loop confirms.
    std::vector<std::thread::id> ranOn;
    std::vector<std::thread> posters;
    for (int i = 0; i < 4; ++i) {
        posters.emplace_back([&] {
            for (int k = 0; k < 25; ++k) {
                loop.post([&] {
                    ranOn.push_back(std::this_thread::get_id());
                    ++done;
                });
            }
        });
    }
    // 4 posters with 25 tasks each make 100.
    EXPECT_TRUE(loop.runUntil([&] { return done == 100; }, 5s));
    for (auto& p : posters) {
        p.join();
    }
    for (auto id : ranOn) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
}

TEST(RunLoop, TimersRunAfterTheirDelayAndStopWhenCancelled) {
    RunLoop loop;
    auto start = std::chrono::steady_clock::now();
    // Stays zero if the timer does not fire, which fails the lower bound below.
    std::chrono::steady_clock::duration firedAfter{};
    loop.runAfter(50ms, [&] { firedAfter = std::chrono::steady_clock::now() - start; });
    int ticks = 0;
    Scheduler::TimerId tick = 0;
    tick = loop.runEvery(10ms, [&] {
        if (++ticks == 5) {
            loop.cancel(tick);
        }
    });
    // Leaves room for about 15 ticks, so exactly 5 means the timer stopped when cancelled from its
    // own task.
    loop.runFor(150ms);
    EXPECT_GE(firedAfter, 50ms);
    EXPECT_EQ(ticks, 5);
}

// run() has no time-out of its own: should quit not end it, a task ends it by throwing, so the
// test fails instead of hanging.
void runWithDeadline(RunLoop& loop) {
    const Scheduler::TimerId deadline =
        loop.runAfter(10s, [] { throw std::runtime_error("quit did not end run()"); });
    EXPECT_NO_THROW(loop.run());
    // The loop is used again, and a deadline left pending could throw in a later run.
    loop.cancel(deadline);
}

TEST(RunLoop, QuitFromAnotherThreadEndsRunAndTheNextRunStartsAfresh) {
    RunLoop loop;
    std::atomic<bool> quitSent = false;
    std::thread quitter;
    // Quit only once the loop is running.
    loop.post([&] {
        quitter = std::thread([&] {
            std::this_thread::sleep_for(20ms);
            // Set before quit(), so it is true by the time run() returns because of it.
            quitSent = true;
            loop.quit();
        });
    });
    runWithDeadline(loop);
    EXPECT_TRUE(quitSent);  // run() returned because of quit, not on its own
    // Not joinable if the deadline ended run() before the posted task started the thread. A thread
    // still joinable when destroyed would end the program.
    if (quitter.joinable()) {
        quitter.join();
    }

    // The quit was used up: a second run() goes on until told again.
    bool ran = false;
    loop.post([&] {
        ran = true;
        loop.quit();
    });
    runWithDeadline(loop);
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace quorvi
