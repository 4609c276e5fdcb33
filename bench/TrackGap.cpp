// The silence between tracks that run into each other, recorded from a PulseAudio source (a null
// sink's monitor). Starts the command, records for the given seconds, and prints the longest run
// of silence between the first and the last sound heard, in milliseconds, then how many runs of
// silence longer than 2 ms there were.
//
//   track_gap <source> <seconds> <command> [arguments...]
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SinkRecording.h"

using namespace quorvi::test;

namespace {

// A tone's samples dip below the threshold around each zero crossing for a sample or two.
constexpr long kGapSamples = SinkRecording::kRate / 500;  // 2 ms

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: track_gap <source> <seconds> <command> [arguments...]\n");
        return 2;
    }
    SinkRecording recording(argv[1]);
    if (!recording.started()) {
        std::fprintf(stderr, "track_gap: parec did not start\n");
        return 1;
    }
    std::vector<std::int16_t> samples;
    Clock::time_point arrived;
    // What the recorder holds from before the command is not the command's.
    recording.read(samples, arrived);
    const auto end = Clock::now() + std::chrono::duration<double>(std::atof(argv[2]));
    const pid_t command = spawnCommand(std::vector<std::string>(argv + 3, argv + argc));
    if (command < 0) {
        std::fprintf(stderr, "track_gap: %s did not start\n", argv[3]);
        return 1;
    }
    bool heard = false;
    long quiet = 0, longest = 0, gaps = 0;
    while (Clock::now() < end) {
        if (!recording.read(samples, arrived)) {
            break;
        }
        for (auto s : samples) {
            if (std::abs(s) > SinkRecording::kAudible) {
                // A silence counts once sound follows it: the end of the recording is not a gap.
                if (heard && quiet > kGapSamples) {
                    ++gaps;
                    longest = std::max(longest, quiet);
                }
                heard = true;
                quiet = 0;
            } else if (heard) {
                ++quiet;
            }
        }
    }
    ::waitpid(command, nullptr, 0);
    if (!heard) {
        std::fprintf(stderr, "track_gap: nothing heard\n");
        return 1;
    }
    std::printf("%.1f %ld\n", 1000.0 * static_cast<double>(longest) / SinkRecording::kRate, gaps);
    return 0;
}
