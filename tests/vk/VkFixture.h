#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "SandboxFixture.h"
#include "vk/vkAPI.h"

namespace quorvi::test {

// Remembers what vkAPI told it, in order.
class RecordingVkDelegate : public vkAPIDelegate {
public:
    void finishAuthVK() override { calls.push_back("finishAuthVK"); }
    void beginAuthVK() override { calls.push_back("beginAuthVK"); }
    void signInReturnRefused() override { calls.push_back("signInReturnRefused"); }
    void signInRefused(const std::string& message) override {
        calls.push_back("signInRefused: " + message);
    }
    std::vector<std::string> calls;
};

// A vkAPI talking to the sandbox, with short time-outs.
class VkFixture : public SandboxFixture {
protected:
    static constexpr std::int64_t kListener = 100500;  // the sandbox listener's user id

    VkConfig config(const std::string& site,
                    std::chrono::milliseconds timeout = std::chrono::seconds(2)) const {
        return VkConfig{
            .methodEndpoint = site + "/method/",
            .authorizePage = site + "/authorize",
            .appId = "4242",
            .relayPage = site + "/auth/",
            .webSite = site + "/vk/",
            .requestTimeout = timeout,
            .pictureTimeout = timeout,
        };
    }

    // A client for another site (a server that hangs, or refuses).
    std::unique_ptr<vkAPI> clientFor(const std::string& site,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(2)) {
        auto client =
            std::make_unique<vkAPI>(config(site, timeout), settings.get(), http, browser, signIns);
        client->setDelegate(&delegate);
        return client;
    }

    // Signs in as the sandbox's listener with a token the sandbox issued.
    void signIn() {
        token = server.state().issueVkToken();
        record()->setToken(token);
        record()->setUser_id(kListener);
        settings->saveSettings();
    }

    // The method answers these bytes from now on.
    void cannedAnswer(const std::string& method, const std::string& body) {
        server.state().with([&](sandbox::SandboxData& data) {
            data.vkCannedAnswers[method] = std::make_shared<const std::string>(body);
            return 0;
        });
    }

    // A sign-in return as it comes back from a sign-in this test started: with its state.
    std::string started(const std::string& text) {
        return text + "&state=" + signIns.beginVk().value_or("");
    }

    RecordingVkDelegate delegate;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    PendingSignIns signIns{[this] { return now; }};
    std::unique_ptr<vkAPI> vk = clientFor(server.baseUrl());
    std::string token;
};

}  // namespace quorvi::test
