// The composition root: the one-instance check, then the real services, handed to the controller.
#include "app/Launch.h"

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "app/AppController.h"
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/Translations.h"
#include "app/platform/DbusNotifier.h"
#include "app/platform/DbusSleepInhibitor.h"
#include "app/platform/DesktopBrowser.h"
#include "app/platform/DesktopRegistration.h"
#include "app/platform/InstanceServer.h"
#include "app/platform/NowPlayingArtFile.h"
#include "app/platform/QtScheduler.h"
#include "app/platform/QuitSignals.h"
#include "app/platform/SingleInstance.h"
#include "base/BuildConfig.h"
#include "base/CurlHttpClient.h"
#include "base/Log.h"
#include "controls/Accessibility.h"
#include "player/DeferredEngine.h"
#include "player/MpvEngine.h"
#include "player/SilentEngine.h"
#include "settings/Settings.h"
#include "settings/SettingsSaver.h"
#include "settings/WhereLeftOffKeeper.h"

namespace quorvi {
namespace {

// How long a quit waits for the settings' last save: a keyring gone silent at logout must not
// hold it.
constexpr std::chrono::seconds kMostQuitSave{2};

// How long a second start waits for the running Quorvi to take its message: that one may be busy
// in a request for a moment.
constexpr std::chrono::seconds kHandOverPatience{5};

// mpv, made when first needed: loading its library and starting its threads would otherwise hold
// the first window back and stay in memory while nothing plays.
std::unique_ptr<MediaEngine> makeMediaEngine(Scheduler& scheduler) {
    auto make = [&scheduler]() -> std::unique_ptr<MediaEngine> {
        MpvEngine::Options options;
        options.audioFallbackToNull = buildConfig().audioFallbackToNull;
        if (auto mpv = MpvEngine::create(scheduler, options)) {
            return mpv;
        }
        log("No media player: tracks cannot be played this run");
        return std::make_unique<SilentEngine>(scheduler);
    };
    return std::make_unique<DeferredEngine>(scheduler, make, [] { MpvEngine::loadLibrary(); });
}

// The demo's walks take seconds, not minutes: QUORVI_RETRY_PAUSES="<first>,<most>" in
// milliseconds shortens its pauses between tries while the network is down. The real app keeps
// its own.
RetryPauses retryPausesOf(const BuildConfig& build) {
    RetryPauses pauses;
    const char* text = build.sandboxPort != 0 ? std::getenv("QUORVI_RETRY_PAUSES") : nullptr;
    if (!text) {
        return pauses;
    }
    long first = 0;
    long most = 0;
    if (std::sscanf(text, "%ld,%ld", &first, &most) == 2 && first > 0 && most >= first) {
        pauses.first = std::chrono::milliseconds(first);
        pauses.most = std::chrono::milliseconds(most);
    } else {
        log("QUORVI_RETRY_PAUSES is not \"<first>,<most>\" in milliseconds: ignored");
    }
    return pauses;
}

// Makes this program the desktop's handler of our scheme when it is not. Off the main thread:
// asking the desktop takes a noticeable moment, and nothing waits for the answer.
std::function<void()> registrationOfTheScheme(const BuildConfig& build) {
    DesktopEntry entry{.id = build.instanceName,
                       .scheme = build.urlScheme,
                       .name = build.applicationName,
                       .icon = "com.zandel.quorvi",
                       .executable = thisExecutable(),
                       .translatedNames = translatedApplicationNames(build.applicationName)};
    return [env = processEnvironment(), entry = std::move(entry)] {
        std::thread([env, entry] { registerDesktopEntry(entry, env); }).detach();
    };
}

}  // namespace

int launch(int argc, char* argv[], const LaunchHooks& hooks) {
    const BuildConfig& build = buildConfig();

    // One Quorvi per user: a later start hands its address (or its wish to be seen) to the running
    // one and ends, before anything needs a display.
    const InstanceMessage message = messageFromArguments(argc, argv, activationToken());
    const std::optional<InstancePaths> paths = instancePaths(build.instanceName);
    InstanceStart start = claimOrForward(paths, message, kHandOverPatience);
    if (start.role == InstanceStart::Role::forwarded) {
        return 0;
    }
    if (start.role == InstanceStart::Role::unanswered) {
        return 1;
    }

    // From here on a shutdown, a logout or Ctrl+C ends the run the way the Quit menu does.
    QuitSignals::install();

    // Where the listener left off, read while the toolkit starts: the window comes back as it was.
    const std::filesystem::path stateFolder = stateFolderOf(build.settingsDirName);
    const std::filesystem::path leftOffFile =
        stateFolder.empty() ? stateFolder : stateFolder / "where-left-off.json";
    std::future<std::optional<WhereLeftOff>> leftOff = std::async(
        std::launch::async, [leftOffFile] { return WhereLeftOffFile(leftOffFile).read(); });

    // The settings of this variant: its defaults file, and its items in the Secret Service. They
    // are read while the toolkit starts and the window is built, since the keyring takes a while
    // to answer; the services below wait for them. The locale is set first as it will stay: as
    // the environment says, numbers written with a point (which mpv needs). The reading thread
    // keeps that, whatever the toolkit sets as it starts.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    Settings::configureSharedInstance(&Settings::buildOptions);
    Settings::prepareSharedInstance();

    std::unique_ptr<QApplication> application = hooks.makeApplication
                                                    ? hooks.makeApplication(argc, argv)
                                                    : std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(build.applicationName));
    QApplication::setOrganizationDomain(QStringLiteral("zandel.com"));
    QApplication::setDesktopFileName(QString::fromStdString(build.instanceName));
    // Before the first widget: each takes its texts as it is built.
    installTranslations(*application);
    installAccessibility();
    // Closing the window keeps Quorvi playing; starting it again brings the window back.
    QApplication::setQuitOnLastWindowClosed(false);
    // The toolkit has just set the locale from the environment again, numbers included. Set now
    // rather than when mpv is first made, later, with more threads running.
    std::setlocale(LC_NUMERIC, "C");
    QuitSignals quitSignals;

    InstanceServer instanceServer;
    if (start.role == InstanceStart::Role::primary) {
        instanceServer.listen(start.lock, paths->socket);
    }
    if (message.kind == InstanceMessage::Kind::url) {
        instanceServer.enqueue(message);
    }

    // Made before the services: it needs none of them, and meanwhile the settings come.
    MainWindow window;
    QtScheduler scheduler;
    auto notifier = std::make_shared<DbusNotifier>("com.zandel.quorvi", build.instanceName);
    // The save rule's thread; at quit it saves what is pending, bounded for a keyring gone silent.
    SettingsSaver settingsSaver(*Settings::sharedInstance());
    const std::optional<WhereLeftOff> leftOffKept = leftOff.get();
    WhereLeftOffKeeper whereLeftOff(leftOffFile, leftOffKept.value_or(WhereLeftOff{}));
    AppServices services{
        .settings = Settings::sharedInstance(),
        .settingsSaver = &settingsSaver,
        .scheduler = &scheduler,
        .http = std::make_shared<CurlHttpClient>(),
        .browser = std::make_shared<DesktopBrowser>(),
        .mediaEngine = makeMediaEngine(scheduler),
        .vk = VkConfig::fromBuild(build),
        .lastfm = LastfmConfig::fromBuild(build),
        .urlScheme = build.urlScheme,
        .homePage = build.homePage,
        .supportPage = build.supportPage,
        .trackPage = build.trackPage,
        .authorCredit = build.authorCredit,
        .authorProfilePage = build.authorProfilePage,
        .notifier = std::move(notifier),
        .windowActivation = {},
        .sleepInhibitor = std::make_shared<DbusSleepInhibitor>(),
        .mprisName = build.mprisName,
        .desktopEntry = build.instanceName,
        .artFolder = NowPlayingArtFile::defaultFolder(build.settingsDirName),
        .listFolder = cacheFolderOf(build.settingsDirName),
        .journalFolder = stateFolder,
        .leftOff = leftOffKept,
        .whereLeftOff = &whereLeftOff,
        .retryPauses = retryPausesOf(build),
        .registerUrlScheme = registrationOfTheScheme(build),
    };

    // The web library, set up while the window is shown: the start-up sequence asks for the list
    // right after the first frame. Not before the settings are in: it would take the processor
    // from the toolkit's loading of its plug-ins and from the keyring's exchange.
    CurlHttpClient::preload();
    AppController controller(std::move(services), window);
    AppDelegate delegate(window, controller);
    instanceServer.setHandler([&](const InstanceMessage& received) {
        if (received.kind == InstanceMessage::Kind::url) {
            controller.openURL(received.text);
        } else {
            delegate.applicationShouldHandleReopen(received.text);
        }
    });
    delegate.applicationDidFinishLaunching();
    if (hooks.made) {
        hooks.made(window, controller);
    }
    window.show();
    // A quit signal that came during the start, and was perhaps read already while something
    // ran pending events, could no longer end the loop: it is not entered at all.
    const int status = QuitSignals::received() ? 0 : QApplication::exec();
    if (hooks.ended) {
        hooks.ended(window, controller);
    }
    controller.applicationWillTerminate();
    // A local file first, then the keyring, which may be gone silent at logout.
    whereLeftOff.flush(kMostQuitSave);
    settingsSaver.flush(kMostQuitSave);
    return status;
}

}  // namespace quorvi
