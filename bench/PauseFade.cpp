// What a listener hears of a pause and the resume after it, recorded from a PulseAudio source (a
// null sink's monitor) while a tune plays. Runs the pause command, then, once the sink has been
// silent for a second, the resume command, and prints:
//   fade <ms from the pause command to the level falling below 90 % of the tune's>
//   silent <ms from the pause command to silence>
//   resume <ms from the resume command to sound> <level of its first 50 ms, % of the tune's>
//        <lowest level of a 10 ms slice in that time, %>
// A fade left in the output's buffer and played again on resume would hold the whole of the first
// 50 ms low. The sandbox's tune changes note every half second through 20 ms of quiet, which about
// one resume in seven meets there: the first level is the middle one of its five 10 ms slices,
// which such a dip cannot move, and the lowest slice is told beside it.
// With PAUSE_FADE_TRACE set, every 10 ms level after the pause goes to standard error.
//
//   pause_fade <source> <pause command> -- <resume command>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SinkRecording.h"

using namespace quorvi::test;

namespace {

constexpr std::size_t kSlice = SinkRecording::kRate / 100;  // 10 ms

// Root mean square of consecutive 10 ms slices, each stamped with the time of its last sample.
class SliceLevels {
public:
    struct Slice {
        Clock::time_point at;
        double level;
        bool loud;
    };

    // Adds a read; returns the slices it completed.
    std::vector<Slice> add(const std::vector<std::int16_t>& samples, Clock::time_point arrived) {
        std::vector<Slice> done;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const double s = samples[i];
            _sum += s * s;
            _loud = _loud || std::abs(samples[i]) > SinkRecording::kAudible;
            if (++_count == kSlice) {
                done.push_back({SinkRecording::sampleTime(arrived, i, samples.size()),
                                std::sqrt(_sum / kSlice), _loud});
                _sum = 0;
                _count = 0;
                _loud = false;
            }
        }
        return done;
    }

private:
    double _sum = 0;
    std::size_t _count = 0;
    bool _loud = false;
};

double ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void runCommand(const std::vector<std::string>& command) {
    const pid_t pid = spawnCommand(command);
    if (pid > 0) {
        ::waitpid(pid, nullptr, 0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> pause, resume;
    bool second = false;
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--" && !second) {
            second = true;
        } else {
            (second ? resume : pause).push_back(argv[i]);
        }
    }
    if (argc < 2 || pause.empty() || resume.empty()) {
        std::fprintf(stderr, "usage: pause_fade <source> <pause command> -- <resume command>\n");
        return 2;
    }
    SinkRecording recording(argv[1]);
    if (!recording.started()) {
        std::fprintf(stderr, "pause_fade: parec did not start\n");
        return 1;
    }
    std::vector<std::int16_t> samples;
    Clock::time_point arrived;
    SliceLevels slices;
    const auto giveUp = Clock::now() + std::chrono::seconds(20);

    // The tune's level: the median of half a second of loud slices.
    std::vector<double> levels;
    while (levels.size() < 50) {
        if (!recording.read(samples, arrived) || Clock::now() > giveUp) {
            std::fprintf(stderr, "pause_fade: nothing plays on %s\n", argv[1]);
            return 1;
        }
        for (const auto& slice : slices.add(samples, arrived)) {
            if (slice.loud) {
                levels.push_back(slice.level);
            } else {
                levels.clear();
            }
        }
    }
    std::nth_element(levels.begin(), levels.begin() + 25, levels.end());
    const double full = levels[25];

    const auto paused = Clock::now();
    runCommand(pause);
    double fadeMs = -1, silentMs = -1;
    Clock::time_point quietSince{};
    while (Clock::now() < giveUp) {
        if (!recording.read(samples, arrived)) {
            return 1;
        }
        for (const auto& slice : slices.add(samples, arrived)) {
            if (slice.at < paused) {
                continue;
            }
            if (std::getenv("PAUSE_FADE_TRACE")) {
                std::fprintf(stderr, "%.0f %.0f\n", ms(paused, slice.at), 100 * slice.level / full);
            }
            if (fadeMs < 0 && slice.level < 0.9 * full) {
                fadeMs = ms(paused, slice.at) - 10;
            }
            if (slice.loud) {
                silentMs = -1;
                quietSince = {};
            } else if (silentMs < 0) {
                silentMs = ms(paused, slice.at) - 10;
                quietSince = slice.at;
            }
        }
        if (silentMs >= 0 && arrived - quietSince > std::chrono::seconds(1)) {
            break;
        }
    }
    if (silentMs < 0) {
        std::fprintf(stderr, "pause_fade: still sounding after the pause\n");
        return 1;
    }

    const auto resumed = Clock::now();
    runCommand(resume);
    double onsetMs = -1;
    std::vector<double> first;
    while (first.size() < 5 && Clock::now() < giveUp + std::chrono::seconds(10)) {
        if (!recording.read(samples, arrived)) {
            return 1;
        }
        for (const auto& slice : slices.add(samples, arrived)) {
            if (slice.at < resumed || (onsetMs < 0 && !slice.loud)) {
                continue;
            }
            if (onsetMs < 0) {
                // The slice the sound starts in is partly silence: the level counts from the next.
                onsetMs = ms(resumed, slice.at) - 10;
                continue;
            }
            if (first.size() < 5) {
                first.push_back(slice.level);
            }
        }
    }
    if (first.size() < 5) {
        std::fprintf(stderr, "pause_fade: nothing heard after the resume\n");
        return 1;
    }
    const double lowest = *std::min_element(first.begin(), first.end());
    std::nth_element(first.begin(), first.begin() + 2, first.end());
    const double firstLevel = first[2];
    std::printf("fade %.0f\nsilent %.0f\nresume %.0f %.0f %.0f\n", fadeMs, silentMs, onsetMs,
                100 * firstLevel / full, 100 * lowest / full);
    return 0;
}
