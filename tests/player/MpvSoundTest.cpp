// Run by with-pulseaudio.sh: mpv plays into a private PulseAudio's null sink, whose monitor parec
// records.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "MpvFixture.h"
#include "SinkRecording.h"

namespace quorvi::test {
namespace {

using namespace std::chrono_literals;

// The level of the sink, 10 ms at a time, recorded on a thread of its own so that the pipe from
// parec never fills while the test waits on the player.
class SinkLevels {
public:
    struct Slice {
        Clock::time_point at;
        double level;
    };

    explicit SinkLevels(const std::string& source) : _recording(source) {
        _thread = std::thread([this] { record(); });
    }
    ~SinkLevels() {
        _stop = true;
        _thread.join();
    }
    bool started() const { return _recording.started(); }
    // parec sends nothing for its first second or two: a test that starts the sound before then
    // has no record of the level before its change.
    bool waitUntilLive(std::chrono::milliseconds within) const {
        for (const auto until = Clock::now() + within; Clock::now() < until;) {
            if (!slices().empty()) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    std::vector<Slice> slices() const {
        std::lock_guard lock(_mutex);
        return _slices;
    }

private:
    void record() {
        constexpr std::size_t kSlice = SinkRecording::kRate / 100;
        std::vector<std::int16_t> samples;
        Clock::time_point arrived;
        double sum = 0;
        std::size_t count = 0;
        while (!_stop && _recording.read(samples, arrived)) {
            for (std::size_t i = 0; i < samples.size(); ++i) {
                sum += double(samples[i]) * samples[i];
                if (++count == kSlice) {
                    std::lock_guard lock(_mutex);
                    _slices.push_back({SinkRecording::sampleTime(arrived, i, samples.size()),
                                       std::sqrt(sum / kSlice)});
                    sum = 0;
                    count = 0;
                }
            }
        }
    }

    SinkRecording _recording;
    std::atomic<bool> _stop{false};
    mutable std::mutex _mutex;
    std::vector<Slice> _slices;
    std::thread _thread;
};

// The level of the middle slice of those given: robust to the partial slices at a change.
double medianLevel(std::vector<double> levels) {
    if (levels.empty()) {
        return 0;
    }
    std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
    return levels[levels.size() / 2];
}

class MpvSound : public MpvFixture {
protected:
    void SetUp() override { makePlayer(into("pulse")); }
};

// The fade steps reach the ear while it runs, not a buffer's length later (cut off by the pause
// before they are heard), and the sound kept in the output while paused is not the faded one: the
// resume starts at full level.
TEST_F(MpvSound, PauseFadeIsHeardAndResumeStartsAtFullLevel) {
    record().setVolume(1);
    // Recorded from before the stream starts: a sink already playing a long buffer alone mixes in
    // long blocks and takes a while to serve a recording that asks for short ones.
    SinkLevels levels("soak.monitor");
    ASSERT_TRUE(levels.started());
    ASSERT_TRUE(levels.waitUntilLive(5s)) << "the sink's monitor sends nothing";
    player->play(audio("tone-500s.wav"));
    ASSERT_TRUE(waitForPosition(1.0, 10s));
    loop.runFor(600ms);

    const auto paused = Clock::now();
    player->pause();
    ASSERT_TRUE(waitForReport("paused"));
    loop.runFor(600ms);
    const auto resumed = Clock::now();
    player->play();
    loop.runFor(600ms);

    const std::vector<SinkLevels::Slice> slices = levels.slices();
    std::vector<double> before;
    for (const auto& s : slices) {
        if (s.at < paused - 50ms) {
            before.push_back(s.level);
        }
    }
    ASSERT_GE(before.size(), 20u);
    std::nth_element(before.begin(), before.begin() + before.size() / 2, before.end());
    const double full = before[before.size() / 2];
    ASSERT_GT(full, 1000) << "the tone is not heard on the sink";

    int faded = 0;
    for (const auto& s : slices) {
        if (s.at > paused && s.at < resumed && s.level > 0.05 * full && s.level < 0.7 * full) {
            ++faded;
        }
    }
    EXPECT_GE(faded, 5) << "the fade was not heard before the pause";

    auto onset = std::find_if(slices.begin(), slices.end(), [&](const SinkLevels::Slice& s) {
        return s.at > resumed && s.level > 0.05 * full;
    });
    ASSERT_NE(onset, slices.end()) << "nothing heard after the resume";
    // The slice the sound starts in is partly silence; the next 50 ms are the resumed sound. The
    // tune changes note every half second through 20 ms of quiet, which may fall among them: they
    // are judged by their middle level. A replay of the faded sound would hold all of them low.
    ASSERT_GE(slices.end() - onset, 6);
    std::vector<double> first;
    for (auto s = onset + 1; s != onset + 6; ++s) {
        first.push_back(s->level);
    }
    EXPECT_GT(medianLevel(first), 0.8 * full) << "the resume did not start at full level";
}

// The listener's volume is heard from the start of a stream, and each step of it is heard when
// taken, not once the output's buffer has run out.
TEST_F(MpvSound, VolumeIsHeardFromTheStartAndEachStepAtOnce) {
    record().setVolume(0.25f);
    SinkLevels levels("soak.monitor");
    ASSERT_TRUE(levels.started());
    ASSERT_TRUE(levels.waitUntilLive(5s)) << "the sink's monitor sends nothing";
    player->play(audio("tone-500s.wav"));
    ASSERT_TRUE(waitForPosition(1.0, 10s));
    loop.runFor(300ms);

    const auto raised = Clock::now();
    player->player().setVolume(1);
    loop.runFor(700ms);
    const auto lowered = Clock::now();
    player->player().setVolume(0.5);
    loop.runFor(500ms);

    const std::vector<SinkLevels::Slice> slices = levels.slices();
    // The recorded tone dips for a slice now and then: each phase is judged by its middle level,
    // and the quiet one by its loudest slice.
    auto levelBetween = [&](Clock::time_point from, Clock::time_point to) {
        std::vector<double> phase;
        for (const auto& s : slices) {
            if (s.at > from && s.at < to) {
                phase.push_back(s.level);
            }
        }
        return medianLevel(phase);
    };
    const double full = levelBetween(raised + 200ms, lowered);
    ASSERT_GT(full, 1000) << "the tone is not heard on the sink";

    auto onset = std::find_if(slices.begin(), slices.end(),
                              [&](const SinkLevels::Slice& s) { return s.level > 0.05 * full; });
    ASSERT_NE(onset, slices.end());
    // The slices' times are those of their arrival less the recording's short delay: the raise
    // may show in the slice just before it.
    double loudest = 0;
    for (auto s = onset; s != slices.end() && s->at < raised - 20ms; ++s) {
        loudest = std::max(loudest, s->level);
    }
    EXPECT_GT(loudest, 0.15 * full);
    EXPECT_LT(loudest, 0.35 * full) << "a quarter of the volume was not a quarter of the sound";

    // The server mixes a little ahead of the sink: heard within 50 ms.
    EXPECT_GT(levelBetween(raised + 50ms, raised + 150ms), 0.9 * full) << "the raise is late";
    EXPECT_NEAR(levelBetween(lowered + 50ms, lowered + 150ms), 0.5 * full, 0.08 * full)
        << "the lowering is late";
}

// mpv tells the position only as it hands the server more sound, and an item's length once the
// last of it is decoded, a buffer before it is heard. The reported position runs on with the sound,
// neither back nor in leaps, and each end is told as the sound ends: that of an item held at its
// end, and that of one that runs on into the stream prepared after it.
TEST_F(MpvSound, PositionRunsWithTheSoundAndEachEndIsToldWhenHeard) {
    struct Case {
        const char* track;
        double seconds;
        const char* prepared;  // or null
    };
    for (const Case& c : {Case{"tone-4s.wav", 4, nullptr}, Case{"tone-3s.mp3", 3, "tone-2s.mp3"}}) {
        SCOPED_TRACE(c.track);
        SinkLevels levels("soak.monitor");
        ASSERT_TRUE(levels.started());
        ASSERT_TRUE(levels.waitUntilLive(5s)) << "the sink's monitor sends nothing";
        const auto asked = Clock::now();
        start(c.track);
        if (c.prepared) {
            player->prepare(audio(c.prepared));
        }
        ASSERT_TRUE(waitForReport("next", std::chrono::seconds(int(c.seconds) + 10)));
        const auto ended = Clock::now();

        const std::vector<SinkLevels::Slice> slices = levels.slices();
        auto onset = std::find_if(slices.begin(), slices.end(), [&](const SinkLevels::Slice& s) {
            return s.at > asked && s.level > SinkRecording::kAudible;
        });
        ASSERT_NE(onset, slices.end()) << "nothing heard";
        const double toldAfter = std::chrono::duration<double>(ended - onset->at).count();
        EXPECT_NEAR(toldAfter, c.seconds, 0.3) << "the end was not told as it was heard";

        const std::vector<double>& at = reports.positions;
        ASSERT_GE(at.size(), std::size_t(c.seconds * 5));
        for (std::size_t i = 1; i < at.size(); ++i) {
            // Ten reports a second: a step is a tenth of a second, give or take the clock's
            // corrections as mpv tells where the sound is.
            EXPECT_GE(at[i], at[i - 1]) << "back at report " << i;
            EXPECT_LE(at[i] - at[i - 1], 0.4) << "a leap at report " << i;
        }
        EXPECT_GT(at.back(), c.seconds - 0.2) << "the end told before the position came to it";
    }
}

}  // namespace
}  // namespace quorvi::test
