/*
 * Exercises an engine wrapper that puts off making the real engine, by handing it a maker that
 * yields a fake and then looking at what the fake was told. Commands given before the engine
 * exists are either kept for it or dropped, and the tests tell which. With a preload function the
 * work goes through a second thread first, and the engine is then made while the test's own run
 * loop runs. The wrapper is a local of each test, so it goes before the loop and clock in the
 * fixture.
 */
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "FakeMediaEngine.h"
#include "base/ManualClock.h"
#include "base/RunLoop.h"
#include "player/DeferredEngine.h"

namespace quorvi {
namespace {

using namespace std::chrono_literals;

// Counts opened items only; the other events need empty bodies because the interface asks for
// them.
class CountingListener : public MediaEngine::Listener {
public:
    void itemOpened(double) override { ++opened; }
    void itemFailed() override {}
    void rateChanged(double) override {}
    void loadedRangeChanged() override {}
    void itemEnded() override {}
    int opened = 0;
};

class DeferredEngineTest : public ::testing::Test {
protected:
    // The maker captures the fixture, so it records each call and the thread that made it.
    DeferredEngine::Make make() {
        return [this] {
            ++made;
            makerThread = std::this_thread::get_id();
            auto fake = std::make_unique<test::FakeMediaEngine>(fakeClock);
            // Ownership leaves with the return, so this plain pointer is good only once the maker
            // has run and while the deferred engine lives.
            engine = fake.get();
            return fake;
        };
    }

    RunLoop loop;
    ManualClock fakeClock;
    CountingListener listener;
    test::FakeMediaEngine* engine = nullptr;
    std::atomic<int> made{0};
    std::thread::id makerThread;
};

TEST_F(DeferredEngineTest, NothingIsMadeBeforeTheFirstOpenWhichGetsWhatWasSetBefore) {
    DeferredEngine deferred(loop, make());
    deferred.setListener(&listener);
    deferred.setVolume(1.5);
    deferred.prepare("http://127.0.0.1/b.mp3");
    deferred.pause();
    deferred.play();
    deferred.seek(30);
    deferred.setFadeLevel(0.5);
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(deferred.made());
    // As an engine without an item answers.
    EXPECT_EQ(deferred.rate(), 0);
    EXPECT_EQ(deferred.currentTime(), 0);
    EXPECT_FALSE(deferred.loadedRange());
    EXPECT_EQ(deferred.volume(), 1.5);
    EXPECT_EQ(deferred.fadeLevel(), 1) << "nothing sounds, so nothing fades";

    deferred.open("http://127.0.0.1/a.mp3");
    ASSERT_EQ(made, 1);
    EXPECT_EQ(engine->opened, std::vector<std::string>{"http://127.0.0.1/a.mp3"});
    EXPECT_EQ(engine->volume(), 1.5);
    EXPECT_EQ(engine->prepared, std::vector<std::string>{"http://127.0.0.1/b.mp3"});
    // The jump to 30 came before any item, so it is dropped, while volume and the prepared address
    // are handed over.
    EXPECT_TRUE(engine->seeks.empty()) << "a jump without an item is not kept for the next one";
    // The fake calls its listener directly here, so a count of 1 shows that the listener set
    // before the engine existed was passed on.
    engine->finishOpening(60);
    EXPECT_EQ(listener.opened, 1);

    deferred.open("http://127.0.0.1/b.mp3");
    // With an engine and an item the same call now goes through, so 12 is the only jump recorded.
    deferred.seek(12);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(engine->opened.size(), 2u);
    EXPECT_EQ(engine->seeks, std::vector<double>{12});
}

TEST_F(DeferredEngineTest, VolumeBeforeTheEngineIsBoundedAsTheEnginesBoundIt) {
    DeferredEngine deferred(loop, make());
    // No item is opened here, so the answers come from the wrapper itself: 2.5 is held at 2 and -1
    // at 0. NaN compares false with both bounds, so it gets a row of its own.
    const struct {
        double set, kept;
    } cases[] = {{0.5, 0.5}, {2.5, 2.0}, {-1, 0}, {std::nan(""), 0}};
    for (const auto& c : cases) {
        deferred.setVolume(c.set);
        EXPECT_EQ(deferred.volume(), c.kept) << "set " << c.set;
    }
}

TEST_F(DeferredEngineTest, PrepareLoadsOnAnotherThreadThenMakesTheEngineOnTheMainOne) {
    std::atomic<int> preloads{0};
    // Written on the preload's thread and read here only after made() is true, by which time the
    // preload has finished.
    std::thread::id preloadThread;
    DeferredEngine deferred(loop, make(), [&] {
        preloadThread = std::this_thread::get_id();
        ++preloads;
    });
    deferred.setVolume(0.25);
    deferred.getReady();
    // Asking twice while the first preload may still be running must not start another.
    deferred.getReady();
    ASSERT_TRUE(loop.runUntil([&] { return deferred.made(); }, 5s));
    EXPECT_EQ(preloads, 1);
    EXPECT_NE(preloadThread, std::this_thread::get_id());
    EXPECT_EQ(makerThread, std::this_thread::get_id());
    EXPECT_EQ(engine->volume(), 0.25);

    deferred.getReady();
    deferred.open("http://127.0.0.1/a.mp3");
    // Gives a second preload or engine, were one wrongly begun, time to show in the counts.
    loop.runFor(20ms);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(preloads, 1);
}

// A first open never waits for the engine's library on the main thread: the item is opened once
// the engine is made, paused when a pause came meanwhile, and only the last item asked for is;
// the stream to open ahead, asked for meanwhile, is kept past that open.
TEST_F(DeferredEngineTest, AFirstOpenWithAPreloadWaitsForItOffTheMainThread) {
    // Holds the preload until the test lets go. It is atomic because two threads use it, and
    // declared before the engine so that it outlives the preload's reads.
    std::atomic<bool> release{false};
    DeferredEngine deferred(loop, make(), [&] {
        while (!release) {
            std::this_thread::sleep_for(1ms);
        }
    });
    deferred.open("http://127.0.0.1/a.mp3");
    deferred.open("http://127.0.0.1/b.mp3");
    EXPECT_EQ(made, 0) << "the open returned before the library was loaded";
    deferred.pause();
    deferred.prepare("http://127.0.0.1/c.mp3");
    // Running the loop while the preload is held shows that no turn of it makes the engine early.
    loop.runFor(20ms);
    EXPECT_FALSE(deferred.made());
    release = true;
    ASSERT_TRUE(loop.runUntil([&] { return deferred.made(); }, 5s));
    EXPECT_EQ(makerThread, std::this_thread::get_id());
    EXPECT_EQ(engine->opened, std::vector<std::string>{"http://127.0.0.1/b.mp3"});
    EXPECT_EQ(engine->pausedAt.size(), 1u);
    EXPECT_EQ(engine->prepared, std::vector<std::string>{"http://127.0.0.1/c.mp3"});
}

TEST_F(DeferredEngineTest, GoingAwayWhilePreloadingWaitsForItAndMakesNothing) {
    std::atomic<bool> preloaded{false};
    {
        // The preload takes 50 ms, longer than the block needs to reach its end, so the destructor
        // has something to wait for.
        DeferredEngine deferred(loop, make(), [&] {
            std::this_thread::sleep_for(50ms);
            preloaded = true;
        });
        deferred.getReady();
    }
    EXPECT_TRUE(preloaded);
    // Runs whatever the preload may have left on the loop; the maker must not be called once its
    // owner is gone.
    loop.runFor(20ms);
    EXPECT_EQ(made, 0);
}

}  // namespace
}  // namespace quorvi
