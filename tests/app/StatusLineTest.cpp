#include <QPushButton>

#include "ListFixture.h"
#include "app/StatusLine.h"
#include "controls/StatusLineView.h"

namespace quorvi::test {
namespace {

// The status line: what went wrong, where the listener sees it, with what helps.
class StatusLines : public ListFixture {
protected:
    StatusLineView* line() const { return o().statusLine; }
    QPushButton* lineButton(const char* name) const {
        return line()->findChild<QPushButton*>(name);
    }
    QString shownText() const {
        const StatusLine::Problem* problem = controller->status().shown();
        return problem ? problem->text : QString();
    }
    TextField* artistLine() const {
        return taggedView<TextField>(o().Controls1, Tag::TrackInfo::artist);
    }
};

// No network at the start: the list is said not loaded, with Retry; Retry after the network is
// back loads it and the line goes.
TEST_F(StatusLines, AListNotLoadedSaysWhyAndRetryLoadsIt) {
    ASSERT_EQ(sandbox.setSwitch("vk-down", "on"), std::nullopt);
    openSignedIn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->isInitialLoadingFinish(); }, 10000));
    waitForAnswers();
    EXPECT_EQ(o().tableview->numberOfRows(), 0);
    ASSERT_TRUE(line()->isVisible());
    EXPECT_EQ(line()->message(),
              "Your list could not be loaded: VK cannot be reached. Check the network.");
    ASSERT_NE(lineButton("statusAction"), nullptr);
    EXPECT_TRUE(lineButton("statusAction")->isVisible());
    EXPECT_EQ(lineButton("statusAction")->text(), "Retry");
    EXPECT_GT(line()->y(), o().BottomControls0->y()) << "above the table, below the controls";
    EXPECT_LT(line()->y(), o().tableview->y());

    // Retried while still down: still said, once.
    lineButton("statusAction")->click();
    waitForAnswers();
    EXPECT_TRUE(line()->isVisible());

    ASSERT_EQ(sandbox.setSwitch("vk-down", "off"), std::nullopt);
    lineButton("statusAction")->click();
    waitForAnswers();
    EXPECT_EQ(o().tableview->numberOfRows(), kRows);
    EXPECT_FALSE(line()->isVisible());
    EXPECT_EQ(controller->status().shown(), nullptr);
}

// The strip has no room above the table: the problem takes the artist line's place there, the
// strip keeps its size, and the full window shows the line again. Dismissed, it shows nowhere.
TEST_F(StatusLines, TheStripShowsItInTheArtistLineAndDismissingPutsItAway) {
    ASSERT_EQ(sandbox.setSwitch("vk-down", "on"), std::nullopt);
    openSignedIn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->isInitialLoadingFinish(); }, 10000));
    waitForAnswers();
    ASSERT_TRUE(line()->isVisible());
    EXPECT_FALSE(o().statusField->isVisible());

    window->setGeometry(QRect(window->pos(), QSize(250, 70)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !line()->isVisible(); }, 2000));
    settle();
    EXPECT_EQ(window->size(), QSize(250, 70));
    EXPECT_TRUE(o().statusField->isVisible());
    EXPECT_TRUE(o().statusField->stringValue().startsWith("Your list could not be loaded"));
    EXPECT_FALSE(artistLine()->isVisible());

    window->setGeometry(QRect(window->pos(), QSize(300, 600)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return line()->isVisible(); }, 2000));
    EXPECT_FALSE(o().statusField->isVisible());
    EXPECT_TRUE(artistLine()->isVisible());

    lineButton("statusDismiss")->click();
    settle();
    EXPECT_FALSE(line()->isVisible());
    EXPECT_FALSE(o().statusField->isVisible());
    EXPECT_EQ(controller->status().shown(), nullptr);
}

// A search VK refuses says so in VK's words; the next search that works takes the line away.
TEST_F(StatusLines, ARefusedSearchSaysVksOwnWords) {
    startSignedIn();
    ASSERT_EQ(sandbox.setSwitch("vk-captcha", "on"), std::nullopt);
    searchFor("encore");
    EXPECT_EQ(shownText(), "The search could not be done: Captcha needed");
    EXPECT_TRUE(line()->isVisible());
    EXPECT_EQ(lineButton("statusAction")->isVisible(), false);

    searchFor("encore");
    EXPECT_EQ(o().tableview->numberOfRows(), 1);
    EXPECT_EQ(controller->status().shown(), nullptr);
}

// The list kept at the last fetch shows at once at the next start. With no network it stays,
// said to be offline, and VK's list replaces it when the network is back. A sign-out deletes it.
TEST_F(StatusLines, AStartWithNoNetworkShowsTheKeptListUntilTheNetworkIsBack) {
    namespace fs = std::filesystem;
    startSignedIn();
    const fs::path kept = dir.path() / "cache" / "list-100500.json";
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(kept); }, 5000));
    controller.reset();
    window.reset();

    ASSERT_EQ(sandbox.setSwitch("vk-down", "on"), std::nullopt);
    openSignedIn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return o().tableview->numberOfRows() == kRows; }, 5000));
    EXPECT_EQ(rowText(0, Tag::Cell::title), "One Second");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return shownText().startsWith(QString::fromUtf8("Offline — the list from ")); },
        5000))
        << shownText().toStdString();
    EXPECT_TRUE(line()->isVisible());
    EXPECT_EQ(logged.count("Main playlist: 8 tracks"), 1) << "only the first start's";

    ASSERT_EQ(sandbox.setSwitch("vk-down", "off"), std::nullopt);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return logged.count("Main playlist: 8 tracks") == 2; }, 5000));
    settle();
    EXPECT_EQ(controller->status().shown(), nullptr);
    EXPECT_EQ(o().tableview->numberOfRows(), kRows);

    controller->logout(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fs::exists(kept); }, 5000));
}

// Newer problems show over older ones; mending the newer brings the older back.
TEST(StatusLineModel, TheNewestProblemShowsAndEachTopicHoldsOne) {
    StatusLine status;
    int changes = 0;
    QObject::connect(&status, &StatusLine::changed, [&] { ++changes; });
    status.show(StatusLine::Topic::list, "list", StatusLine::Action::retry);
    status.show(StatusLine::Topic::search, "search");
    EXPECT_EQ(status.shown()->text, "search");
    status.show(StatusLine::Topic::list, "list again", StatusLine::Action::retry);
    EXPECT_EQ(status.shown()->text, "list again");
    status.show(StatusLine::Topic::list, "list again", StatusLine::Action::retry);
    EXPECT_EQ(changes, 3) << "the same problem again changes nothing";
    status.clear(StatusLine::Topic::list);
    EXPECT_EQ(status.shown()->text, "search");
    status.dismiss();
    EXPECT_EQ(status.shown(), nullptr);
    status.clear(StatusLine::Topic::playback);
    EXPECT_EQ(changes, 5);
}

}  // namespace
}  // namespace quorvi::test
