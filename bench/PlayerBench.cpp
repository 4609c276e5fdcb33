// The cost of playing through the player controller, next to mpv's own player on the same stream.
// Plays sandbox audio for a while (60 s by default) with a null audio output in a child process
// of its own, and prints that process's CPU time and peak resident memory; then the same for
// Debian's mpv, once as `mpv --no-video --ao=null` and once with the options our engine sets.
//
//   player_bench [seconds]
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/RunLoop.h"
#include "player/MpvEngine.h"
#include "player/PlayerController.h"
#include "sandbox/SandboxServer.h"
#include "settings/Settings.h"

extern char** environ;

namespace {

using namespace quorvi;

// Counts the reports, as a delegate that does nothing else would.
class CountingDelegate : public PlayerDelegate {
public:
    void durationTrack(double) override { ++reports; }
    void isPlayerPlaying(bool) override { ++reports; }
    void bufferingTrack(double) override { ++reports; }
    void runtimeTrack(double, const std::string&, bool) override { ++reports; }
    void nextTrack() override { ++reports; }
    void repeatedTrack() override { ++reports; }
    void failedTrack() override { ++reports; }
    long reports = 0;
};

// The child: plays the address through PlayerController for this long.
int play(const std::string& address, int seconds) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvi-bench-XXXXXX").string();
    std::filesystem::path dir = ::mkdtemp(pattern.data());
    int status = 1;
    {
        Settings settings({dir / "defaults", nullptr, "0123456789abcdef0123456789abcdef"});
        RunLoop loop;
        MpvEngine::Options options;
        options.audioOutput = "null";
        auto engine = MpvEngine::create(loop, options);
        if (engine) {
            PlayerController player(std::move(engine), loop, &settings);
            CountingDelegate delegate;
            player.setDelegate(&delegate);
            player.play(address);
            loop.runFor(std::chrono::seconds(seconds));
            status = delegate.reports > 0 ? 0 : 1;
        }
    }
    std::filesystem::remove_all(dir);
    return status;
}

struct Cost {
    double cpuSeconds;
    long peakKiB;
    double wallSeconds;
};

// Runs the command as a child and reads what it cost from the kernel's own accounting.
std::optional<Cost> measure(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const auto& a : command) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    // posix_spawn shares our memory until exec, so the child's peak is its own.
    pid_t pid;
    auto start = std::chrono::steady_clock::now();
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return std::nullopt;
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    auto seconds = [](timeval t) { return t.tv_sec + t.tv_usec / 1e6; };
    return Cost{seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

void print(const char* what, const std::optional<Cost>& cost) {
    if (!cost) {
        std::printf("%-34s failed or not installed\n", what);
        return;
    }
    std::printf("%-34s cpu %.3f s  peak rss %ld KiB  (wall %.1f s)\n", what, cost->cpuSeconds,
                cost->peakKiB, cost->wallSeconds);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--play") {
        return play(argv[2], std::atoi(argv[3]));
    }
    int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    if (seconds <= 0 || seconds > 500) {
        std::fprintf(stderr, "usage: %s [seconds, 1 to 500]\n", argv[0]);
        return 2;
    }
    sandbox::SandboxServer server;
    const std::string address = server.streamsBaseUrl() + "/audio/tone-500s.wav";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string span = std::to_string(seconds);

    std::printf("player_bench: %d s of %s, null audio output\n", seconds, "tone-500s.wav");
    auto ours = measure({self, "--play", address, span});
    print("PlayerController + MpvEngine", ours);
    auto plain = measure({"mpv", "--no-config", "--no-terminal", "--no-video", "--ao=null",
                          "--length=" + span, address});
    print("mpv --no-video --ao=null", plain);
    auto matched = measure(
        {"mpv", "--no-config", "--no-terminal", "--no-video", "--ao=null", "--vo=null", "--ytdl=no",
         "--load-scripts=no", "--load-stats-overlay=no", "--load-osd-console=no",
         "--load-auto-profiles=no", "--osc=no", "--keep-open=no", "--length=" + span, address});
    print("mpv with our engine's options", matched);
    if (ours && plain && plain->cpuSeconds > 0) {
        std::printf("cpu ratio to mpv --no-video --ao=null: %.2f (target at most 1.20)\n",
                    ours->cpuSeconds / plain->cpuSeconds);
    }
    if (ours && matched && matched->cpuSeconds > 0) {
        std::printf("cpu ratio to mpv with our options:     %.2f\n",
                    ours->cpuSeconds / matched->cpuSeconds);
    }
    return ours ? 0 : 1;
}
