// The app hands the player the stream its next would start, as soon as that may change, so that
// next and the end of a track play from a stream opened ahead.
#include <QMenu>

#include "ListFixture.h"
#include "player/DeferredEngine.h"
#include "player/MpvEngine.h"

namespace quorvi::test {
namespace {

class PrepareNext : public ListFixture {
protected:
    std::string prepared() {
        auto& deferred = dynamic_cast<DeferredEngine&>(controller->PC().player());
        auto* mpv = dynamic_cast<MpvEngine*>(deferred.madeEngine());
        // Before the player is made, the address waits to be handed on.
        return mpv ? mpv->prepared() : deferred.preparedAddress();
    }
    std::string urlOf(const TrackRef& track) const {
        return track ? url(*track).value_or("") : std::string();
    }
    std::string urlOfRow(int row) const { return urlOf(controller->lists().shownItem(row)); }
    // The sandbox's requests for the stream of this address.
    long requestsFor(const std::string& address) const {
        const std::string path = address.substr(sandbox.streamsBaseUrl().size());
        long n = 0;
        for (const auto& request : sandbox.requests()) {
            n += request.path == path;
        }
        return n;
    }
};

TEST_F(PrepareNext, IsWhatNextWouldStartAsTheListsAndTogglesChange) {
    startSignedIn();
    // Nothing played yet: next would start the first.
    EXPECT_EQ(prepared(), urlOfRow(0));

    clickRowPlay(4);
    ASSERT_TRUE(waitForPlaying("The Long Tone"));
    EXPECT_EQ(prepared(), urlOfRow(5));

    controller->repeat(nullptr);
    EXPECT_EQ(prepared(), "");
    controller->repeat(nullptr);
    EXPECT_EQ(prepared(), urlOfRow(5));

    // A new order: its track after the current one, none at its wrap (a new order again then).
    controller->shuffle(nullptr);
    const auto& order = controller->lists().shuffled();
    ASSERT_TRUE(order);
    const std::size_t at = static_cast<std::size_t>(positionOf(order, current().get()));
    EXPECT_EQ(prepared(), at + 1 < order->size() ? urlOf((*order)[at + 1]) : "");
    controller->shuffle(nullptr);
    EXPECT_EQ(prepared(), urlOfRow(5));

    // The next track removed: the one after it.
    const std::string removed = urlOfRow(5);
    o().tableview->selectRow(5);
    trigger(window->menus().editMenu, "removeTrack");
    waitForAnswers();
    EXPECT_NE(urlOfRow(5), removed);
    EXPECT_EQ(prepared(), urlOfRow(5));

    // Search results shown: next still walks the list that plays, until a result is played.
    const std::string beforeSearch = prepared();
    searchFor("encore");
    EXPECT_EQ(prepared(), beforeSearch);
    clickRowPlay(0);
    ASSERT_TRUE(waitForPlaying("Encore"));
    EXPECT_EQ(prepared(), urlOfRow(0));  // the only result comes again

    controller->logout(nullptr);
    EXPECT_EQ(prepared(), "");
}

TEST_F(PrepareNext, NextAndTheEndPlayTheStreamOpenedAheadWithoutAskingAgain) {
    startSignedIn();
    clickRowPlay(1);
    ASSERT_TRUE(waitForPlaying("Two Seconds"));
    const std::string three = urlOfRow(2), thirty = urlOfRow(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsFor(three) > 0; }, 5000));
    const long threeAsked = requestsFor(three);

    trigger(window->menus().controlsMenu, "next");
    ASSERT_TRUE(waitForPlaying("Three Seconds"));
    EXPECT_EQ(requestsFor(three), threeAsked);
    EXPECT_EQ(prepared(), thirty);

    // Its end runs into the next one, opened ahead as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsFor(thirty) > 0; }, 5000));
    const long thirtyAsked = requestsFor(thirty);
    ASSERT_TRUE(waitForPlaying("Just Past Thirty", 8000));
    EXPECT_EQ(requestsFor(thirty), thirtyAsked);
    EXPECT_EQ(prepared(), urlOfRow(4));
}

}  // namespace
}  // namespace quorvi::test
