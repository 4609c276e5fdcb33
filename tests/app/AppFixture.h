#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "RecordingBrowser.h"
#include "TestSupport.h"
#include "app/AppController.h"
#include "app/MainWindow.h"
#include "app/platform/Notifier.h"
#include "app/platform/QtScheduler.h"
#include "app/platform/SleepInhibitor.h"
#include "app/platform/WindowActivation.h"
#include "base/CurlHttpClient.h"
#include "controls/Sliders.h"
#include "controls/TableView.h"
#include "controls/Tags.h"
#include "controls/Views.h"
#include "player/DeferredEngine.h"
#include "player/MpvEngine.h"
#include "sandbox/SandboxServer.h"
#include "settings/SecretServiceStore.h"
#include "settings/Settings.h"
#include "settings/SettingsSaver.h"

namespace quorvi::test {

// The desktop's notifications as the controller hands them over; the D-Bus side has its own tests.
class RecordingNotifier : public Notifier {
public:
    struct Shown {
        std::string title, text, imagePath;
    };
    void deliverNotification(const std::string& title, const std::string& text,
                             const std::string& imagePath) override {
        shown.push_back({title, text, imagePath});
    }
    void showImage(const std::string& imagePath) override { imagesAdded.push_back(imagePath); }
    void setActivationHandler(std::function<void(const std::string&)> handler) override {
        activation = std::move(handler);
    }
    std::vector<Shown> shown;
    // The pictures added to the notification shown last, in order.
    std::vector<std::string> imagesAdded;
    std::function<void(const std::string&)> activation;
};

// What the controller asks of the session's sleep, in order.
class RecordingSleepInhibitor : public SleepInhibitor {
public:
    void setPlaying(bool playing) override { asked.push_back(playing); }
    std::vector<bool> asked;
};

// The whole controller as the app builds it, pointed at the sandbox: real HTTP, mpv (made when
// first needed) playing into a null output, settings in a temporary folder with credentials in the
// test's private keyring, the main window offscreen, and a browser that records what it was asked
// to open.
class AppFixture : public ::testing::Test {
public:
    static constexpr const char* kScheme = "com.zandel.quorvi.sandbox";
    static constexpr const char* kSuffix = "0123456789abcdef0123456789abcdef";

protected:
    AppFixture() {
        // Each test its own keyring items, so no test sees another's token.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        keyringSchema = std::string("com.zandel.quorvi.test.App.") + info->test_suite_name() + "." +
                        info->name();
        for (char& c : keyringSchema) {
            if (c == '/') {
                c = '.';
            }
        }
        settings = openSettings();
        settingsSaver = std::make_unique<SettingsSaver>(*settings);
    }

    ~AppFixture() override {
        controller.reset();
        window.reset();
        settingsSaver.reset();
        // Leave the private keyring as the test found it.
        settings->settings()->setToken(std::nullopt);
        settings->settings()->setSessionLastfm(std::nullopt);
        settings->saveSettings();
    }

    // The settings as a fresh start would read them, once what the save rule holds is saved.
    std::unique_ptr<Settings> openSettings() const {
        if (settingsSaver) {
            settingsSaver->flush(std::chrono::seconds(10));
        }
        return std::make_unique<Settings>(Settings::Options{
            .defaultsFile = dir.path() / "defaults",
            .credentials =
                std::make_shared<SecretServiceStore>(keyringSchema, std::chrono::seconds(5)),
            .archiveKeySuffix = kSuffix,
        });
    }

    // The services' addresses on the sandbox, with short time-outs.
    VkConfig vkConfig() const {
        const std::string site = sandbox.baseUrl();
        return VkConfig{
            .methodEndpoint = site + "/method/",
            .authorizePage = site + "/authorize",
            .appId = vkAppId,
            .relayPage = site + "/auth/",
            .webSite = site + "/vk/",
            .requestTimeout = std::chrono::seconds(5),
            .pictureTimeout = std::chrono::seconds(5),
        };
    }
    LastfmConfig lastfmConfig() const {
        const std::string site = sandbox.baseUrl();
        return LastfmConfig{
            .endpoint = sandbox.lastfmBaseUrl() + "/2.0/",
            .authorizePage = site + "/api/auth/",
            .apiKey = lastfmApiKey,
            .sharedSecret = lastfmSharedSecret,
            .webSite = site + "/lastfm/",
            .requestTimeout = std::chrono::seconds(5),
            .pictureTimeout = std::chrono::seconds(5),
        };
    }

    AppServices services() {
        const std::string site = sandbox.baseUrl();
        MpvEngine::Options audio;
        audio.audioOutput = "null";
        AppServices s;
        s.settings = settings.get();
        s.settingsSaver = settingsSaver.get();
        s.scheduler = &scheduler;
        s.http = std::make_shared<CurlHttpClient>();
        s.browser = browser;
        // As the app makes it: mpv once it is first needed.
        s.mediaEngine = std::make_unique<DeferredEngine>(
            scheduler, [this, audio] { return MpvEngine::create(scheduler, audio); },
            [] { MpvEngine::loadLibrary(); });
        s.vk = vkConfig();
        s.lastfm = lastfmConfig();
        s.urlScheme = kScheme;
        s.homePage = site + "/home";
        s.supportPage = site + "/support";
        s.trackPage = site + "/track";
        s.authorCredit = "Sandbox Author";
        s.authorProfilePage = site + "/vk/author";
        s.registerUrlScheme = [this] { ++schemeRegistrations; };
        s.notifier = notifier;
        s.sleepInhibitor = sleepInhibitor;
        // The window system's own activation, with the tokens it was given noted.
        s.windowActivation = [this](QWidget* shown, const std::string& token) {
            activationTokens.push_back(token);
            bringToFront(shown, token);
        };
        s.mprisName = mprisName;
        s.desktopEntry = "com.zandel.quorvi.sandbox";
        s.artFolder = dir.path() / "art";
        s.listFolder = dir.path() / "cache";
        s.journalFolder = dir.path() / "state";
        s.retryPauses = {.first = std::chrono::milliseconds(200),
                         .most = std::chrono::milliseconds(800)};
        // A held track is tried again within a second, not after the real app's pauses.
        s.streamProbeTimeout = std::chrono::seconds(1);
        s.leftOff = leftOff;
        s.whereLeftOff = whereLeftOff;
        return s;
    }

    // The window and its controller, as the app makes them; the window is not shown yet.
    void makeApp() {
        window = std::make_unique<MainWindow>();
        window->move(100, 80);
        controller = std::make_unique<AppController>(services(), *window);
    }

    // Shows the window and waits for the first start-up to have run, and for the answers it
    // asked for.
    void start() {
        makeApp();
        window->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller->isInitialLoadingFinish(); }, 10000));
        waitForAnswers();
    }

    // Lets queued work run.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    // The VK calls and Last.fm exchanges made from the window have come back, and what they
    // changed is shown.
    void waitForAnswers() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isWaitingForAnswers(); }, 10000));
        settle();
    }

    const MainWindowOutlets& o() const { return window->outlets(); }

    bool gateShown() const {
        return o().lockView->isVisible() && o().lockView->parentWidget() == o().contentView &&
               o().Controls0->isHidden() && o().tableview->isHidden();
    }
    bool contentShown() const {
        return o().lockView->isHidden() && o().Controls0->isVisible() && o().tableview->isVisible();
    }
    // Whether the items the gate turns off are on (all of them) or off (all of them); absent when
    // they disagree.
    std::optional<bool> menusEnabled() const {
        std::optional<bool> state;
        bool mixed = false;
        auto note = [&](const QAction* item) {
            if (item->isSeparator()) {
                return;
            }
            if (state && *state != item->isEnabled()) {
                mixed = true;
            }
            state = item->isEnabled();
        };
        const MainMenus& m = window->menus();
        for (QMenu* menu : {m.controlsMenu, m.dockMenu, m.viewMenu}) {
            for (QAction* item : menu->actions()) {
                note(item);
            }
        }
        for (QAction* item : m.statusMenu->actions()) {
            if (item != m.quitItem) {
                note(item);
            }
        }
        note(itemWithTag(m.editMenu, Tag::EditMenu::find));
        return mixed ? std::nullopt : state;
    }

    // Where a sandbox sign-in page sends the browser for this address; empty when it sends it
    // nowhere.
    static std::string redirectOf(const std::string& address) {
        const std::size_t pathStart = address.find('/', address.find("//") + 2);
        httplib::Client client(address.substr(0, pathStart));
        auto answer = client.Get(address.substr(pathStart).c_str());
        if (!answer || answer->status != 302) {
            return {};
        }
        return answer->get_header_value("Location");
    }
    // The fragment the sandbox's VK sign-in page hands the relay page for this authorisation
    // address: what comes back through the address scheme. Empty when the page sent none.
    static std::string signInFragment(const std::string& authorizeAddress) {
        const std::string location = redirectOf(authorizeAddress);
        const std::size_t hash = location.find('#');
        return hash == std::string::npos ? std::string() : location.substr(hash + 1);
    }

    long requestsTo(const std::string& path) const {
        long n = 0;
        for (const auto& r : sandbox.requests()) {
            n += r.path == path;
        }
        return n;
    }
    std::optional<sandbox::RecordedRequest> lastRequestTo(const std::string& path) const {
        std::optional<sandbox::RecordedRequest> found;
        for (const auto& r : sandbox.requests()) {
            if (r.path == path) {
                found = r;
            }
        }
        return found;
    }

    // The keys the sandbox knows. A test of a build nobody gave keys sets the build's placeholders
    // (usePlaceholderKeys) before it makes the app.
    std::string vkAppId = "4242";
    std::string lastfmApiKey = "sandbox-lastfm-api-key";
    std::string lastfmSharedSecret = "sandbox-lastfm-shared-secret";
    void usePlaceholderKeys() {
        vkAppId = "unset-vk-app-id";
        lastfmApiKey = "unset-lastfm-api-key";
        lastfmSharedSecret = "unset-lastfm-shared-secret";
    }

    std::string keyringSchema;
    LogLines logged;
    sandbox::SandboxServer sandbox;
    TempDir dir;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<SettingsSaver> settingsSaver;
    QtScheduler scheduler;
    std::shared_ptr<RecordingBrowser> browser = std::make_shared<RecordingBrowser>();
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
    std::shared_ptr<RecordingSleepInhibitor> sleepInhibitor =
        std::make_shared<RecordingSleepInhibitor>();
    // The tokens the window was brought forward with, in order.
    std::vector<std::string> activationTokens;
    int schemeRegistrations = 0;
    // Set to offer the desktop's media controls under org.mpris.MediaPlayer2.<mprisName>.
    std::string mprisName;
    // Where the listener left off at the last run, and what keeps it for the next; none by default.
    std::optional<WhereLeftOff> leftOff;
    WhereLeftOffKeeper* whereLeftOff = nullptr;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<AppController> controller;
};

}  // namespace quorvi::test
