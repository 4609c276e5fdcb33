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
// the window and controller as the app's main() does, with the sandbox's addresses, mpv into a null
// output and credentials in memory (no keyring needed). Both clocks are the system-wide monotonic
// one, so "spawn to main()" is the loader's share (with libmpv's codecs, some 250 shared objects)
// and "main() to ..." is ours. A widget counts as painted when its paint event has returned (the
// pixels are in the window's backing store; the flush to the screen follows in the same pass). We
// run our own child rather than quorvi-demo because the paint can only be seen reliably from
// inside the process, and the demo's single-instance lock and keyring would tie the bench to the
// desktop it runs on.
//
// RSS is the steady memory figure. PSS splits shared library pages among every process mapping
// them, this bench's own parent included, so it moves with whatever else runs.
#include <fcntl.h>
#include <spawn.h>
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
#include "player/MpvEngine.h"
#include "sandbox/SandboxServer.h"
#include "settings/Settings.h"

extern char** environ;

namespace {

using namespace quorvi;
using Clock = std::chrono::steady_clock;

long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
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
        }
        if (!content && o.lockView->isHidden() && within(widget, o.Controls0)) {
            content = t;
        }
        if (!rows && within(widget, o.tableview) && withinCell(widget)) {
            rows = t;
        }
        if (onPaint) {
            onPaint();
        }
    }

    MainWindow* window = nullptr;
    long long firstPaint = 0, gate = 0, content = 0, rows = 0;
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

// argv: --child <sandbox address> <token or "-">
int child(long long entered, char** argv) {
    const std::string site = argv[2];
    const std::string token = argv[3];
    const bool signedIn = token != "-";

    std::string pattern = (std::filesystem::temp_directory_path() / "quorvi-start-XXXXXX").string();
    const std::filesystem::path dir = ::mkdtemp(pattern.data());
    int status = 1;
    {
        int qtArgc = 1;
        WatchingApplication app(qtArgc, argv);
        QApplication::setApplicationName(QStringLiteral("Quorvi"));
        QApplication::setQuitOnLastWindowClosed(false);

        Settings settings({dir / "defaults", nullptr, "0123456789abcdef0123456789abcdef"});
        if (signedIn) {
            settings.settings()->setToken(token);
            settings.settings()->setUser_id(100500);
            settings.saveSettings();
        }

        QtScheduler scheduler;
        MpvEngine::Options audio;
        audio.audioOutput = "null";
        AppServices services;
        services.settings = &settings;
        services.scheduler = &scheduler;
        services.http = std::make_shared<CurlHttpClient>();
        services.browser = std::make_shared<NoBrowser>();
        services.mediaEngine = MpvEngine::create(scheduler, audio);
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

        MainWindow window;
        AppController controller(std::move(services), window);
        app.window = &window;

        // Done once what this start waits for is painted; then the events settle before the
        // memory is read, as an idle app would sit.
        bool settling = false;
        app.onPaint = [&] {
            const bool done = signedIn ? app.content && app.rows : app.gate != 0;
            if (done && !settling) {
                settling = true;
                QTimer::singleShot(std::chrono::milliseconds(2000), &app,
                                   [] { QApplication::quit(); });
            }
        };
        // A start that never gets there still ends.
        QTimer::singleShot(std::chrono::seconds(30), &app, [] { QApplication::quit(); });
        window.show();
        QApplication::exec();

        std::printf("main %lld\nfirst %lld\ngate %lld\ncontent %lld\nrows %lld\n", entered,
                    app.firstPaint, app.gate, app.content, app.rows);
        std::printf("rss %ld\npss %ld\nrowsShown %d\n", procValueKiB("/proc/self/status", "VmRSS"),
                    procValueKiB("/proc/self/smaps_rollup", "Pss"),
                    window.outlets().tableview->numberOfRows());
        std::fflush(stdout);
        status = settling ? 0 : 1;
    }
    std::filesystem::remove_all(dir);
    return status;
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

std::optional<Run> spawnChild(const std::string& self, const std::string& site,
                              const std::string& token, const std::filesystem::path& logFile) {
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
    std::vector<std::string> args{self, "--child", site, token};
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    Run run;
    pid_t pid;
    run.spawned = nowNs();
    const int spawned = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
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

}  // namespace

int main(int argc, char** argv) {
    const long long entered = nowNs();
    if (argc == 4 && std::string(argv[1]) == "--child") {
        return child(entered, argv);
    }
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    if (runs <= 0 || runs > 100) {
        std::fprintf(stderr, "usage: %s [runs per case, 1 to 100]\n", argv[0]);
        return 2;
    }
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::filesystem::path logFile = std::filesystem::temp_directory_path() /
                                          ("quorvi-start-" + std::to_string(::getpid()) + ".log");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::printf("app_start_bench: %d runs per case, platform %s, mpv with a null output\n", runs,
                platform ? platform : "(default)");

    bool failed = false;
    for (const Case& c :
         {Case{"signed out, 8-track sandbox", 0, false}, Case{"signed in, 8-track list", 0, true},
          Case{"signed in, 10,000-track list", 10000, true}}) {
        sandbox::Options options;
        options.librarySize = c.librarySize;
        sandbox::SandboxServer server(options);
        const std::string token = c.signedIn ? server.state().issueVkToken() : "-";
        std::vector<double> execToMain, toFirst, toDecided, toRows, mainToDecided, mainToRows, rss,
            pss;
        long shownRows = 0;
        for (int i = 0; i < runs; ++i) {
            auto run = spawnChild(self, server.baseUrl(), token, logFile);
            if (!run) {
                failed = true;
                continue;
            }
            const char* decided = c.signedIn ? "content" : "gate";
            execToMain.push_back(run->ms("main"));
            toFirst.push_back(run->ms("first"));
            toDecided.push_back(run->ms(decided));
            mainToDecided.push_back((run->at(decided) - run->at("main")) / 1e6);
            if (c.signedIn) {
                toRows.push_back(run->ms("rows"));
                mainToRows.push_back((run->at("rows") - run->at("main")) / 1e6);
            }
            rss.push_back(run->at("rss") / 1024.0);
            pss.push_back(run->at("pss") / 1024.0);
            shownRows = run->at("rowsShown");
        }
        std::printf("\n%s (%ld rows in the table)\n", c.name, shownRows);
        report("  spawn to main()", execToMain);
        report("  spawn to first paint of the window", toFirst);
        report(c.signedIn ? "  spawn to content painted" : "  spawn to sign-in gate painted",
               toDecided);
        report(c.signedIn ? "  main() to content painted" : "  main() to sign-in gate painted",
               mainToDecided);
        if (c.signedIn) {
            report("  spawn to first rows painted", toRows);
            report("  main() to first rows painted", mainToRows);
        }
        report("  idle RSS, 2 s after", rss, "MiB");
        report("  idle PSS, 2 s after", pss, "MiB");
    }
    std::filesystem::remove(logFile);
    return failed ? 1 : 0;
}
