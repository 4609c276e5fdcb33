// The application's start against the sandbox: process start to the first painted window with the
// sign-in gate decided (no token: the gate; token stored: the content), and to the first painted
// rows of the 8-track and the 10,000-track list; then the idle memory (RSS, PSS) with each list
// shown and events settled.
//
//   app_start_bench [runs per case, default 9]
//
// Each run is a fresh process, app_start_child: the demo's own start (the same launch() that
// quorvi-demo runs, the same libraries loaded), watched from inside the process, where the paint
// can be seen. The bench holds a sandbox on free ports, named to the child through
// QUORVI_SANDBOX_PORT as the walks name it, and takes the clock just before
// posix_spawn; the child takes it first thing in main(). Both clocks are the system-wide monotonic
// one, so "spawn to main()" is the loader's share and "main() to ..." is ours.
//
// The bench runs in a private world, as the tests do: a fresh home and runtime folder (the demo's
// settings, its single-instance lock and its desktop entry go there), and a private session bus
// with a fresh gnome-keyring holding the token, so the developer's own desktop is never touched.
// Without dbus-run-session or gnome-keyring-daemon it says so and runs with no bus at all, the
// token handed to the child to hold in memory.
//
// RSS is the steady memory figure. PSS splits shared library pages among every process mapping
// them, this bench included, so it moves with whatever else runs. CPU is the child's own user and
// system time up to the frame, loader included: on a busy machine it moves less than the
// wall-clock figures.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sandbox/SandboxServer.h"
#include "settings/Settings.h"

extern char** environ;

namespace {

using namespace quorvi;

// The issue's targets: the first decided frame at most 0.55 times the GTK peer's start on this
// machine, and the idle memory with the 10,000-track list. The frame's target was set where a bare
// Qt window took 20 ms; as this machine's speed varies from day to day, each run also starts a
// bare Qt window between the app's starts and gives the frame as a multiple of it.
constexpr double kFrameTargetMs = 35;
constexpr double kBareWindowThenMs = 20;
constexpr double kIdleTargetMiB = 60;

long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Run {
    long long spawned = 0;
    std::map<std::string, long long> values;
    long long at(const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? 0 : it->second;
    }
    double ms(const std::string& key) const { return (at(key) - spawned) / 1e6; }
};

// Prints a failed start's log, which is kept out of the figures otherwise.
void showLog(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::fprintf(stderr, "%s", std::string(std::istreambuf_iterator<char>(in), {}).c_str());
}

std::optional<Run> spawnChild(const std::vector<std::string>& args,
                              const std::filesystem::path& logFile) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);

    Run run;
    pid_t pid;
    run.spawned = nowNs();
    const int spawned =
        ::posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a start did not finish (status %d); its log:\n", status);
        showLog(logFile);
        return std::nullopt;
    }
    std::istringstream lines(output);
    std::string key;
    long long value;
    while (lines >> key >> value) {
        run.values[key] = value;
    }
    return run;
}

void report(const char* what, std::vector<double> samples, const char* unit = "ms") {
    if (samples.empty()) {
        std::printf("%-44s no figures\n", what);
        return;
    }
    std::sort(samples.begin(), samples.end());
    std::printf("%-44s median %8.1f %s  min %8.1f %s  max %8.1f %s  (%zu runs)\n", what,
                samples[samples.size() / 2], unit, samples.front(), unit, samples.back(), unit,
                samples.size());
}

struct Case {
    const char* name;
    std::size_t librarySize;
    bool signedIn;
};

// What a start finds stored, in the demo's own settings and keyring items: the token, or none.
// Answers whether the keyring took it; if not, the child is handed it to hold in memory.
bool storeSettings(const std::optional<std::string>& token) {
    Settings settings(Settings::buildOptions());
    settings.settings()->setToken(token);
    settings.settings()->setUser_id(token ? 100500 : 0);
    settings.saveSettings();
    return Settings(Settings::buildOptions()).settings()->token() == token;
}

int runAndWait(std::vector<std::string> args) {
    std::vector<char*> raw;
    for (auto& a : args) {
        raw.push_back(a.data());
    }
    raw.push_back(nullptr);
    pid_t pid;
    int status = 1;
    if (::posix_spawnp(&pid, raw[0], nullptr, nullptr, raw.data(), environ) == 0) {
        ::waitpid(pid, &status, 0);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Runs this bench again in a private world: a fresh home and runtime folder, and a private session
// bus with an unlocked gnome-keyring (the tests' bus configuration), or no bus at all when the
// tools are not installed.
int runInPrivateWorld(const std::string& self, int argc, char** argv) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvi-bench-XXXXXX").string();
    const std::filesystem::path world = ::mkdtemp(pattern.data());
    for (const char* sub : {"home", "runtime"}) {
        std::filesystem::create_directory(world / sub);
        ::chmod((world / sub).c_str(), 0700);
    }
    ::setenv("HOME", (world / "home").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (world / "runtime").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (world / "home/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (world / "home/.local/share").c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    std::vector<std::string> args;
    if (std::system("command -v dbus-run-session >/dev/null && "
                    "command -v gnome-keyring-daemon >/dev/null") == 0) {
        ::setenv("QUORVI_BENCH_WORLD", "keyring", 1);
        args = {
            "dbus-run-session",
            std::string("--config-file=") + QUORVI_SOURCE_DIR + "/tests/support/session-bus.conf",
            "--",
            "sh",
            "-c",
            "printf bench | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "
            "exec \"$0\" \"$@\"",
            self};
    } else {
        ::setenv("QUORVI_BENCH_WORLD", "no bus", 1);
        // Nowhere: with none set, GLib would start a bus of its own under X.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
        args = {self};
    }
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    const int status = runAndWait(args);
    std::filesystem::remove_all(world);
    return status;
}

double median(std::vector<double> samples) {
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 9;
    if (argc > 2 || runs <= 0 || runs > 100) {
        std::fprintf(stderr, "usage: %s [runs per case, 1 to 100]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const char* world = std::getenv("QUORVI_BENCH_WORLD");
    if (!world) {
        return runInPrivateWorld(self.string(), argc, argv);
    }
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    const std::string child = (self.parent_path() / "app_start_child").string();
    const std::string bare = (self.parent_path() / "app_start_bare").string();
    std::vector<double> bareToMain, bareToFirst;
    const std::filesystem::path logFile = std::filesystem::temp_directory_path() /
                                          ("quorvi-start-" + std::to_string(::getpid()) + ".log");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::printf("app_start_bench: %d runs per case, platform %s, a private world with %s\n", runs,
                platform ? platform : "(default)",
                std::string(world) == "keyring" ? "the token in a private gnome-keyring"
                                                : "no session bus (the token in memory)");

    bool failed = false;
    double signedOutFrame = 0, bigListRss = 0;
    // The list's size comes after the frame: both signed-in cases' starts count for it.
    std::vector<double> signedInFrames;
    // The bare windows started beside each case's starts: a busy minute of this shared machine
    // slows both, so a case is measured against its own.
    std::vector<double> signedOutBare, signedInBare;
    for (const Case& c :
         {Case{"signed out, 8-track sandbox", 0, false}, Case{"signed in, 8-track list", 0, true},
          Case{"signed in, 10,000-track list", 10000, true}}) {
        sandbox::Options options;
        options.librarySize = c.librarySize;
        sandbox::SandboxServer server(options);
        // The demo finds the sandbox where the environment says, as the walks start it.
        ::setenv("QUORVI_SANDBOX_PORT", std::to_string(server.port()).c_str(), 1);
        const std::optional<std::string> token =
            c.signedIn ? std::optional(server.state().issueVkToken()) : std::nullopt;
        const bool kept = storeSettings(token);
        std::vector<double> execToMain, toFirst, toDecided, cpuToDecided, toRows, mainToDecided,
            mainToRows, rss, pss, anon, file, threads;
        long shownRows = 0, contentBeforeGate = 0, mpvLoaded = 0;
        std::vector<double>& caseBare = c.signedIn ? signedInBare : signedOutBare;
        for (int i = 0; i < runs; ++i) {
            std::vector<std::string> args{child, c.signedIn ? "in" : "out"};
            if (token && !kept) {
                args.push_back(*token);
            }
            if (auto floor = spawnChild({bare}, logFile)) {
                bareToMain.push_back(floor->ms("main"));
                bareToFirst.push_back(floor->ms("first"));
                caseBare.push_back(floor->ms("first"));
            }
            auto run = spawnChild(args, logFile);
            if (!run) {
                failed = true;
                continue;
            }
            const std::string decided = c.signedIn ? "content" : "gate";
            execToMain.push_back(run->ms("main"));
            toFirst.push_back(run->ms("first"));
            toDecided.push_back(run->ms(decided));
            cpuToDecided.push_back(run->at(decided + "Cpu") / 1e6);
            mainToDecided.push_back((run->at(decided) - run->at("main")) / 1e6);
            if (c.signedIn) {
                toRows.push_back(run->ms("rows"));
                mainToRows.push_back((run->at("rows") - run->at("main")) / 1e6);
            } else if (run->at("content") && run->at("content") < run->at("gate")) {
                ++contentBeforeGate;
            }
            rss.push_back(run->at("rss") / 1024.0);
            pss.push_back(run->at("pss") / 1024.0);
            anon.push_back(run->at("anon") / 1024.0);
            file.push_back(run->at("file") / 1024.0);
            threads.push_back(static_cast<double>(run->at("threads")));
            mpvLoaded += run->at("mpv");
            shownRows = run->at("rowsShown");
        }
        storeSettings(std::nullopt);

        std::printf("\n%s (%ld rows in the table)\n", c.name, shownRows);
        report("  spawn to main()", execToMain);
        report("  spawn to first paint of the window", toFirst);
        report(c.signedIn ? "  spawn to content painted (gate decided)"
                          : "  spawn to sign-in gate painted (decided)",
               toDecided);
        report("  CPU of the child to that frame", cpuToDecided);
        report(c.signedIn ? "  main() to content painted" : "  main() to sign-in gate painted",
               mainToDecided);
        if (c.signedIn) {
            report("  spawn to first rows painted", toRows);
            report("  main() to first rows painted", mainToRows);
        } else {
            std::printf("  content painted before the gate in %ld of %d runs\n", contentBeforeGate,
                        runs);
        }
        report("  idle RSS, 2 s after", rss, "MiB");
        report("  idle PSS, 2 s after", pss, "MiB");
        report("  idle RSS, anonymous", anon, "MiB");
        report("  idle RSS, files", file, "MiB");
        report("  idle threads", threads, "");
        std::printf("  mpv loaded while idle in %ld of %d runs\n", mpvLoaded, runs);

        if (!c.signedIn) {
            signedOutFrame = median(toDecided);
        } else {
            signedInFrames.insert(signedInFrames.end(), toDecided.begin(), toDecided.end());
        }
        if (c.librarySize > 0) {
            bigListRss = median(rss);
        }
    }
    std::printf("\na bare Qt window, between the starts above\n");
    report("  spawn to main()", bareToMain);
    report("  spawn to first paint", bareToFirst);
    const double floor = median(bareToFirst);
    const double signedInFrame = median(signedInFrames);
    std::printf(
        "\ntargets (medians): first decided frame %.1f ms signed out, %.1f ms signed in "
        "(at most %.0f ms); idle RSS with 10,000 tracks %.1f MiB (at most %.0f MiB)\n",
        signedOutFrame, signedInFrame, kFrameTargetMs, bigListRss, kIdleTargetMiB);
    const double signedOutFloor = median(signedOutBare), signedInFloor = median(signedInBare);
    if (floor > 0 && signedOutFloor > 0 && signedInFloor > 0) {
        std::printf(
            "as multiples of the bare window here (%.1f ms): %.2fx signed out, %.2fx signed in "
            "(the target is %.2fx: %.0f ms where a bare window took %.0f ms)\n",
            floor, signedOutFrame / floor, signedInFrame / floor,
            kFrameTargetMs / kBareWindowThenMs, kFrameTargetMs, kBareWindowThenMs);
        std::printf(
            "as multiples of the bare windows started between each case's own starts: %.2fx "
            "signed out (bare %.1f ms), %.2fx signed in (bare %.1f ms)\n",
            signedOutFrame / signedOutFloor, signedOutFloor, signedInFrame / signedInFloor,
            signedInFloor);
    }
    std::filesystem::remove(logFile);
    return failed ? 1 : 0;
}
