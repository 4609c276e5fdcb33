/*
 * Posts tasks from two threads and starts timers, then lets the event loop run and checks what
 * ran, in which order and how often.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/QtScheduler.h"

namespace quorvi {
namespace {

using namespace std::chrono_literals;

TEST(QtScheduler, RunsPostedTasksInOrderAndTimersUntilCancelled) {
    QtScheduler scheduler;
    std::vector<std::string> ran;
    scheduler.post([&] { ran.push_back("first"); });
    // Joined before going on, so this task is surely posted second and the expected order is
    // fixed.
    std::thread([&] { scheduler.post([&] { ran.push_back("from a thread"); }); }).join();
    int ticks = 0;
    Scheduler::TimerId tick = 0;
    tick = scheduler.runEvery(5ms, [&] {
        if (++ticks == 3) {
            scheduler.cancel(tick);  // from inside itself
        }
    });
    const Scheduler::TimerId never = scheduler.runAfter(10ms, [&] { ran.push_back("cancelled"); });
    scheduler.cancel(never);
    scheduler.runAfter(20ms, [&] { ran.push_back("once"); });

    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 3 && ticks >= 3; }, 5000));
    // Ten more periods of 5 ms, in which a timer that outlived its cancel would show.
    QTest::qWait(50);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "from a thread", "once"}));
    EXPECT_EQ(ticks, 3);
    scheduler.cancel(tick);  // already cancelled: allowed
}

}  // namespace
}  // namespace quorvi
