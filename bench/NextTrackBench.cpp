// Next to sound: the time from the controller's next to the new track's first position report,
// with sandbox audio streamed over loopback HTTP and mpv into a null output; also the part of it
// until the stream opened (the length report). One process, the app's controller signed in to the
// sandbox with its list on screen.
//
//   next_track_bench [repetitions, default 30]
//
// The reports are seen by a controller subclass that notes the time and hands each on unchanged,
// so the figure ends where the app's own handling of the report starts. The player's position
// timer starts when the stream opens and first fires one interval later; that interval is in the
// figure, as the listener sees it.
#include <fcntl.h>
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
#include <string>
#include <vector>

#include "app/AppController.h"
#include "app/MainWindow.h"
#include "app/platform/QtScheduler.h"
#include "base/CurlHttpClient.h"
#include "player/MpvEngine.h"
#include "sandbox/SandboxServer.h"
#include "settings/Settings.h"
#include "settings/SettingsSaver.h"

namespace {

using namespace quorvi;
using Clock = std::chrono::steady_clock;

class NoBrowser : public Browser {
public:
    void openURL(const std::string&) override {}
};

// The app's controller, noting when the player's reports arrive.
class TimedController : public AppController {
public:
    using AppController::AppController;

    void durationTrack(double seconds) override {
        if (!opened) {
            opened = Clock::now();
        }
        AppController::durationTrack(seconds);
    }
    void runtimeTrack(double seconds, const std::string& text, bool scrobble) override {
        if (!firstReport) {
            firstReport = Clock::now();
            firstSeconds = seconds;
        }
        AppController::runtimeTrack(seconds, text, scrobble);
    }
    void nextTrack() override {
        ++endedTracks;
        AppController::nextTrack();
    }

    // Forgets the last track's reports and asks for the next one.
    Clock::time_point timedNext() {
        opened.reset();
        firstReport.reset();
        const auto start = Clock::now();
        next(nullptr);
        return start;
    }

    std::optional<Clock::time_point> opened, firstReport;
    double firstSeconds = 0;
    int endedTracks = 0;
};

// Runs the event loop until the condition holds or the time is up.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds limit) {
    bool expired = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] { expired = true; });
    deadline.start(limit);
    while (!condition() && !expired) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    }
    return condition();
}

double ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void report(const char* what, std::vector<double> samples) {
    if (samples.empty()) {
        std::printf("%-40s no figures\n", what);
        return;
    }
    std::sort(samples.begin(), samples.end());
    std::printf("%-40s median %7.1f ms  min %7.1f ms  max %7.1f ms  (%zu)\n", what,
                samples[samples.size() / 2], samples.front(), samples.back(), samples.size());
}

int measure(int repetitions, sandbox::SandboxServer& server, const std::filesystem::path& dir,
            char** argv) {
    const std::string site = server.baseUrl();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    Settings settings({dir / "defaults", nullptr, "0123456789abcdef0123456789abcdef"});
    settings.settings()->setToken(server.state().issueVkToken());
    settings.settings()->setUser_id(100500);
    settings.settings()->setShuffle(false);
    settings.settings()->setRepeat(false);

    QtScheduler scheduler;
    MpvEngine::Options audio;
    audio.audioOutput = "null";
    SettingsSaver settingsSaver(settings);
    AppServices services;
    services.settings = &settings;
    services.settingsSaver = &settingsSaver;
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
        .endpoint = server.lastfmBaseUrl() + "/2.0/",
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
    if (!services.mediaEngine) {
        std::fprintf(stderr, "no mpv: nothing to measure\n");
        return 1;
    }

    MainWindow window;
    window.setGeometry(100, 80, 300, 600);
    TimedController controller(std::move(services), window);
    window.show();
    if (!waitFor([&] { return window.outlets().tableview->numberOfRows() > 0; },
                 std::chrono::seconds(10))) {
        std::fprintf(stderr, "the list never showed\n");
        return 1;
    }

    std::printf("next_track_bench: %d repetitions, sandbox audio over loopback, mpv ao=null\n",
                repetitions);
    std::vector<double> toOpened, toReport;
    int lost = 0, overlapped = 0;
    // The first start also brings mpv's demuxers and decoders in: shown, not counted.
    for (int i = -1; i < repetitions; ++i) {
        const int endedBefore = controller.endedTracks;
        const auto start = controller.timedNext();
        if (!waitFor([&] { return controller.firstReport.has_value(); },
                     std::chrono::seconds(10))) {
            ++lost;
            continue;
        }
        const double opened = controller.opened ? ms(start, *controller.opened) : -1;
        const double first = ms(start, *controller.firstReport);
        if (i < 0) {
            std::printf("first start (not counted): opened %.1f ms, first report %.1f ms\n", opened,
                        first);
        } else if (controller.endedTracks != endedBefore || controller.firstSeconds > 1.0) {
            // The track before ended on its own meanwhile: this one was not our next's.
            ++overlapped;
        } else {
            toOpened.push_back(opened);
            toReport.push_back(first);
        }
        // A moment of play, short of the shortest tone's end.
        waitFor([] { return false; }, std::chrono::milliseconds(150));
    }
    report("next to stream opened (length report)", toOpened);
    report("next to first position report", toReport);
    if (lost || overlapped) {
        std::printf("%d without a report in 10 s, %d overlapped by a track's end\n", lost,
                    overlapped);
    }
    return toReport.empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::atoi(argv[1]) : 30;
    if (repetitions <= 0 || repetitions > 1000) {
        std::fprintf(stderr, "usage: %s [repetitions, 1 to 1000]\n", argv[0]);
        return 2;
    }
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    // Generated tracks go round the sandbox's tones (1 s, 2 s, 3 s, 31 s, 200 s, 500 s); a list
    // longer than the repetitions never wraps.
    sandbox::Options options;
    options.librarySize = static_cast<std::size_t>(repetitions) + 10;
    sandbox::SandboxServer server(options);
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvi-next-XXXXXX").string();
    const std::filesystem::path dir = ::mkdtemp(pattern.data());
    // The app's log goes to a file, shown only when the run fails: the figures stay readable.
    const std::filesystem::path logFile = dir / "log";
    const int ownErrors = ::dup(STDERR_FILENO);
    const int logFd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(logFd, STDERR_FILENO);
    ::close(logFd);
    const int status = measure(repetitions, server, dir, argv);
    std::fflush(stderr);
    ::dup2(ownErrors, STDERR_FILENO);
    ::close(ownErrors);
    if (status != 0) {
        std::ifstream in(logFile);
        std::fprintf(stderr, "the run failed; its log:\n%s",
                     std::string(std::istreambuf_iterator<char>(in), {}).c_str());
    }
    std::filesystem::remove_all(dir);
    return status;
}
