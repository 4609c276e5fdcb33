#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "MpvFixture.h"

namespace quorvi {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A list played back to back through a real audio output, as a listener leaves it running: each
// end of a track starts the next one from inside the report, as the app does. The null output of
// the other tests never blocks, so it cannot show races between mpv's pause at the end of an item
// and the load of the next; a PulseAudio null sink plays in real time and can.
class MpvSoak : public test::MpvFixture {
protected:
    // Short tracks, so that many ends fit in a few minutes, in every format the services send,
    // with a few longer ones among them.
    struct Track {
        std::string name;
        int seconds;
    };
    static std::vector<Track> list(int count) {
        static const char* const formats[] = {"mp3", "ogg", "wav"};
        static const int lengths[] = {1, 2, 1, 3, 2, 1, 2};
        std::vector<Track> tracks;
        for (int i = 0; i < count; ++i) {
            const int seconds = i % 33 == 20 ? 10 : lengths[i % std::size(lengths)];
            tracks.push_back({"tone-" + std::to_string(seconds) + "s." + formats[i % 3], seconds});
        }
        return tracks;
    }

    void SetUp() override {
        // The test command runs this under a private PulseAudio (tests/player/with-pulseaudio.sh).
        ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "needs a PulseAudio to play into";
        makePlayer(into("pulse"));
    }
};

// A listener that starts the next track the moment the player reports the end of one.
class PlayingOn : public test::RecordingDelegate {
public:
    std::function<void()> onNext;
    void nextTrack() override {
        RecordingDelegate::nextTrack();
        if (onNext) {
            onNext();
        }
    }
};

TEST_F(MpvSoak, HundredTracksBackToBackEachEndReported) {
    constexpr int kTracks = 100;
    const std::vector<Track> tracks = list(kTracks);

    PlayingOn listener;
    player->setDelegate(&listener);

    int current = -1;
    int ended = 0;
    Clock::time_point startedAt;
    std::size_t firstPosition = 0;  // the current track's first position report
    std::vector<std::string> missed;
    auto playNext = [&] {
        ++current;
        if (current < kTracks) {
            startedAt = Clock::now();
            firstPosition = listener.positions.size();
            player->play(audio(tracks[current].name));
        }
    };
    listener.onNext = [&] {
        const Track& track = tracks[current];
        // Played in real time: an end before the track's length has passed is no end.
        EXPECT_GE(Clock::now() - startedAt, std::chrono::milliseconds(track.seconds * 1000 - 300))
            << "track " << current << " " << track.name;
        ++ended;
        playNext();
    };

    playNext();
    // A few misses tell enough; a player that misses every end would otherwise take an hour.
    constexpr std::size_t kEnoughMisses = 5;
    while (current < kTracks && missed.size() < kEnoughMisses) {
        const int waitingOn = current;
        const Track& track = tracks[waitingOn];
        // Generous: the machine may be busy; a missed end never comes at all.
        const auto bound = std::chrono::seconds(track.seconds + 20);
        if (!loop.runUntil([&] { return current != waitingOn; }, bound)) {
            // Where it stopped tells the two kinds of stall apart: held at its start, or at its
            // end with the end untold.
            double furthest = 0;
            for (std::size_t i = firstPosition; i < listener.positions.size(); ++i) {
                furthest = std::max(furthest, listener.positions[i]);
            }
            std::ostringstream what;
            what << "track " << waitingOn << " " << track.name << ": no end after " << bound.count()
                 << " s, stopped at " << furthest << " s";
            missed.push_back(what.str());
            // The listener presses next, and the list goes on.
            playNext();
        }
    }

    EXPECT_EQ(ended, kTracks);
    for (const std::string& what : missed) {
        ADD_FAILURE() << what;
    }
    EXPECT_EQ(logged.lines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvi
