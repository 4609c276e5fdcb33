#include <QLabel>
#include <QMenu>

#include "ListFixture.h"
#include "controls/RowButtons.h"
#include "controls/StatusLineView.h"
#include "controls/TableRowView.h"
#include "controls/ToggleButtons.h"

namespace quorvi::test {
namespace {

using Playlists = ListFixture;

TEST_F(Playlists, TheListFillsTheTableWithTitleArtistAndLength) {
    startSignedIn();
    EXPECT_EQ(o().tableview->numberOfRows(), kRows);
    EXPECT_EQ(controller->currentTableRow(), AppController::kMainRow);
    EXPECT_EQ(rowText(0, Tag::Cell::title), "One Second");
    EXPECT_EQ(rowText(0, Tag::Cell::artist), "Sandbox Ensemble");
    EXPECT_EQ(rowText(5, Tag::Cell::title), QString::fromUtf8("Долгая мелодия"));
    auto* duration =
        taggedView<MoreButtonCell>(o().tableview->cellViewAtRow(3), Tag::Cell::duration);
    EXPECT_EQ(duration->title(), "0:31");
    EXPECT_EQ(o().tableview->rowViewAtRow(0)->identifier(), AppController::kMainRow);
    EXPECT_EQ(current(), nullptr);
}

TEST_F(Playlists, ARowsButtonPlaysPausesAndResumesAndAnotherRowStartsItsTrack) {
    startSignedIn();
    clickRowPlay(4);
    ASSERT_TRUE(waitForPlaying("The Long Tone"));
    EXPECT_TRUE(rowPlayButton(4)->pause());

    clickRowPlay(4);
    ASSERT_TRUE(waitForPaused());
    EXPECT_EQ(currentTitle(), "The Long Tone");
    EXPECT_FALSE(rowPlayButton(4)->pause());

    clickRowPlay(4);
    ASSERT_TRUE(waitForPlaying("The Long Tone"));
    EXPECT_TRUE(rowPlayButton(4)->pause());

    clickRowPlay(5);
    ASSERT_TRUE(waitForPlaying("Долгая мелодия"));
    EXPECT_FALSE(rowPlayButton(4)->pause());
    EXPECT_TRUE(rowPlayButton(5)->pause());
}

TEST_F(Playlists, TheTransportWalksTheListWrapsAtItsEndAndRestartsTheFirst) {
    startSignedIn();
    // Play with no track yet: the first of the list.
    trigger(window->menus().controlsMenu, "play");
    ASSERT_TRUE(waitForPlaying("One Second"));

    // Previous at the first starts it again.
    trigger(window->menus().controlsMenu, "previous");
    ASSERT_TRUE(waitForPlaying("One Second"));
    trigger(window->menus().controlsMenu, "next");
    ASSERT_TRUE(waitForPlaying("Two Seconds"));

    // From the last playable track, next meets the two dead streams at the end and wraps round.
    clickRowPlay(5);
    ASSERT_TRUE(waitForPlaying("Долгая мелодия"));
    trigger(window->menus().controlsMenu, "next");
    ASSERT_TRUE(waitForPlaying("One Second"));
    // Each short track ends and the next one follows by itself.
    ASSERT_TRUE(waitForPlaying("Two Seconds", 8000));
}

TEST_F(Playlists, ShuffledPlayWalksTheShuffleOrder) {
    settings->settings()->setShuffle(true);
    startSignedIn();
    const auto& order = controller->lists().shuffled();
    ASSERT_TRUE(order);
    ASSERT_EQ(order->size(), static_cast<std::size_t>(kRows));
    trigger(window->menus().controlsMenu, "play");
    // The first of the order, or (when that is a dead stream) the first after it that plays.
    ASSERT_TRUE(QTest::qWaitFor([&] { return playing(); }, 10000));
    const int at = positionOf(order, current().get());
    ASSERT_GE(at, 0);
    for (int i = 0; i < at; ++i) {
        const std::string skipped = title(*(*order)[i]).value_or("");
        EXPECT_TRUE(skipped == "Gone Missing" || skipped == "Only Noise") << skipped;
    }
}

// VK's answers never hold the window: it answers while they are out, and they show when they come,
// in the order they were asked for.
TEST_F(Playlists, WhileVkHoldsItsAnswersTheWindowAnswersAndTheyShowWhenTheyCome) {
    ASSERT_EQ(sandbox.setSwitch("vk-hold", "2"), std::nullopt);
    openSignedIn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->isWaitingForAnswers(); }, 5000));
    EXPECT_EQ(o().tableview->numberOfRows(), 0);
    auto* shuffle = taggedView<ShuffleButton>(o().Controls2, Tag::Transport::shuffle);
    trigger(window->menus().controlsMenu, "shuffle");
    EXPECT_TRUE(shuffle->flag());
    EXPECT_TRUE(controller->isWaitingForAnswers()) << "the list is still on its way";

    // A search asked for meanwhile, then the own list again: the list is what shows in the end.
    searchFor("encore");
    EXPECT_EQ(controller->currentTableRow(), AppController::kSearchRow);
    ASSERT_EQ(o().tableview->numberOfRows(), 1);
    EXPECT_EQ(shownTitle(0), "Encore");
    o().searchField->setText("rock");
    controller->search(o().searchField);
    o().searchField->setText("");
    controller->search(o().searchField);
    waitForAnswers();
    EXPECT_EQ(controller->currentTableRow(), AppController::kMainRow);
    EXPECT_EQ(o().tableview->numberOfRows(), kRows);
    EXPECT_EQ(shownTitle(0), "One Second");
}

// A removal and a reload asked for at once: the reload never brings the row back.
TEST_F(Playlists, AReloadAskedForWithARemovalNeverBringsTheRowBack) {
    startSignedIn();
    o().tableview->selectRow(0);
    trigger(window->menus().editMenu, "removeTrack");
    o().searchField->setText("");
    controller->search(o().searchField);
    waitForAnswers();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !o().tableview->isAnimating(); }, 3000));
    EXPECT_EQ(o().tableview->numberOfRows(), kRows - 1);
    EXPECT_EQ(shownTitle(0), "Two Seconds");
}

// VK revokes the token: the sign-in gate comes back and says why.
TEST_F(Playlists, ARevokedSignInBringsTheGateBackWithTheReason) {
    startSignedIn();
    ASSERT_EQ(sandbox.setSwitch("vk-revoke-after", "0"), std::nullopt);
    searchFor("");
    EXPECT_TRUE(gateShown());
    EXPECT_FALSE(settings->settings()->token());
    EXPECT_TRUE(o().lockNotice->isVisible());
    EXPECT_TRUE(o().lockNotice->text().startsWith(
        "VK signed you out. Sign in again.\nUser authorization failed"))
        << o().lockNotice->text().toStdString();
}

TEST_F(Playlists, SearchShowsResultsWhileTheListPlaysOnUntilAResultIsPlayed) {
    startSignedIn();
    clickRowPlay(4);
    ASSERT_TRUE(waitForPlaying("The Long Tone"));

    searchFor("encore");
    EXPECT_EQ(controller->currentTableRow(), AppController::kSearchRow);
    ASSERT_EQ(o().tableview->numberOfRows(), 1);
    EXPECT_EQ(rowText(0, Tag::Cell::title), "Encore");
    EXPECT_EQ(o().tableview->rowViewAtRow(0)->identifier(), AppController::kSearchRow);
    EXPECT_TRUE(playing());

    // Next walks the list that was playing.
    trigger(window->menus().controlsMenu, "next");
    ASSERT_TRUE(waitForPlaying("Долгая мелодия"));

    // Playing a result makes the results the played list.
    clickRowPlay(0);
    ASSERT_TRUE(waitForPlaying("Encore"));
    EXPECT_TRUE(sameItems(controller->lists().played(), controller->lists().shown()));
    trigger(window->menus().controlsMenu, "next");
    ASSERT_TRUE(waitForPlaying("Encore"));  // the only result, again

    // The field's clear button empties the query, which shows the own list again, made as
    // own-list rows; the result plays on.
    auto* clear = o().searchField->findChild<QAction*>("clearSearchItem");
    ASSERT_NE(clear, nullptr);
    ASSERT_TRUE(clear->isVisible());
    clear->trigger();
    waitForAnswers();
    EXPECT_TRUE(o().searchField->text().isEmpty());
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(controller->currentTableRow(), AppController::kMainRow);
    EXPECT_EQ(o().tableview->numberOfRows(), kRows);
    EXPECT_EQ(o().tableview->rowViewAtRow(0)->identifier(), AppController::kMainRow);
    EXPECT_EQ(currentTitle(), "Encore");
}

TEST_F(Playlists, SearchingForTheAuthorsNameAlsoOpensTheirProfile) {
    startSignedIn();
    const std::string name = "Sandbox Author";
    searchFor(QString::fromStdString(name));
    EXPECT_EQ(browser->opened(), std::vector<std::string>{sandbox.baseUrl() + "/vk/author"});

    searchFor(QString::fromStdString(name + " "));
    EXPECT_EQ(browser->opened().size(), 1u);
}

TEST_F(Playlists, RemovingARowRemovesItsTrackOnlyWhenVkConfirms) {
    startSignedIn();
    clickRowPlay(2);
    ASSERT_TRUE(waitForPlaying("Three Seconds"));
    // The row's slide uncovers its remove button.
    controller->more(
        taggedView<MoreButtonCell>(o().tableview->cellViewAtRow(2), Tag::Cell::duration));
    auto* remove = o().tableview->rowViewAtRow(2)->findChild<RemoveButtonCell*>();
    ASSERT_NE(remove, nullptr);
    remove->click();
    // The row goes when VK has answered; meanwhile its button waits.
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_EQ(o().tableview->numberOfRows(), kRows);
    waitForAnswers();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !o().tableview->isAnimating(); }, 3000));
    EXPECT_EQ(o().tableview->numberOfRows(), kRows - 1);
    EXPECT_EQ(shownTitle(2), "Just Past Thirty");
    EXPECT_EQ(controller->lists().played()->size(), static_cast<std::size_t>(kRows - 1));
    EXPECT_EQ(sandbox.state().with([](auto& data) { return data.library.size(); }),
              static_cast<std::size_t>(kRows - 1));
    // The removed track plays on; next starts at the top of the list.
    EXPECT_EQ(currentTitle(), "Three Seconds");
    EXPECT_EQ(currentRow(), -1);

    // A track VK no longer has: the removal is refused and nothing changes.
    sandbox.state().with([](auto& data) {
        data.library.erase(data.library.begin());
        return 0;
    });
    o().tableview->selectRow(0);
    trigger(window->menus().editMenu, "removeTrack");
    waitForAnswers();
    EXPECT_EQ(o().tableview->numberOfRows(), kRows - 1);
    EXPECT_EQ(shownTitle(0), "One Second");
    EXPECT_EQ(controller->lists().played()->size(), static_cast<std::size_t>(kRows - 1));
}

TEST_F(Playlists, AddingAResultMarksItsRowOnlyWhenVkConfirms) {
    startSignedIn();
    searchFor("tom=tom");
    ASSERT_EQ(o().tableview->numberOfRows(), 1);
    o().tableview->selectRow(0);
    // Selecting a result offers adding it, not removing it.
    EXPECT_TRUE(itemWithTag(window->menus().editMenu, Tag::EditMenu::addTrack)->isEnabled());
    EXPECT_FALSE(itemWithTag(window->menus().editMenu, Tag::EditMenu::removeTrack)->isEnabled());

    auto* add = taggedView<AddButtonCell>(o().tableview->rowViewAtRow(0), Tag::SearchRow::add);
    ASSERT_NE(add, nullptr);
    sandbox.state().with([](auto& data) {
        return data.vkCannedAnswers["audio.add"] = std::make_shared<const std::string>(
                   R"({"error":{"error_code":15,"error_msg":"Access denied"}})");
    });
    add->click();
    EXPECT_FALSE(add->isEnabled()) << "waits for VK's answer";
    waitForAnswers();
    EXPECT_TRUE(add->isEnabled());
    EXPECT_FALSE(add->isComplete());
    EXPECT_EQ(current(), nullptr);

    sandbox.state().with([](auto& data) { return data.vkCannedAnswers.erase("audio.add"); });
    add->click();
    waitForAnswers();
    EXPECT_TRUE(add->isComplete());
    EXPECT_EQ(sandbox.state().with([](auto& data) { return data.library.size(); }),
              static_cast<std::size_t>(kRows + 1));
    EXPECT_EQ(o().tableview->numberOfRows(), 1);
}

TEST_F(Playlists, ARowsBuyButtonOpensTheTracksPageWithArtistAndTitleEncoded) {
    startSignedIn();
    searchFor("rock");
    ASSERT_EQ(shownTitle(0), "Loud + Clear #1");
    auto* buy = o().tableview->rowViewAtRow(0)->findChild<BuyButtonCell*>();
    ASSERT_NE(buy, nullptr);
    buy->click();
    EXPECT_EQ(browser->opened(),
              std::vector<std::string>{
                  sandbox.baseUrl() +
                  "/track?artist=Rock%20%26%20Roll%20Band&title=Loud%20%2B%20Clear%20%231"});
}

TEST_F(Playlists, GoToCurrentTrackSelectsItsRowWhenTheShownListHoldsIt) {
    startSignedIn();
    clickRowPlay(5);
    ASSERT_TRUE(waitForPlaying("Долгая мелодия"));
    trigger(window->menus().controlsMenu, "gotoCurrentTrack");
    EXPECT_EQ(o().tableview->selectedRow(), 5);

    o().tableview->selectRow(-1);
    searchFor("encore");
    trigger(window->menus().controlsMenu, "gotoCurrentTrack");
    EXPECT_EQ(o().tableview->selectedRow(), -1);
}

// Dead streams: the list moves past them, goes round at most once, and a track nobody hears is
// neither announced nor reported.
TEST_F(Playlists, AListOfDeadStreamsEndsInSilenceWithoutReportsOrNotifications) {
    sandbox.state().with([](auto& data) {
        nlohmann::json dead = nlohmann::json::array();
        for (const auto& item : data.library) {
            const std::string address = item["url"];
            if (address.find("missing") != std::string::npos ||
                address.find("not-audio") != std::string::npos) {
                dead.push_back(item);
            }
        }
        data.library = dead;
        return 0;
    });
    signInToLastfm();
    settings->settings()->setShowNotafications(true);
    startSignedIn();
    ASSERT_EQ(o().tableview->numberOfRows(), 2);

    clickRowPlay(0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return logged.count("No track of the list could be played") == 1; }, 10000));
    QTest::qWait(500);
    EXPECT_EQ(logged.count("No track of the list could be played"), 1);
    EXPECT_EQ(logged.count("Next"), 1);  // one step past the first, none round again
    ASSERT_NE(controller->status().shown(), nullptr);
    EXPECT_EQ(controller->status().shown()->text, "None of the list's tracks could be played.");
    EXPECT_FALSE(playing());
    EXPECT_TRUE(notifier->shown.empty());
    EXPECT_EQ(nowPlayingReports(), 0u);
    EXPECT_EQ(requestsTo("/2.0/"), 0);
}

// The streams' server goes away in the middle of the list: the chosen track waits for it, shown
// as not playing, and plays once the server is back. No track is skipped.
TEST_F(Playlists, AStreamOutageHoldsTheTrackAndItPlaysWhenTheServerIsBack) {
    startSignedIn();
    clickRowPlay(4);
    ASSERT_TRUE(waitForPlaying(shownTitle(4)));
    ASSERT_FALSE(sandbox.setSwitch("streams-refuse", "on"));
    clickRowPlay(2);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return logged.count("Streams unreachable: holding the track") == 1; }, 10000));
    QTest::qWait(1000);
    EXPECT_EQ(currentTitle(), shownTitle(2));
    EXPECT_FALSE(reportedPlaying());
    EXPECT_EQ(logged.count("Next"), 0);
    ASSERT_NE(controller->status().shown(), nullptr);
    EXPECT_EQ(controller->status().shown()->text,
              "The music's server cannot be reached — the track plays on when it is back.");
    EXPECT_TRUE(o().statusLine->isVisible());

    ASSERT_FALSE(sandbox.setSwitch("streams-refuse", "off"));
    ASSERT_TRUE(waitForPlaying(shownTitle(2)));
    EXPECT_EQ(logged.count("Streams hold over"), 1);
    EXPECT_EQ(logged.count("Next"), 0);
    EXPECT_EQ(controller->status().shown(), nullptr);
}

// VK's stream addresses expire: the list is asked again, and the track plays from its fresh
// address.
TEST_F(Playlists, AnExpiredStreamAddressIsFetchedAgainAndTheTrackPlays) {
    ASSERT_FALSE(sandbox.setSwitch("streams-expire", "3"));
    startSignedIn();
    const long listsAsked = requestsTo("/method/audio.get");
    QTest::qWait(4500);  // every address handed out has expired
    clickRowPlay(3);
    ASSERT_TRUE(waitForPlaying(shownTitle(3)));
    EXPECT_EQ(requestsTo("/method/audio.get"), listsAsked + 1);
    EXPECT_EQ(logged.count("Next"), 0);
    EXPECT_EQ(logged.count("Stream address expired: a fresh one is asked for"), 1);
}

}  // namespace
}  // namespace quorvi::test
