#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvi::test {

using Clock = std::chrono::steady_clock;

// Starts a command with standard input from /dev/null, standard error dropped and standard output
// to outFd (or dropped when negative). Returns its process id, -1 if it cannot be started.
pid_t spawnCommand(const std::vector<std::string>& command, int outFd = -1);

// A live recording of a PulseAudio source (a null sink's monitor) through parec: mono 16-bit
// samples at kRate, each read stamped with when it arrived.
class SinkRecording {
public:
    static constexpr int kRate = 48000;
    // A sample louder than this is sound: about -36 dBFS, well above the null sink's digital
    // silence and well below any tune at a usual volume.
    static constexpr int kAudible = 500;

    explicit SinkRecording(const std::string& source);
    ~SinkRecording();
    SinkRecording(const SinkRecording&) = delete;
    SinkRecording& operator=(const SinkRecording&) = delete;

    bool started() const { return _recorder > 0; }
    // Waits up to a second for the recorder, then takes all it has sent; false at its end. No
    // samples when nothing came in that second.
    bool read(std::vector<std::int16_t>& samples, Clock::time_point& arrived);
    // When sample i of a read arriving at `arrived` with n samples was recorded.
    static Clock::time_point sampleTime(Clock::time_point arrived, std::size_t i, std::size_t n);

private:
    pid_t _recorder = -1;
    int _fd = -1;
    char _buffer[8192];
    std::size_t _carried = 0;  // an odd byte left from the last read
};

}  // namespace quorvi::test
