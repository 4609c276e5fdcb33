// The application's start against the sandbox: process start to the first painted window with the
// sign-in gate decided (no token: the gate; token stored: the content), and to the first painted
// rows of the 8-track and the 10,000-track list; then the idle memory (RSS, PSS) with each list
// shown and events settled.
//
//   app_start_bench [runs per case, default 5]
//
// Each run is a fresh process: the bench spawns itself in a child mode, so the dynamic loading of
// Qt, mpv and the rest is paid every time, as a real start pays it. The parent holds the sandbox
// and takes the clock just before posix_spawn; the child takes it first thing in main() and builds
// the window and controller as the app's main() does, with the sandbox's addresses and mpv into a
// null output. Both clocks are the system-wide monotonic one, so "spawn to main()" is the loader's
// share and "main() to ..." is ours. A widget counts as painted when its paint event has returned
// (the pixels are in the window's backing store; the flush to the screen follows in the same pass).
// We run our own child rather than quorvi-demo because the paint can only be seen reliably from
// inside the process, and the demo's single-instance lock would tie the bench to the desktop it
// runs on.
//
// The credentials live where the app keeps them: in a Secret Service. The bench runs itself in a
// private session bus with a fresh gnome-keyring (as the tests do), so the developer's own keyring
// is never touched; without dbus-run-session or gnome-keyring-daemon it says so and keeps them in
// memory.
//
// RSS is the steady memory figure. PSS splits shared library pages among every process mapping
// them, this bench's own parent included, so it moves with whatever else runs. CPU is the child's
// own user and system time up to the frame, loader included: on a busy machine it moves less than
// the wall-clock figures.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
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

#include "app/AppController.h"
#include "app/MainWindow.h"
#include "app/platform/QtScheduler.h"
#include "base/CurlHttpClient.h"
#include "controls/TableCellView.h"
#include "player/DeferredEngine.h"
#include "player/MpvEngine.h"
#include "sandbox/SandboxServer.h"
#include "settings/SecretServiceStore.h"
#include "settings/Settings.h"

extern char** environ;

namespace {

using namespace quorvi;
using Clock = std::chrono::steady_clock;

constexpr const char* kSuffix = "0123456789abcdef0123456789abcdef";
// The bench's own items, in its private keyring.
constexpr const char* kBenchSchema = "com.zandel.quorvi.bench";
// The issue's targets: the first decided frame at most 0.55 times the GTK peer's start on this
// machine, and the idle memory with the 10,000-track list.
constexpr double kFrameTargetMs = 35;
constexpr double kIdleTargetMiB = 60;

long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// This process's user and system time so far, loader included.
long long cpuNs() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto ns = [](const timeval& t) { return t.tv_sec * 1'000'000'000LL + t.tv_usec * 1000LL; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

Settings::Options settingsOptions(const std::filesystem::path& dir, bool keyring) {
    return Settings::Options{
        .defaultsFile = dir / "defaults",
        .credentials = keyring ? std::make_shared<SecretServiceStore>(
                                     kBenchSchema, Settings::kKeyringAnswerTimeout)
                               : nullptr,
        .archiveKeySuffix = kSuffix,
    };
}

// --- The child: one start of the app.

class NoBrowser : public Browser {
public:
    void openURL(const std::string&) override {}
};

bool within(const QObject* object, const QObject* ancestor) {
    for (; object; object = object->parent()) {
        if (object == ancestor) {
            return true;
        }
    }
    return false;
}

bool withinCell(const QObject* object) {
    for (; object; object = object->parent()) {
        if (qobject_cast<const TableCellView*>(object)) {
            return true;
        }
    }
    return false;
}

// Sees every paint event return, and notes the first of each kind we wait for.
class WatchingApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        const bool paint = event->type() == QEvent::Paint;
        const bool result = QApplication::notify(receiver, event);
        if (paint && window && receiver->isWidgetType()) {
            painted(static_cast<QWidget*>(receiver));
        }
        return result;
    }

    void painted(QWidget* widget) {
        const long long t = nowNs();
        const MainWindowOutlets& o = window->outlets();
        if (!firstPaint) {
            firstPaint = t;
        }
        if (!gate && o.lockView->isVisible() && within(widget, o.lockView)) {
            gate = t;
            gateCpu = cpuNs();
        }
        if (!content && o.lockView->isHidden() && within(widget, o.Controls0)) {
            content = t;
            contentCpu = cpuNs();
        }
        if (!rows && within(widget, o.tableview) && withinCell(widget)) {
            rows = t;
        }
        if (onPaint) {
            onPaint();
        }
    }

    MainWindow* window = nullptr;
    long long firstPaint = 0, gate = 0, content = 0, rows = 0, gateCpu = 0, contentCpu = 0;
    std::function<void()> onPaint;
};

long procValueKiB(const char* file, const char* key) {
    std::ifstream in(file);
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::atol(line.c_str() + prefix.size());
        }
    }
    return -1;
}

bool mapsLibrary(const char* name) {
    std::ifstream in("/proc/self/maps");
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(name) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// argv: --child <sandbox address> <settings folder> <token in memory, or "-": in the keyring or
// none> <"in" or "out">
int child(long long entered, char** argv) {
    const std::string site = argv[2];
    const std::filesystem::path dir = argv[3];
    const std::string token = argv[4];
    const bool signedIn = std::string(argv[5]) == "in";
    const bool keyring = std::getenv("QUORVI_BENCH_KEYRING") != nullptr;

    // In the order of the app's main().
    Settings::configureSharedInstance([dir, keyring] { return settingsOptions(dir, keyring); });
    Settings::prepareSharedInstance();

    int qtArgc = 1;
    WatchingApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvi"));
    QApplication::setQuitOnLastWindowClosed(false);

    MainWindow window;
    CurlHttpClient::preload();
    QtScheduler scheduler;
    MpvEngine::Options audio;
    audio.audioOutput = "null";
    AppServices services;
    services.settings = Settings::sharedInstance();
    if (token != "-") {
        services.settings->settings()->setToken(token);
        services.settings->settings()->setUser_id(100500);
    }
    services.scheduler = &scheduler;
    services.http = std::make_shared<CurlHttpClient>();
    services.browser = std::make_shared<NoBrowser>();
    // As the app makes it: mpv only when first needed.
    services.mediaEngine = std::make_unique<DeferredEngine>(
        scheduler, [&scheduler, audio] { return MpvEngine::create(scheduler, audio); },
        [] { MpvEngine::loadLibrary(); });
    services.vk = VkConfig{
        .methodEndpoint = site + "/method/",
        .authorizePage = site + "/authorize",
        .appId = "4242",
        .relayPage = site + "/auth/",
        .webSite = site + "/vk/",
        .requestTimeout = std::chrono::seconds(5),
        .pictureTimeout = std::chrono::seconds(5),
    };
    services.lastfm = LastfmConfig{
        .endpoint = site + "/2.0/",
        .authorizePage = site + "/api/auth/",
        .apiKey = "sandbox-lastfm-api-key",
        .sharedSecret = "sandbox-lastfm-shared-secret",
        .requestTimeout = std::chrono::seconds(5),
        .pictureTimeout = std::chrono::seconds(5),
    };
    services.urlScheme = "com.zandel.quorvi.sandbox";
    services.supportPage = site + "/support";
    services.trackPage = site + "/track";
    services.authorCredit = "Sandbox Author";
    services.authorProfilePage = site + "/vk/author";

    AppController controller(std::move(services), window);
    app.window = &window;

    // Done once what this start waits for is painted; then the events settle before the memory is
    // read, as an idle app would sit.
    bool settling = false;
    app.onPaint = [&] {
        const bool done = signedIn ? app.content && app.rows : app.gate != 0;
        if (done && !settling) {
            settling = true;
            QTimer::singleShot(std::chrono::milliseconds(2000), &app, [] { QApplication::quit(); });
        }
    };
    // A start that never gets there still ends.
    QTimer::singleShot(std::chrono::seconds(30), &app, [] { QApplication::quit(); });
    window.show();
    QApplication::exec();

    std::printf("main %lld\nfirst %lld\ngate %lld\ncontent %lld\nrows %lld\n", entered,
                app.firstPaint, app.gate, app.content, app.rows);
    std::printf("gateCpu %lld\ncontentCpu %lld\n", app.gateCpu, app.contentCpu);
    std::printf(
        "rss %ld\npss %ld\nanon %ld\nfile %ld\nthreads %ld\nmpv %d\nrowsShown %d\n",
        procValueKiB("/proc/self/status", "VmRSS"), procValueKiB("/proc/self/smaps_rollup", "Pss"),
        procValueKiB("/proc/self/status", "RssAnon"), procValueKiB("/proc/self/status", "RssFile"),
        procValueKiB("/proc/self/status", "Threads"), mapsLibrary("libmpv") ? 1 : 0,
        window.outlets().tableview->numberOfRows());
    std::fflush(stdout);
    return settling ? 0 : 1;
}

// --- The parent: spawns the runs and prints the figures.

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

// Writes what a start finds stored: the settings file, and the token in the keyring (or none).
void storeSettings(const std::filesystem::path& dir, bool keyring,
                   const std::optional<std::string>& token) {
    Settings settings(settingsOptions(dir, keyring));
    settings.settings()->setToken(token);
    settings.settings()->setUser_id(token ? 100500 : 0);
    settings.saveSettings();
}

// Runs this bench again inside a private session bus with an unlocked gnome-keyring and a fresh
// home, the way the tests get theirs; false when the tools are not installed.
std::optional<int> runInPrivateKeyring(const std::string& self, int argc, char** argv) {
    if (std::system("command -v dbus-run-session >/dev/null && "
                    "command -v gnome-keyring-daemon >/dev/null") != 0) {
        return std::nullopt;
    }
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
    ::setenv("QUORVI_BENCH_KEYRING", "1", 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string config =
        std::string("--config-file=") + QUORVI_SOURCE_DIR + "/tests/support/session-bus.conf";
    std::vector<std::string> args{
        "dbus-run-session",
        config,
        "--",
        "sh",
        "-c",
        "printf bench | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "
        "exec \"$0\" \"$@\"",
        self};
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    std::vector<char*> raw;
    for (const auto& a : args) {
        raw.push_back(const_cast<char*>(a.c_str()));
    }
    raw.push_back(nullptr);
    pid_t pid;
    int status = 1;
    if (::posix_spawnp(&pid, raw[0], nullptr, nullptr, raw.data(), environ) == 0) {
        ::waitpid(pid, &status, 0);
    }
    std::filesystem::remove_all(world);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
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
    const long long entered = nowNs();
    if (argc == 6 && std::string(argv[1]) == "--child") {
        return child(entered, argv);
    }
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    if (runs <= 0 || runs > 100) {
        std::fprintf(stderr, "usage: %s [runs per case, 1 to 100]\n", argv[0]);
        return 2;
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const bool keyring = std::getenv("QUORVI_BENCH_KEYRING") != nullptr;
    if (!keyring) {
        if (std::optional<int> status = runInPrivateKeyring(self, argc, argv)) {
            return *status;
        }
    }
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    const std::filesystem::path logFile = std::filesystem::temp_directory_path() /
                                          ("quorvi-start-" + std::to_string(::getpid()) + ".log");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::printf(
        "app_start_bench: %d runs per case, platform %s, mpv with a null output, "
        "credentials %s\n",
        runs, platform ? platform : "(default)",
        keyring ? "in a private gnome-keyring" : "in memory (no keyring tools)");

    bool failed = false;
    double signedOutFrame = 0, signedInFrame = 0, bigListRss = 0;
    for (const Case& c :
         {Case{"signed out, 8-track sandbox", 0, false}, Case{"signed in, 8-track list", 0, true},
          Case{"signed in, 10,000-track list", 10000, true}}) {
        sandbox::Options options;
        options.librarySize = c.librarySize;
        sandbox::SandboxServer server(options);
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quorvi-start-XXXXXX").string();
        const std::filesystem::path dir = ::mkdtemp(pattern.data());
        const std::optional<std::string> token =
            c.signedIn ? std::optional(server.state().issueVkToken()) : std::nullopt;
        storeSettings(dir, keyring, token);
        std::vector<double> execToMain, toFirst, toDecided, cpuToDecided, toRows, mainToDecided,
            mainToRows, rss, pss, anon, file, threads;
        long shownRows = 0, contentBeforeGate = 0, mpvLoaded = 0;
        for (int i = 0; i < runs; ++i) {
            auto run = spawnChild({self, "--child", server.baseUrl(), dir.string(),
                                   keyring || !token ? "-" : *token, c.signedIn ? "in" : "out"},
                                  logFile);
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
        storeSettings(dir, keyring, std::nullopt);
        std::filesystem::remove_all(dir);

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
        } else if (c.librarySize > 0) {
            signedInFrame = median(toDecided);
            bigListRss = median(rss);
        }
    }
    std::printf(
        "\ntargets (medians): first decided frame %.1f ms signed out, %.1f ms signed in "
        "(at most %.0f ms); idle RSS with 10,000 tracks %.1f MiB (at most %.0f MiB)\n",
        signedOutFrame, signedInFrame, kFrameTargetMs, bigListRss, kIdleTargetMiB);
    std::filesystem::remove(logFile);
    return failed ? 1 : 0;
}
