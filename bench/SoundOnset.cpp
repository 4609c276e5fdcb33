// Time from a command's start to the first sound it makes on a PulseAudio source (a null sink's
// monitor). Records the source, waits until it flows and is silent, starts the command and prints
// the milliseconds to the first sample above the threshold, then the command's process id: the
// command is left running (a player keeps playing for whoever measures it next).
//
//   sound_onset <source> <command> [arguments...]
//
// Prints "<ms> <pid>", or "none <pid>" when nothing is heard within 15 s.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 48000;
// About -36 dBFS: well above the null sink's digital silence, well below any tune at a usual
// volume.
constexpr int kThreshold = 500;
constexpr auto kQuietBefore = std::chrono::milliseconds(300);
constexpr auto kGiveUp = std::chrono::seconds(15);

pid_t spawn(const std::vector<std::string>& command, int outFd) {
    std::vector<char*> argv;
    for (const auto& a : command) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Reads what the recorder has sent; returns the samples and when they arrived, or false at its end.
bool readChunk(int fd, std::vector<std::int16_t>& samples, Clock::time_point& arrived) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) {
        samples.clear();
        arrived = Clock::now();
        return true;
    }
    static char buffer[8192];
    static std::size_t carried = 0;  // an odd byte left from the last read
    ssize_t n = ::read(fd, buffer + carried, sizeof buffer - carried);
    arrived = Clock::now();
    if (n <= 0) {
        return false;
    }
    const std::size_t bytes = carried + static_cast<std::size_t>(n);
    samples.resize(bytes / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(static_cast<unsigned char>(buffer[2 * i]) |
                                       (static_cast<unsigned char>(buffer[2 * i + 1]) << 8)));
    }
    carried = bytes % 2;
    if (carried) {
        buffer[0] = buffer[bytes - 1];
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: sound_onset <source> <command> [arguments...]\n");
        return 2;
    }
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return 1;
    }
    const pid_t recorder = spawn({"parec", "-d", argv[1], "--raw", "--format=s16le", "--channels=1",
                                  "--rate=" + std::to_string(kRate), "--latency-msec=5"},
                                 pipeFds[1]);
    ::close(pipeFds[1]);
    if (recorder < 0) {
        std::fprintf(stderr, "sound_onset: parec did not start\n");
        return 1;
    }
    const int fd = pipeFds[0];
    std::vector<std::int16_t> samples;
    Clock::time_point arrived;

    // The source flows and has been quiet for a while: whatever is heard next is the command's.
    const auto settleDeadline = Clock::now() + std::chrono::seconds(10);
    Clock::time_point quietSince{};
    bool flowing = false;
    while (!flowing || Clock::now() - quietSince < kQuietBefore) {
        if (!readChunk(fd, samples, arrived) || Clock::now() > settleDeadline) {
            std::fprintf(stderr, "sound_onset: the source %s is not quiet\n", argv[1]);
            ::kill(recorder, SIGTERM);
            ::waitpid(recorder, nullptr, 0);
            return 1;
        }
        if (samples.empty()) {
            continue;
        }
        bool loud = false;
        for (auto s : samples) {
            loud = loud || std::abs(s) > kThreshold;
        }
        if (!flowing || loud) {
            quietSince = arrived;
        }
        flowing = true;
    }

    const auto started = Clock::now();
    const pid_t command = spawn(std::vector<std::string>(argv + 2, argv + argc), -1);
    if (command < 0) {
        std::fprintf(stderr, "sound_onset: %s did not start\n", argv[2]);
        ::kill(recorder, SIGTERM);
        ::waitpid(recorder, nullptr, 0);
        return 1;
    }
    double heardMs = -1;
    while (heardMs < 0 && Clock::now() - started < kGiveUp) {
        if (!readChunk(fd, samples, arrived)) {
            break;
        }
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (std::abs(samples[i]) > kThreshold) {
                // The sample came this many sample periods before the last one of its read.
                const double before = static_cast<double>(samples.size() - 1 - i) / kRate;
                heardMs = std::chrono::duration<double, std::milli>(arrived - started).count() -
                          before * 1000;
                break;
            }
        }
    }
    // A short-lived command (a media-key press) is reaped; a player is left running.
    ::waitpid(command, nullptr, WNOHANG);
    ::kill(recorder, SIGTERM);
    ::waitpid(recorder, nullptr, 0);
    if (heardMs < 0) {
        std::printf("none %d\n", static_cast<int>(command));
    } else {
        std::printf("%.0f %d\n", heardMs, static_cast<int>(command));
    }
    return 0;
}
