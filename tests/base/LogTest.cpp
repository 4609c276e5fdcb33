#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "base/Log.h"

namespace quorvi {

TEST(Log, CaptureSeesEveryLineFromEveryThreadWhole) {
    test::LogLines logged;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                log("thread " + std::to_string(t) + " line " + std::to_string(i));
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(logged.lines().size(), 200u);
    EXPECT_EQ(logged.count("thread 3 line 49"), 1);
}

TEST(Log, CaptureEndsWithItsScope) {
    std::vector<std::string> seen;
    {
        LogCapture capture([&](std::string_view line) { seen.emplace_back(line); });
        log("inside");
    }
    log("outside");
    EXPECT_EQ(seen, std::vector<std::string>{"inside"});
}

}  // namespace quorvi
