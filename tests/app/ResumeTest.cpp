#include "ListFixture.h"
#include "app/PlaybackState.h"
#include "settings/WhereLeftOffKeeper.h"

namespace quorvi::test {
namespace {

using namespace std::chrono_literals;

// Where the listener left off, kept at the quit and found again at the next start.
class WhereLeftOffs : public ListFixture {
protected:
    std::filesystem::path file() const { return dir.path() / "state" / "where-left-off.json"; }
    // As the app starts: what the last run kept, and a keeper for this one.
    void keepAsTheAppDoes() {
        leftOff = WhereLeftOffFile(file()).read();
        keeper =
            std::make_unique<WhereLeftOffKeeper>(file(), leftOff.value_or(WhereLeftOff{}), 20ms);
        whereLeftOff = keeper.get();
    }
    // As the app quits.
    void quit() {
        controller->applicationWillTerminate();
        ASSERT_TRUE(keeper->flush(5s));
        controller.reset();
        window.reset();
        whereLeftOff = nullptr;
        keeper.reset();
    }
    int selectedRow() const { return o().tableview->selectedRow(); }

    std::unique_ptr<WhereLeftOffKeeper> keeper;
};

// Quit paused in the middle of a track: the next start, still offline, has it selected, shown at
// its place and ready without a start (no notification); the fresh list takes its place under the
// same selection, in the same shuffle order; play goes on from there.
TEST_F(WhereLeftOffs, ATrackLeftOffComesBackReadyAtItsPlaceThroughTheKeptAndTheFreshList) {
    settings->settings()->setShuffle(true);
    settings->settings()->setShowNotafications(true);
    keepAsTheAppDoes();
    startSignedIn();
    clickRowPlay(5);
    ASSERT_TRUE(waitForPlaying("Долгая мелодия"));
    controller->mprisSetPosition(120);
    controller->play(nullptr);
    ASSERT_TRUE(waitForPaused());
    const std::vector<TrackKey> order = controller->lists().shuffleOrderKeys();
    ASSERT_EQ(order.size(), 8u);
    quit();
    ASSERT_TRUE(WhereLeftOffFile(file()).read());

    ASSERT_EQ(sandbox.setSwitch("vk-down", "on"), std::nullopt);
    keepAsTheAppDoes();
    const std::size_t notified = notifier->shown.size();
    openSignedIn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return currentTitle() == "Долгая мелодия"; }, 5000));
    settle();
    EXPECT_EQ(shownTrackTitle(), QString::fromUtf8("Долгая мелодия"));
    EXPECT_NEAR(controller->playback().position(), 120, 1);
    EXPECT_FALSE(playing());
    EXPECT_FALSE(reportedPlaying());
    EXPECT_EQ(selectedRow(), 5);
    EXPECT_EQ(controller->lists().shuffleOrderKeys(), order);
    EXPECT_EQ(notifier->shown.size(), notified);

    ASSERT_EQ(sandbox.setSwitch("vk-down", "off"), std::nullopt);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return logged.count("Main playlist: 8 tracks") == 2; }, 5000));
    settle();
    EXPECT_EQ(current(), controller->lists().shownItem(5)) << "the fresh list's own item";
    EXPECT_EQ(selectedRow(), 5);
    EXPECT_EQ(controller->lists().shuffleOrderKeys(), order);
    EXPECT_FALSE(playing());

    controller->play(nullptr);
    ASSERT_TRUE(waitForPlaying("Долгая мелодия"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->playback().position() >= 120; }, 5000))
        << controller->playback().position();
    EXPECT_LT(controller->playback().position(), 125);
}

// Shown from the kept list, the track left off is gone from VK's fresh one: no row stays selected.
TEST_F(WhereLeftOffs, ATrackGoneFromTheFreshListLeavesNoRowSelected) {
    keepAsTheAppDoes();
    startSignedIn();
    clickRowPlay(5);
    ASSERT_TRUE(waitForPlaying("Долгая мелодия"));
    controller->play(nullptr);
    ASSERT_TRUE(waitForPaused());
    quit();

    ASSERT_EQ(sandbox.setSwitch("vk-down", "on"), std::nullopt);
    keepAsTheAppDoes();
    openSignedIn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return o().tableview->selectedRow() == 5; }, 5000));
    sandbox.state().with([](auto& data) { data.library.erase(5); });
    ASSERT_EQ(sandbox.setSwitch("vk-down", "off"), std::nullopt);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return logged.count("Main playlist: 7 tracks") == 1; }, 5000));
    settle();
    EXPECT_EQ(o().tableview->selectedRow(), -1);
    EXPECT_EQ(logged.count("The track left off at is no longer in the list"), 1);
}

// A track gone from the list is not selected; the window comes back in its mode and full size.
TEST_F(WhereLeftOffs, AGoneTrackIsNotLookedForAndTheWindowComesBackAsItWas) {
    struct Case {
        const char* mode;
        QSize size;
    };
    for (const Case& c : {Case{"full", {420, 500}}, Case{"strip", {250, 70}}}) {
        SCOPED_TRACE(c.mode);
        leftOff = WhereLeftOff{.track = TrackKey{100500, 999999},
                               .position = 30,
                               .shuffleOrder = {},
                               .window = WhereLeftOff::Window{c.mode, 130, 90, 420, 500}};
        window = std::make_unique<MainWindow>();
        controller = std::make_unique<AppController>(services(), *window);
        EXPECT_EQ(window->size(), c.size);
        EXPECT_EQ(window->pos(), QPoint(130, 90));
        EXPECT_EQ(controller->windowSize(), QSizeF(420, 500));
        controller.reset();
        window.reset();
    }
    startSignedIn();
    EXPECT_EQ(current(), nullptr);
    EXPECT_EQ(selectedRow(), -1);
    EXPECT_EQ(logged.count("The track left off at is no longer in the list"), 1);
}

}  // namespace
}  // namespace quorvi::test
