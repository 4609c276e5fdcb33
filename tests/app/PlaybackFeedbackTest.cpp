#include <httplib.h>
#include <cmath>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "ListFixture.h"
#include "controls/Sliders.h"
#include "controls/SwitchRuntimeButton.h"
#include "controls/Tags.h"
#include "lastfm/ScrobbleDelivery.h"
#include "preferences/Preferences.h"
#include "sandbox/Covers.h"

namespace quorvi::test {
namespace {

using namespace std::chrono_literals;

class Feedback : public ListFixture {
protected:
    // Every play-state indicator but the tray's: the transport button, the current row's button
    // and item 1 of the three player menus.
    void expectIndicators(bool playingNow, int row) {
        SCOPED_TRACE(playingNow ? "playing" : "paused");
        EXPECT_EQ(taggedView<PlayButton>(o().Controls2, Tag::Transport::play)->pause(), playingNow);
        EXPECT_EQ(rowPlayButton(row)->pause(), playingNow);
        const QString title = playingNow ? "Pause" : "Play";
        const MainMenus& m = window->menus();
        for (QMenu* menu : {m.controlsMenu, m.statusMenu, m.dockMenu}) {
            EXPECT_EQ(itemWithTag(menu, Tag::PlayerMenu::playPause)->text(), title)
                << menu->objectName().toStdString();
        }
    }

    RuntimeSlider* runtimeSlider() const {
        return taggedView<RuntimeSlider>(o().BottomControls1, Tag::TimeRow::runtimeSlider);
    }

    // The cover the sandbox serves for a track at the size the player asks for.
    std::string sandboxCover(const std::string& artist, const std::string& title) const {
        const auto images = sandbox::coverImageList(sandbox.baseUrl(), artist, title);
        const std::string address = images.at(3).at("#text");
        CurlHttpClient http;
        return http.get(address, {5s, 1 << 24}).body;
    }
    static std::string bytesOf(const std::shared_ptr<const ImageData>& image) {
        return image ? std::string(image->begin(), image->end()) : std::string();
    }
    std::shared_ptr<const ImageData> artFor(int row) const {
        return controller->imageList().find(*controller->lists().shownItem(row));
    }
};

TEST_F(Feedback, PausingAndResumingFlipsEveryIndicator) {
    startSignedIn();
    clickRowPlay(4);
    ASSERT_TRUE(waitForPlaying("The Long Tone"));
    expectIndicators(true, 4);

    trigger(window->menus().controlsMenu, "play");
    ASSERT_TRUE(waitForPaused());
    settle();
    expectIndicators(false, 4);

    trigger(window->menus().dockMenu, "play");
    ASSERT_TRUE(waitForPlaying("The Long Tone"));
    settle();
    expectIndicators(true, 4);

    // A row made again while its track is paused still shows its mark.
    trigger(window->menus().statusMenu, "play");
    ASSERT_TRUE(waitForPaused());
    o().tableview->reloadData();
    EXPECT_TRUE(rowPlayButton(4)->pause());
}

// The session is kept awake while a track is heard, and let go on a pause and at quit.
TEST_F(Feedback, PlayingKeepsTheComputerAwakeUntilItStops) {
    startSignedIn();
    EXPECT_TRUE(sleepInhibitor->asked.empty()) << "nothing plays at the start";
    clickRowPlay(4);
    ASSERT_TRUE(waitForPlaying("The Long Tone"));
    EXPECT_EQ(sleepInhibitor->asked, std::vector<bool>{true});

    trigger(window->menus().controlsMenu, "play");
    ASSERT_TRUE(waitForPaused());
    EXPECT_EQ(sleepInhibitor->asked, (std::vector<bool>{true, false}));

    trigger(window->menus().controlsMenu, "play");
    ASSERT_TRUE(waitForPlaying("The Long Tone"));
    controller.reset();
    EXPECT_EQ(sleepInhibitor->asked.back(), false) << "let go at quit";
}

TEST_F(Feedback, ATrackStartShowsTheTrackReportsItAndAnnouncesIt) {
    signInToLastfm();
    startSignedIn();
    clickRowPlay(3);
    ASSERT_TRUE(waitForPlaying("Just Past Thirty"));
    EXPECT_EQ(taggedView<TextField>(o().Controls1, Tag::TrackInfo::artist)->stringValue(),
              "Loopback Quartet");
    EXPECT_NEAR(runtimeSlider()->maxValue(), 31, 0.5);
    ASSERT_EQ(notifier->shown.size(), 1u);
    EXPECT_EQ(notifier->shown[0].title, "Just Past Thirty");
    EXPECT_EQ(notifier->shown[0].text, "Loopback Quartet");

    ASSERT_TRUE(QTest::qWaitFor([&] { return artFor(3) != nullptr; }, 10000));
    EXPECT_EQ(bytesOf(artFor(3)), sandboxCover("Loopback Quartet", "Just Past Thirty"));
    EXPECT_FALSE(rowPlayButton(3)->image().isNull());
    EXPECT_TRUE(rowPlayButton(2)->image().isNull());
    ASSERT_EQ(nowPlayingReports(), 1u);
    const auto report = sandbox.state().with([](auto& data) { return data.lastfmNowPlaying[0]; });
    EXPECT_EQ(report.at("artist"), "Loopback Quartet");
    EXPECT_EQ(report.at("track"), "Just Past Thirty");
    EXPECT_EQ(report.at("duration"), "31");

    // The position moves the slider and the time display.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runtimeSlider()->doubleValue() > 0.3; }, 5000));
    auto* time = taggedView<SwitchRuntimeButton>(o().BottomControls1, Tag::TimeRow::timeButton);
    EXPECT_TRUE(time->title().startsWith("0:0")) << time->title().toStdString();
}

// A stream that tells no length yet shows VK's listed one on the slider, until it tells its own.
TEST_F(Feedback, WhileTheStreamTellsNoLengthVksListedOneStandsIn) {
    startSignedIn();
    clickRowPlay(3);
    ASSERT_TRUE(waitForPlaying("Just Past Thirty"));
    controller->durationTrack(std::nan(""));
    EXPECT_EQ(runtimeSlider()->maxValue(), 31);
    controller->lengthRefined(30.5);
    EXPECT_EQ(runtimeSlider()->maxValue(), 30.5);
}

TEST_F(Feedback, ClickingTheNotificationShowsTheTracksRowInTheWindowInFront) {
    startSignedIn();
    clickRowPlay(5);
    ASSERT_TRUE(waitForPlaying("Долгая мелодия"));
    ASSERT_EQ(notifier->shown.size(), 1u);
    window->hide();
    settle();
    ASSERT_TRUE(notifier->activation);
    notifier->activation("click-token-1");
    settle();
    EXPECT_EQ(o().tableview->selectedRow(), 5);
    EXPECT_TRUE(window->isVisible());
    // The desktop's token for the click is what lets the window manager raise the window.
    EXPECT_EQ(activationTokens, std::vector<std::string>{"click-token-1"});
}

// The cover is a file the desktop reads: it goes with the notification when known at the start,
// and joins it when the lookup finds it later.
TEST_F(Feedback, TheNotificationShowsTheTracksArt) {
    startSignedIn();
    clickRowPlay(3);
    ASSERT_TRUE(waitForPlaying("Just Past Thirty"));
    ASSERT_EQ(notifier->shown.size(), 1u);
    EXPECT_EQ(notifier->shown[0].imagePath, "") << "no art is known before the first lookup";

    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier->imagesAdded.empty(); }, 10000));
    const std::string added = notifier->imagesAdded.front();
    EXPECT_EQ(std::filesystem::path(added).parent_path(), dir.path() / "art");
    EXPECT_FALSE(QImage(QString::fromStdString(added)).isNull()) << added;

    // Heard again, the art is known from the start and goes with the notification itself.
    trigger(window->menus().controlsMenu, "next");
    ASSERT_TRUE(waitForPlaying("The Long Tone"));
    trigger(window->menus().controlsMenu, "previous");
    ASSERT_TRUE(waitForPlaying("Just Past Thirty"));
    ASSERT_EQ(notifier->shown.size(), 3u);
    EXPECT_EQ(notifier->shown[2].imagePath, added);
    EXPECT_TRUE(std::filesystem::exists(added));
}

TEST_F(Feedback, OneScrobblePerTrackStartHoweverOftenItRepeats) {
    signInToLastfm();
    settings->settings()->setRepeat(true);
    startSignedIn();
    clickRowPlay(3);
    ASSERT_TRUE(waitForPlaying("Just Past Thirty"));
    // Past the middle of a track longer than 30 s: the next position report scrobbles.
    controller->PC().setRuntime(20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scrobbles() == 1; }, 5000));
    EXPECT_TRUE(controller->scrobbleIndicator());

    // To the end: repeated, not started again.
    controller->PC().setRuntime(30.5);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return controller->PC().player().currentTime() < 5 && playing(); }, 10000));
    controller->PC().setRuntime(20);
    QTest::qWait(500);
    EXPECT_EQ(scrobbles(), 1u);
    EXPECT_EQ(nowPlayingReports(), 1u);
    EXPECT_EQ(logged.count("SCROBBLE REUQUEST"), 1);

    // Started anew, it may be scrobbled again.
    trigger(window->menus().controlsMenu, "next");
    ASSERT_TRUE(waitForPlaying("The Long Tone"));
    trigger(window->menus().controlsMenu, "previous");
    ASSERT_TRUE(waitForPlaying("Just Past Thirty"));
    controller->PC().setRuntime(20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scrobbles() == 2; }, 5000));
    const auto scrobbled = sandbox.state().with([](auto& data) { return data.lastfmScrobbles[1]; });
    EXPECT_EQ(scrobbled.at("track"), "Just Past Thirty");
    EXPECT_EQ(scrobbled.at("artist"), "Loopback Quartet");
}

TEST_F(Feedback, ATrackNotInTheShownListIsAnnouncedButNeitherReportedNorLookedUp) {
    signInToLastfm();
    startSignedIn();
    clickRowPlay(4);
    ASSERT_TRUE(waitForPlaying("The Long Tone"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return artFor(4) != nullptr; }, 10000));
    const long lookups = requestsTo("/2.0/");

    searchFor("encore");
    trigger(window->menus().controlsMenu, "next");
    ASSERT_TRUE(waitForPlaying("Долгая мелодия"));
    QTest::qWait(500);
    EXPECT_EQ(nowPlayingTitles(), std::vector<std::string>{"The Long Tone"});
    EXPECT_EQ(requestsTo("/2.0/"), lookups);
    ASSERT_EQ(notifier->shown.size(), 2u);
    EXPECT_EQ(notifier->shown[1].title, "Долгая мелодия");
}

TEST_F(Feedback, TwoTracksStartedInQuickSuccessionEachGetTheirOwnArtOnTheirOwnRow) {
    startSignedIn();
    clickRowPlay(4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownTrackTitle() == "The Long Tone"; }, 10000));
    clickRowPlay(5);
    ASSERT_TRUE(waitForPlaying("Долгая мелодия"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->imageList().size() == 2; }, 10000));
    settle();
    EXPECT_EQ(bytesOf(artFor(4)), sandboxCover("Loopback Quartet", "The Long Tone"));
    EXPECT_EQ(bytesOf(artFor(5)), sandboxCover("Оркестр Песочницы", "Долгая мелодия"));
    EXPECT_NE(bytesOf(artFor(4)), bytesOf(artFor(5)));
    const QImage row4 = rowPlayButton(4)->image().toImage();
    const QImage row5 = rowPlayButton(5)->image().toImage();
    EXPECT_FALSE(row4.isNull());
    EXPECT_FALSE(row5.isNull());
    EXPECT_NE(row4, row5);
}

TEST_F(Feedback, WithoutTheLookupEachTrackStartPutsTheStandardIconBack) {
    startSignedIn();
    const QImage standard = QApplication::windowIcon().pixmap(64, 64).toImage();
    clickRowPlay(4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return artFor(4) != nullptr; }, 10000));
    settle();
    EXPECT_NE(QApplication::windowIcon().pixmap(64, 64).toImage(), standard);
    EXPECT_NE(window->windowIcon().pixmap(64, 64).toImage(), standard);

    settings->settings()->setSearchArtwork(false);
    clickRowPlay(5);
    ASSERT_TRUE(waitForPlaying("Долгая мелодия"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QApplication::windowIcon().pixmap(64, 64).toImage() == standard; }, 5000));
    EXPECT_EQ(artFor(5), nullptr);
    EXPECT_NE(artFor(4), nullptr);  // the map keeps what it found
}

// A cover server that answers only when the test lets it: the lookup is still under way while the
// test changes the table, or quits.
class HeldCovers {
public:
    explicit HeldCovers(std::string picture) : _picture(std::move(picture)) {
        _server.Get("/cover.png", [this](const httplib::Request&, httplib::Response& response) {
            _asked.set_value();
            _released.wait();
            response.set_content(_picture, "image/png");
        });
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
    }
    ~HeldCovers() {
        release();
        _server.stop();
        _thread.join();
    }
    std::string address() const {
        return "http://127.0.0.1:" + std::to_string(_port) + "/cover.png";
    }
    // The main thread's events go on meanwhile: the track's start comes through them.
    bool waitUntilAsked() {
        return QTest::qWaitFor(
            [&] { return _askedFuture.wait_for(0s) == std::future_status::ready; }, 10000);
    }
    void release() {
        if (!_releasedOnce.exchange(true)) {
            _release.set_value();
        }
    }

private:
    std::string _picture;
    httplib::Server _server;
    int _port = 0;
    std::thread _thread;
    std::promise<void> _asked;
    std::future<void> _askedFuture = _asked.get_future();
    std::promise<void> _release;
    std::shared_future<void> _released = _release.get_future().share();
    std::atomic<bool> _releasedOnce{false};
};

// Last.fm's answer for every track: one picture, at the held server.
void answerCoversFrom(sandbox::SandboxServer& sandbox, const std::string& address) {
    const std::string body =
        R"({"track":{"album":{"image":[{"#text":""},{"#text":""},{"#text":""},{"#text":")" +
        address + R"("}]}}})";
    sandbox.state().with([&](auto& data) {
        return data.lastfmCannedAnswers["track.getInfo"] =
                   std::make_shared<const std::string>(body);
    });
}

TEST_F(Feedback, ArtThatArrivesAfterTheTableChangedLandsOnItsOwnTracksRow) {
    HeldCovers covers(sandboxCover("Loopback Quartet", "The Long Tone"));
    answerCoversFrom(sandbox, covers.address());
    startSignedIn();
    clickRowPlay(4);
    ASSERT_TRUE(covers.waitUntilAsked());

    // The first row goes: the playing track moves up to row 3, another takes row 4.
    o().tableview->selectRow(0);
    trigger(window->menus().editMenu, "removeTrack");
    waitForAnswers();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !o().tableview->isAnimating(); }, 3000));
    ASSERT_EQ(shownTitle(3), "The Long Tone");

    covers.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->imageList().size() == 1; }, 10000));
    settle();
    EXPECT_NE(artFor(3), nullptr);
    EXPECT_FALSE(rowPlayButton(3)->image().isNull());
    EXPECT_TRUE(rowPlayButton(4)->image().isNull());
    EXPECT_EQ(artFor(4), nullptr);
}

TEST_F(Feedback, QuittingWithALookupUnderWayNeitherHangsNorCallsBack) {
    HeldCovers covers(sandboxCover("Loopback Quartet", "The Long Tone"));
    answerCoversFrom(sandbox, covers.address());
    startSignedIn();
    clickRowPlay(4);
    ASSERT_TRUE(covers.waitUntilAsked());

    const auto began = std::chrono::steady_clock::now();
    controller.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 4s);  // the picture time-out is 5 s
    settle();  // nothing posted by the lookup may reach the controller that is gone
    covers.release();
}

TEST_F(Feedback, AHiddenWindowIsNotRepaintedButTheTrackIsStillScrobbled) {
    signInToLastfm();
    startSignedIn();
    clickRowPlay(3);
    ASSERT_TRUE(waitForPlaying("Just Past Thirty"));
    auto* time = taggedView<SwitchRuntimeButton>(o().BottomControls1, Tag::TimeRow::timeButton);
    window->hide();
    const double shownAt = runtimeSlider()->doubleValue();
    const QString shownTime = time->title();
    controller->PC().setRuntime(20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scrobbles() == 1; }, 5000));
    EXPECT_EQ(runtimeSlider()->doubleValue(), shownAt);
    EXPECT_EQ(time->title(), shownTime);

    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return runtimeSlider()->doubleValue() >= 20; }, 2000));
    EXPECT_TRUE(time->title().startsWith("0:2")) << time->title().toStdString();
}

// A scrobble made while Last.fm is unreachable waits on disk and the Last.fm pane says so; it is
// sent once Last.fm is back. Later, Last.fm ending the session signs it out, the pane says why,
// and the scrobble waits for the next authorisation.
TEST_F(Feedback, ScrobblesWaitForLastfmAndThePreferencesSayWhatWaitsAndWhy) {
    signInToLastfm();
    startSignedIn();
    ASSERT_EQ(sandbox.setSwitch("lastfm-refuse", "on"), std::nullopt);
    clickRowPlay(3);
    ASSERT_TRUE(waitForPlaying("Just Past Thirty"));
    controller->PC().setRuntime(20);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return controller->scrobbleDelivery() && controller->scrobbleDelivery()->waiting() == 1;
        },
        5000));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "state" / ScrobbleJournal::kFileName));
    controller->showPreferencesWichTag(Tag::PreferencesPane::lastfm);
    const PreferencesOutlets& p = controller->preferencesWindow()->outlets();
    EXPECT_TRUE(p.lastfmWaiting->isVisible());
    EXPECT_EQ(p.lastfmWaiting->text(), "1 scrobble(s) waiting to be sent");
    EXPECT_FALSE(p.lastfmSessionNotice->isVisible());
    EXPECT_EQ(scrobbles(), 0u);

    ASSERT_EQ(sandbox.setSwitch("lastfm-refuse", "off"), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scrobbles() == 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.lastfmWaiting->isHidden(); }, 2000));

    ASSERT_EQ(sandbox.setSwitch("lastfm-session-invalid", "on"), std::nullopt);
    trigger(window->menus().controlsMenu, "next");
    ASSERT_TRUE(waitForPlaying("The Long Tone"));
    controller->PC().setRuntime(150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.lastfmSessionNotice->isVisible(); }, 5000));
    EXPECT_FALSE(settings->settings()->sessionLastfm());
    EXPECT_EQ(p.authorizeLastfmBtn->text(), "Authorize");
    EXPECT_EQ(p.lastfmWaiting->text(), "1 scrobble(s) waiting to be sent");
    EXPECT_EQ(scrobbles(), 1u);
}

}  // namespace
}  // namespace quorvi::test
