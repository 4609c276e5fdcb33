// Time from a command's start to the first sound it makes on a PulseAudio source (a null sink's
// monitor). Records the source, waits until it flows and is silent, starts the command and prints
// the milliseconds to the first sample above the threshold of a sound that lasts (a click of a
// millisecond, such as a paused stream's last samples let out as the next one starts, is not the
// command's sound), then the command's process id: the command is left running (a player keeps
// playing for whoever measures it next).
//
//   sound_onset <source> <command> [arguments...]
//
// Prints "<ms> <pid>", or "none <pid>" when nothing is heard within 15 s.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "SinkRecording.h"

using namespace quorvi::test;

namespace {

constexpr auto kQuietBefore = std::chrono::milliseconds(300);
constexpr auto kGiveUp = std::chrono::seconds(15);
// A sound lasts when it is still loud this long after it began, with no gap longer than kGap (a
// tone's loud samples come every half period).
constexpr auto kLasting = std::chrono::milliseconds(20);
constexpr auto kGap = std::chrono::milliseconds(5);

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: sound_onset <source> <command> [arguments...]\n");
        return 2;
    }
    SinkRecording recording(argv[1]);
    if (!recording.started()) {
        std::fprintf(stderr, "sound_onset: parec did not start\n");
        return 1;
    }
    std::vector<std::int16_t> samples;
    Clock::time_point arrived;

    // The source flows and has been quiet for a while: whatever is heard next is the command's.
    const auto settleDeadline = Clock::now() + std::chrono::seconds(10);
    Clock::time_point quietSince{};
    bool flowing = false;
    while (!flowing || Clock::now() - quietSince < kQuietBefore) {
        if (!recording.read(samples, arrived) || Clock::now() > settleDeadline) {
            std::fprintf(stderr, "sound_onset: the source %s is not quiet\n", argv[1]);
            return 1;
        }
        if (samples.empty()) {
            continue;
        }
        bool loud = false;
        for (auto s : samples) {
            loud = loud || std::abs(s) > SinkRecording::kAudible;
        }
        if (!flowing || loud) {
            quietSince = arrived;
        }
        flowing = true;
    }

    const auto started = Clock::now();
    const pid_t command = spawnCommand(std::vector<std::string>(argv + 2, argv + argc));
    if (command < 0) {
        std::fprintf(stderr, "sound_onset: %s did not start\n", argv[2]);
        return 1;
    }
    double heardMs = -1;
    std::optional<Clock::time_point> began, lastLoud;
    while (heardMs < 0 && Clock::now() - started < kGiveUp) {
        if (!recording.read(samples, arrived)) {
            break;
        }
        for (std::size_t i = 0; i < samples.size() && heardMs < 0; ++i) {
            const auto at = SinkRecording::sampleTime(arrived, i, samples.size());
            if (lastLoud && at - *lastLoud > kGap) {
                began.reset();
                lastLoud.reset();
            }
            if (std::abs(samples[i]) <= SinkRecording::kAudible || at < started) {
                continue;
            }
            if (!began) {
                began = at;
            }
            lastLoud = at;
            if (at - *began >= kLasting) {
                heardMs = std::chrono::duration<double, std::milli>(*began - started).count();
            }
        }
    }
    // A short-lived command (a media-key press) is reaped; a player is left running.
    ::waitpid(command, nullptr, WNOHANG);
    if (heardMs < 0) {
        std::printf("none %d\n", static_cast<int>(command));
    } else {
        std::printf("%.0f %d\n", heardMs, static_cast<int>(command));
    }
    return 0;
}
