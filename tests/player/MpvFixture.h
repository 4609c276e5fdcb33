#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "RecordingDelegate.h"
#include "TestSupport.h"
#include "base/RunLoop.h"
#include "player/MpvEngine.h"
#include "player/PlayerController.h"
#include "sandbox/SandboxServer.h"
#include "settings/Settings.h"

namespace quorvi::test {

// A player controller over real mpv (null audio output), streaming the sandbox's audio over HTTP
// on loopback, driven by a real-time run loop on the test's thread.
class MpvFixture : public ::testing::Test {
protected:
    using Duration = Scheduler::Duration;

    void SetUp() override { makePlayer(into("null")); }

    // The options of a player into this audio output, the rest left as they come.
    static MpvEngine::Options into(const std::string& output) {
        MpvEngine::Options options;
        options.audioOutput = output;
        return options;
    }

    // With a web client, a failed stream's server is asked why (PlayerController.h).
    void makePlayer(const MpvEngine::Options& options, std::shared_ptr<HttpClient> http = nullptr,
                    PlayerController::Outages outages = {}) {
        player.reset();
        auto engine = MpvEngine::create(loop, options);
        ASSERT_NE(engine, nullptr);
        player = std::make_unique<PlayerController>(std::move(engine), loop, &settings,
                                                    std::move(http), outages);
        player->setDelegate(&reports);
    }

    std::string audio(const std::string& name) const {
        return sandbox.streamsBaseUrl() + "/audio/" + name;
    }

    bool waitFor(const std::function<bool()>& done, Duration timeout = std::chrono::seconds(5)) {
        return loop.runUntil(done, timeout);
    }
    bool reported(const std::string& event) const {
        return std::find(reports.events.begin(), reports.events.end(), event) !=
               reports.events.end();
    }
    bool waitForReport(const std::string& event, Duration timeout = std::chrono::seconds(5)) {
        return waitFor([&] { return reported(event); }, timeout);
    }
    // Index of the first report that starts with the text; -1 when none does.
    long firstStartingWith(const std::string& text) const {
        for (std::size_t i = 0; i < reports.events.size(); ++i) {
            if (reports.events[i].starts_with(text)) {
                return static_cast<long>(i);
            }
        }
        return -1;
    }
    long countStartingWith(const std::string& text) const {
        return std::count_if(reports.events.begin(), reports.events.end(),
                             [&](const std::string& e) { return e.starts_with(text); });
    }
    double lastPosition() const {
        return reports.positions.empty() ? -1 : reports.positions.back();
    }
    bool waitForPosition(double atLeast, Duration timeout = std::chrono::seconds(5)) {
        return waitFor([&] { return lastPosition() >= atLeast; }, timeout);
    }
    // Plays the track and waits until its length is reported.
    void start(const std::string& name) {
        reports.events.clear();
        reports.positions.clear();
        player->play(audio(name));
        ASSERT_TRUE(waitFor([&] { return firstStartingWith("duration") >= 0; })) << name;
    }

    SettingsC& record() { return *settings.settings(); }

    TempDir dir;
    Settings settings{
        Settings::Options{dir.path() / "defaults", nullptr, "0123456789abcdef0123456789abcdef"}};
    LogLines logged;  // what the player logs, after the settings' own start-up lines
    sandbox::SandboxServer sandbox;
    RunLoop loop;
    RecordingDelegate reports;
    std::unique_ptr<PlayerController> player;
};

}  // namespace quorvi::test
