// The composition root: the one-instance check, then the real services, handed to the controller.
#include <QApplication>

#include "app/AppController.h"
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/platform/DesktopBrowser.h"
#include "app/platform/QtScheduler.h"
#include "base/BuildConfig.h"
#include "base/CurlHttpClient.h"
#include "base/Log.h"
#include "player/MpvEngine.h"
#include "player/SilentEngine.h"
#include "settings/Settings.h"

namespace {

std::unique_ptr<quorvi::MediaEngine> makeMediaEngine(quorvi::Scheduler& scheduler) {
    quorvi::MpvEngine::Options options;
    options.audioFallbackToNull = quorvi::buildConfig().audioFallbackToNull;
    if (auto mpv = quorvi::MpvEngine::create(scheduler, options)) {
        return mpv;
    }
    quorvi::log("No media player: tracks cannot be played this run");
    return std::make_unique<quorvi::SilentEngine>(scheduler);
}

}  // namespace

int main(int argc, char* argv[]) {
    using namespace quorvi;
    const BuildConfig& build = buildConfig();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(build.applicationName));
    QApplication::setOrganizationDomain(QStringLiteral("zandel.com"));
    QApplication::setDesktopFileName(QString::fromStdString(build.instanceName));
    // Closing the window keeps Quorvi playing; starting it again brings the window back.
    QApplication::setQuitOnLastWindowClosed(false);

    QtScheduler scheduler;
    AppServices services{
        .settings = Settings::sharedInstance(),
        .scheduler = &scheduler,
        .http = std::make_shared<CurlHttpClient>(),
        .browser = std::make_shared<DesktopBrowser>(),
        .mediaEngine = makeMediaEngine(scheduler),
        .vk = VkConfig::fromBuild(build),
        .lastfm = LastfmConfig::fromBuild(build),
        .urlScheme = build.urlScheme,
        .supportPage = build.supportPage,
        .registerUrlScheme = {},
    };

    MainWindow window;
    AppController controller(std::move(services), window);
    AppDelegate delegate(window, controller);
    delegate.applicationDidFinishLaunching();
    window.show();
    return app.exec();
}
