#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "RecordingBrowser.h"
#include "TestSupport.h"
#include "base/CurlHttpClient.h"
#include "sandbox/SandboxServer.h"
#include "settings/Settings.h"

namespace quorvi::test {

// A web client's world: the sandbox on a free port, real HTTP, a settings store in a temporary
// folder (credentials in memory), a browser that records, and the log.
class SandboxFixture : public ::testing::Test {
protected:
    // Settings as a fresh store keeps them: credentials are not in the file, the rest is.
    std::unique_ptr<Settings> reopenSettings() const {
        return std::make_unique<Settings>(Settings::Options{settingsFile, nullptr, kSuffix});
    }
    std::shared_ptr<SettingsC> record() const { return settings->settings(); }

    // The first value of a parameter as the sandbox received it, "<absent>" when it was not sent.
    static std::string param(const sandbox::RecordedRequest& request, const std::string& name) {
        auto found = request.params.find(name);
        return found == request.params.end() ? "<absent>" : found->second;
    }
    static std::size_t count(const sandbox::RecordedRequest& request, const std::string& name) {
        return request.params.count(name);
    }
    sandbox::RecordedRequest onlyRequest() const {
        auto all = server.requests();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? sandbox::RecordedRequest{} : all.back();
    }

    static constexpr const char* kSuffix = "0123456789abcdef0123456789abcdef";

    sandbox::SandboxServer server;
    TempDir dir;
    std::filesystem::path settingsFile = dir.path() / "defaults";
    std::unique_ptr<Settings> settings =
        std::make_unique<Settings>(Settings::Options{settingsFile, nullptr, kSuffix});
    std::shared_ptr<CurlHttpClient> http = std::make_shared<CurlHttpClient>();
    std::shared_ptr<RecordingBrowser> browser = std::make_shared<RecordingBrowser>();
    LogLines logged;
};

}  // namespace quorvi::test
