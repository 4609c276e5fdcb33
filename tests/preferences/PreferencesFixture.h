#pragma once

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QPropertyAnimation>
#include <QToolBar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "preferences/Preferences.h"

namespace quorvi::test {

// Records what the window asks of the controller, and what the stored settings said at that
// moment: the window must have saved before it asks.
class RecordingPreferencesDelegate : public PreferencesDelegate {
public:
    struct Call {
        std::string name;
        bool storedShowIconMenubar = false;
        bool storedShowArtworkDock = false;
    };
    std::function<std::unique_ptr<Settings>()> readStored;
    // What a sign-out does; the real controller signs its VK client out.
    std::function<void()> onLogoutVk;
    std::vector<Call> calls;

    void updateMenuBarIcon() override { note("updateMenuBarIcon"); }
    void updateDockIcon() override { note("updateDockIcon"); }
    void logoutVkFromPreferences() override {
        note("logoutVkFromPreferences");
        if (onLogoutVk) {
            onLogoutVk();
        }
    }

private:
    void note(const char* name) {
        const std::shared_ptr<SettingsC> stored = readStored()->settings();
        calls.push_back({name, stored->showIconMenubar(), stored->showArtworkDock()});
    }
};

// The Preferences window over the same world as the app's tests: the sandbox over real HTTP,
// settings in a temporary folder with the private keyring, and a recording browser. The whole
// controller is there too for the tests that need it (start()).
class PreferencesFixture : public AppFixture {
protected:
    PreferencesFixture() {
        delegate.readStored = [this] {
            // The settings file as a fresh start would read it (the flags are all in the file),
            // once the save rule has saved.
            settingsSaver->flush(std::chrono::seconds(10));
            return std::make_unique<Settings>(
                Settings::Options{dir.path() / "defaults", nullptr, kSuffix});
        };
    }
    ~PreferencesFixture() override { prefs.reset(); }

    PreferencesServices preferencesServices() {
        return PreferencesServices{
            .settings = settings.get(),
            .settingsSaver = settingsSaver.get(),
            .vk = vkConfig(),
            .lastfm = lastfmConfig(),
            .http = std::make_shared<CurlHttpClient>(),
            .browser = browser,
            .delegate = &delegate,
            .vkTitle = Preferences::domainName(vkConfig().webSite),
        };
    }

    // Makes the window's controller and shows its window, as the app's first request does.
    void openPreferences() {
        prefs = std::make_unique<Preferences>(preferencesServices());
        prefs->showWindow();
        settle();
    }

    const PreferencesOutlets& p() const { return prefs->outlets(); }

    // Clicks the toolbar item of the pane, as the listener does.
    void clickPane(int tag, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        for (QAction* item : p().toolbar->actions()) {
            if (tagOf(item) == tag) {
                QTest::mouseClick(p().toolbar->widgetForAction(item), Qt::LeftButton, modifiers);
            }
        }
    }
    // Runs the pane switch's animation to its end at once, and lets the layout follow.
    void finishResize() {
        QPropertyAnimation* animation = prefs->resizeAnimation();
        if (animation->state() == QAbstractAnimation::Running) {
            animation->setCurrentTime(animation->duration());
        }
        settle();
    }

    // Addresses as the window builds them from the sandbox's sites.
    std::string vkSite() const { return sandbox.baseUrl() + "/vk/"; }
    std::string lastfmSite() const { return sandbox.baseUrl() + "/lastfm/"; }

    static std::shared_ptr<const ImageData> pngPicture(QColor colour) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return std::make_shared<const ImageData>(bytes.begin(), bytes.end());
    }

    RecordingPreferencesDelegate delegate;
    std::unique_ptr<Preferences> prefs;
};

}  // namespace quorvi::test
