/*
 * Runs the whole application and operates it over D-Bus as a desktop's MPRIS media panel would.
 * Requests go out through the client, and their effects are read back from the bus, the player,
 * the window's controls, the stored settings and the sandbox's Last.fm reports. Settings a test
 * needs at launch are saved before startWithPanel, which starts the controller and then connects
 * the panel. Playback and signals arrive in their own time, so most results are polled with a time
 * limit.
 */
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QImage>
#include <QUrl>
#include <filesystem>

#include "ListFixture.h"
#include "MprisClient.h"
#include "controls/ToggleButtons.h"

namespace quorvi::test {
namespace {

using Client = MprisClient;

// The controller offering its media controls on the test world's private bus, and a media panel
// there.
class MediaControls : public ListFixture {
protected:
    // The process id keeps test processes running side by side from claiming the same bus name.
    // The letter before it is needed because a part of a D-Bus name may not start with a digit.
    MediaControls() { mprisName = "quorvi.test.p" + std::to_string(::getpid()); }

    void startWithPanel() {
        startSignedIn();
        ASSERT_NE(controller->mediaControls(), nullptr) << logged.joined();
        // The panel finds the player by the standard MPRIS prefix followed by the name chosen in
        // the constructor.
        panel =
            std::make_unique<Client>(QString::fromStdString("org.mpris.MediaPlayer2." + mprisName));
    }

    QString status() { return panel->get(Client::kPlayer, "PlaybackStatus").toString(); }
    // Each poll sends a new Get, so it tests the current property and not the signals received
    // earlier.
    bool waitForStatus(const QString& expected) {
        return QTest::qWaitFor([&] { return status() == expected; }, 5000);
    }
    QString trackId() {
        return qvariant_cast<QDBusObjectPath>(panel->metadata().value("mpris:trackid")).path();
    }
    // The path the panel is told for the track of this row.
    QString pathOfRow(int row) const {
        // The row must hold a track that has both ids, since all three are dereferenced without a
        // check.
        const TrackRef item = controller->lists().shownItem(row);
        return mprisTrackPath(*owner_id(*item), *id(*item));
    }
    // Takes seconds and sends the microseconds MPRIS uses: 20 becomes 20000000.
    void setPosition(const QString& track, double seconds) {
        panel->call(
            Client::kPlayer, "SetPosition",
            {QVariant::fromValue(QDBusObjectPath(track)), static_cast<qlonglong>(seconds * 1e6)});
    }
    bool waitForSeekTo(qlonglong microseconds) {
        return QTest::qWaitFor(
            [&] {
                // Looks through all the jumps so far for an exact match, so later signals cannot
                // hide the one wanted.
                for (qlonglong at : panel->seeks()) {
                    if (at == microseconds) {
                        return true;
                    }
                }
                return false;
            },
            5000);
    }

    std::unique_ptr<Client> panel;
};

TEST_F(MediaControls, ThePanelDrivesThePlayerAndSeesWhatPlays) {
    signInToLastfm();
    startWithPanel();
    EXPECT_EQ(status(), "Stopped");
    EXPECT_EQ(trackId(), mprisNoTrackPath());

    // With nothing loaded, Play starts the list.
    panel->call(Client::kPlayer, "Play");
    ASSERT_TRUE(waitForPlaying("One Second"));

    // This track lasts 31 s, so the jump to 20 s further down lands past its middle at 15.5 s.
    clickRowPlay(3);
    ASSERT_TRUE(waitForPlaying("Just Past Thirty"));
    ASSERT_TRUE(waitForStatus("Playing"));
    // Waits for the new track's id first, so that the metadata read next does not still describe
    // the previous track.
    ASSERT_TRUE(QTest::qWaitFor([&] { return trackId() == pathOfRow(3); }, 5000));
    QVariantMap shown = panel->metadata();
    EXPECT_EQ(shown.value("xesam:title").toString(), "Just Past Thirty");
    EXPECT_EQ(qdbus_cast<QStringList>(shown.value("xesam:artist")),
              QStringList{"Loopback Quartet"});
    EXPECT_NEAR(shown.value("mpris:length").toLongLong() / 1e6, 31, 0.5);

    // The art, once found, is a picture in the cache folder.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->metadata().contains("mpris:artUrl"); }, 10000));
    const QUrl art(panel->metadata().value("mpris:artUrl").toString());
    ASSERT_TRUE(art.isLocalFile());
    const std::filesystem::path artFile = art.toLocalFile().toStdString();
    EXPECT_EQ(artFile.parent_path(), dir.path() / "art");
    // QImage is null when a file cannot be decoded, so this shows that the file holds a real
    // picture.
    EXPECT_FALSE(QImage(art.toLocalFile()).isNull());

    // PlayPause, Pause and Stop pause; Play and PlayPause resume.
    panel->call(Client::kPlayer, "PlayPause");
    ASSERT_TRUE(waitForPaused());
    ASSERT_TRUE(waitForStatus("Paused"));
    // Counted before PlayPause is sent again. It also shows that the Play which started the list
    // was not logged as a toggle.
    EXPECT_EQ(logged.count("Play/pause pressed."), 1);
    panel->call(Client::kPlayer, "Play");
    ASSERT_TRUE(waitForPlaying("Just Past Thirty"));
    panel->call(Client::kPlayer, "Stop");
    ASSERT_TRUE(waitForPaused());
    // Sent while already paused. If Pause acted as a toggle, playback would resume here and the
    // PlayPause after it would stop it, failing the wait.
    panel->call(Client::kPlayer, "Pause");
    panel->call(Client::kPlayer, "PlayPause");
    ASSERT_TRUE(waitForPlaying("Just Past Thirty"));
    // Checks the change signal; the polling above only proved that the property reads correctly
    // when asked.
    ASSERT_TRUE(panel->waitForChangeOf("PlaybackStatus"));

    // Past the middle: the jump is announced, and the track is heard long enough to scrobble.
    setPosition(pathOfRow(3), 20);
    ASSERT_TRUE(waitForSeekTo(20'000'000));
    EXPECT_GT(controller->PC().player().currentTime(), 19);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scrobbles() == 1; }, 5000));

    panel->call(Client::kPlayer, "Next");
    ASSERT_TRUE(waitForPlaying("The Long Tone"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return trackId() == pathOfRow(4); }, 5000));
    EXPECT_EQ(logged.count("Ffwd pressed."), 1);
    // One picture at a time in the cache.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !std::filesystem::exists(artFile); }, 10000));

    panel->call(Client::kPlayer, "Previous");
    ASSERT_TRUE(waitForPlaying("Just Past Thirty"));
    EXPECT_EQ(logged.count("Rewind pressed."), 1);
}

TEST_F(MediaControls, SettingsFromThePanelAreTheTogglesAndTheToggleReachThePanel) {
    startWithPanel();
    auto* shuffleButton = taggedView<ShuffleButton>(o().Controls2, Tag::Transport::shuffle);
    auto* repeatButton = taggedView<RepeatButton>(o().Controls2, Tag::Transport::repeat);
    QMenu* controls = window->menus().controlsMenu;

    // set returns once the reply is in, and the checks below do not wait, so each change must be
    // complete by then.
    panel->set("Shuffle", true);
    panel->set("LoopStatus", QStringLiteral("Track"));
    panel->set("Volume", 0.5);
    {
        auto stored = openSettings()->settings();
        EXPECT_TRUE(stored->shuffle());
        EXPECT_TRUE(stored->repeat());
        EXPECT_FLOAT_EQ(stored->volume(), 0.5f);
    }
    EXPECT_TRUE(shuffleButton->flag());
    EXPECT_TRUE(itemWithTag(controls, Tag::ControlsMenu::shuffle)->isChecked());
    EXPECT_TRUE(repeatButton->flag());
    EXPECT_TRUE(itemWithTag(controls, Tag::ControlsMenu::repeat)->isChecked());
    EXPECT_DOUBLE_EQ(o().volume->doubleValue(), 0.5);
    EXPECT_NEAR(controller->PC().player().volume(), 0.5, 1e-6);

    // The window's toggles and steps, in turn, reach the panel.
    trigger(controls, "shuffle");
    trigger(controls, "repeat");
    controller->increaseVolume(nullptr);
    EXPECT_FALSE(panel->get(Client::kPlayer, "Shuffle").toBool());
    // Repeat on is "Track" and repeat off is "Playlist".
    EXPECT_EQ(panel->get(Client::kPlayer, "LoopStatus").toString(), "Playlist");
    // One volume step is 0.1, from 0.5 to 0.6.
    EXPECT_NEAR(panel->get(Client::kPlayer, "Volume").toDouble(), 0.6, 1e-6);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Volume was changed last, so it must be in the newest signal, which may arrive after
            // the Get replies.
            const auto changes = panel->changes();
            return !changes.empty() && changes.back().contains("Volume");
        },
        5000));
    EXPECT_FALSE(openSettings()->settings()->shuffle());
}

TEST_F(MediaControls, ARepeatedTrackIsAJumpToItsStartNotANewTrack) {
    signInToLastfm();
    settings->settings()->setRepeat(true);
    settings->saveSettings();
    startWithPanel();
    clickRowPlay(0);
    ASSERT_TRUE(waitForPlaying("One Second"));
    // Two jumps mean the one-second track has started over twice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->seeks().size() >= 2; }, 10000));
    for (qlonglong at : panel->seeks()) {
        EXPECT_EQ(at, 0);
    }
    EXPECT_EQ(currentTitle(), "One Second");
    // Still one report after at least two restarts, so a repeat does not count as a new track.
    EXPECT_EQ(nowPlayingReports(), 1u);
    EXPECT_EQ(trackId(), pathOfRow(0));
}

TEST_F(MediaControls, TheListenersSeekIsAnnounced) {
    startWithPanel();
    RuntimeSlider* slider = dragTimeSliderOfLongTrack();
    // Gives a wrongly sent signal time to arrive; without this the list could be empty merely
    // because it was read too soon.
    settle();
    EXPECT_TRUE(panel->seeks().empty()) << "a drag is no jump yet";
    releaseTimeSlider(slider);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->seeks().size() == 1; }, 5000));
    // Playback goes on after the release, so the slider may have moved slightly; one second is
    // allowed for that.
    EXPECT_NEAR(panel->seeks()[0] / 1e6, slider->doubleValue(), 1);
}

}  // namespace
}  // namespace quorvi::test
