/*
 * Drives a PlaybackState through its setters and checks the signals it sends and the values it
 * then holds. A recorder turns each signal into a line of text, so one list comparison covers
 * which signals came, with what values and in what order. A setter is silent when its value stays
 * the same, while a start is told each time. The last test follows how playing, loading and the
 * started track together decide what is heard.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "app/PlaybackState.h"

namespace quorvi::test {
namespace {

// Every signal of the state, written down as it comes.
struct Heard {
    QStringList said;

    // The lambdas capture this and have no context object, so the recorder must stay at one
    // address and the state must send nothing once it is gone.
    explicit Heard(PlaybackState& state) {
        QObject::connect(&state, &PlaybackState::playingChanged,
                         [this](bool on) { said << QStringLiteral("playing %1").arg(on); });
        QObject::connect(&state, &PlaybackState::loadingChanged,
                         [this](bool on) { said << QStringLiteral("loading %1").arg(on); });
        QObject::connect(&state, &PlaybackState::trackStarted,
                         [this](const TrackRef& track, double length) {
                             said << QStringLiteral("started %1 %2")
                                         .arg(QString::fromStdString(title(*track).value_or("")))
                                         .arg(length);
                         });
        QObject::connect(&state, &PlaybackState::lengthChanged,
                         [this](double s) { said << QStringLiteral("length %1").arg(s); });
        QObject::connect(&state, &PlaybackState::positionChanged,
                         [this](double s, const QString& text) {
                             said << QStringLiteral("at %1 %2").arg(s).arg(text);
                         });
        QObject::connect(&state, &PlaybackState::jumped,
                         [this](double s) { said << QStringLiteral("jumped %1").arg(s); });
        QObject::connect(&state, &PlaybackState::volumeChanged, [this](VolumeLevel v) {
            said << QStringLiteral("volume %1").arg(v.level());
        });
        QObject::connect(&state, &PlaybackState::shuffleChanged,
                         [this](bool on) { said << QStringLiteral("shuffle %1").arg(on); });
        QObject::connect(&state, &PlaybackState::repeatChanged,
                         [this](bool on) { said << QStringLiteral("repeat %1").arg(on); });
    }
};

// Each call makes a new item, so two tracks with the same title are still different pointers.
TrackRef track(const char* name) {
    return std::make_shared<const TrackItem>(TrackItem{{"title", name}});
}

TEST(PlaybackStateTest, SignalsComeOnlyWhenAValueChanges) {
    PlaybackState state(VolumeLevel(0.5), false, true);
    Heard heard(state);

    // A fresh state is not playing, so this is silent; of the next two calls only the first is
    // told.
    state.setPlaying(false);
    state.setPlaying(true);
    state.setPlaying(true);
    state.setVolume(VolumeLevel(0.5));
    state.setVolume(VolumeLevel(7));  // kept at the loudest
    // The 7 was cut to 2, so this is the same value and adds no second volume line.
    state.setVolume(VolumeLevel(2));
    state.setShuffle(false);
    state.setShuffle(true);
    state.setRepeat(true);
    state.setRepeat(false);
    state.setPosition(1.5, QStringLiteral("0:01"));
    state.setPosition(1.5, QStringLiteral("0:01"));
    state.setPosition(1.5, QStringLiteral("-2:59"));  // the other form of the same moment
    // The length begins at 0, so only the 10 is told, and once.
    state.setLength(0);
    state.setLength(10);
    state.setLength(10);

    EXPECT_EQ(heard.said, (QStringList{"playing 1", "volume 2", "shuffle 1", "repeat 0",
                                       "at 1.5 0:01", "at 1.5 -2:59", "length 10"}));
    EXPECT_TRUE(state.playing());
    EXPECT_EQ(state.volume(), VolumeLevel(2));
    EXPECT_TRUE(state.shuffle());
    EXPECT_FALSE(state.repeat());
}

// Each start is news, even of the track that played before; it ends the loading and puts the
// position back at the start.
TEST(PlaybackStateTest, EveryStartIsToldAndEndsTheLoading) {
    PlaybackState state(VolumeLevel(1), false, false);
    Heard heard(state);
    const TrackRef tone = track("Tone");

    state.setLoading(true);
    // The loading ends first: loading 0 comes before the started line.
    state.startTrack(tone, 180);
    state.setPosition(12, QStringLiteral("0:12"));
    state.jumpTo(0);
    state.startTrack(tone, 180);
    // 12 was told before, yet it is told again: the position did not stay at 12 through the jump
    // and the start.
    state.setPosition(12, QStringLiteral("0:12"));

    EXPECT_EQ(heard.said, (QStringList{"loading 1", "loading 0", "started Tone 180", "at 12 0:12",
                                       "jumped 0", "started Tone 180", "at 12 0:12"}));
    EXPECT_EQ(state.track(), tone);
    EXPECT_EQ(state.length(), 180);
    EXPECT_FALSE(state.loading());
}

// The pause mark's rule: a row shows it only while its own track is heard.
TEST(PlaybackStateTest, ATrackIsHeardOnlyWhileItPlaysAndNoOtherIsChosen) {
    PlaybackState state(VolumeLevel(1), false, false);
    const TrackRef tone = track("Tone");
    const TrackRef hum = track("Hum");
    EXPECT_FALSE(state.isHeard(*tone)) << "nothing started";

    state.setPlaying(true);
    state.startTrack(tone, 180);
    EXPECT_TRUE(state.isHeard(*tone));
    EXPECT_FALSE(state.isHeard(*hum));

    state.setPlaying(false);
    EXPECT_FALSE(state.isHeard(*tone)) << "paused";
    state.setPlaying(true);
    // Playing is still true and tone is still the started track; the loading alone makes it
    // unheard.
    state.setLoading(true);
    EXPECT_FALSE(state.isHeard(*tone)) << "another track chosen";
    // No setLoading(false) is needed: the start ends the loading and puts hum in tone's place.
    state.startTrack(hum, 60);
    EXPECT_FALSE(state.isHeard(*tone));
    EXPECT_TRUE(state.isHeard(*hum));
}

}  // namespace
}  // namespace quorvi::test
