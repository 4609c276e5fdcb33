/*
 * Gives Last.fm tests a ready LastfmAPI wired to the sandbox server, together with the delegate
 * and pending sign-ins it works with. Tests put the sandbox and the settings record into a
 * signed-in state with authorise(), drive the client, then read back what the sandbox recorded.
 * Sandbox data is reached through server.state().with(), which runs a callback on it and hands
 * back the callback's result.
 */
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "SandboxFixture.h"
#include "lastfm/LastfmAPI.h"

namespace quorvi::test {

class RecordingLastfmDelegate : public LastfmAPIDelegate {
public:
    void finishAuthorizeLastfm() override { ++finished; }
    std::atomic<int> finished{0};
};

// A LastfmAPI talking to the sandbox with the sandbox's keys and short time-outs.
class LastfmFixture : public SandboxFixture {
protected:
    static constexpr const char* kApiKey = "sandbox-lastfm-api-key";
    static constexpr const char* kSecret = "sandbox-lastfm-shared-secret";
    static constexpr const char* kSession = "0123456789abcdef0123456789abcdef";

    // Last.fm's methods at `site`; its pages on the sandbox.
    LastfmConfig configFor(const std::string& site,
                           std::chrono::milliseconds timeout = std::chrono::seconds(2)) const {
        return LastfmConfig{
            .endpoint = site + "/2.0/",
            .authorizePage = server.baseUrl() + "/api/auth/",
            .apiKey = kApiKey,
            .sharedSecret = kSecret,
            .requestTimeout = timeout,
            .pictureTimeout = timeout,
        };
    }

    // The client gets the raw address of delegate and shares settings and signIns with the
    // fixture, so a client made here must not outlive the fixture.
    std::unique_ptr<LastfmAPI> clientFor(
        const std::string& site, std::chrono::milliseconds timeout = std::chrono::seconds(2)) {
        auto client = std::make_unique<LastfmAPI>(configFor(site, timeout), settings.get(), http,
                                                  browser, signIns);
        client->setDelegate(&delegate);
        return client;
    }

    // A session the sandbox knows, stored, with both switches on.
    void authorise() {
        // The sandbox must know the same key that goes into the record below, or calls signed with
        // that session would not match an account.
        server.state().with([](sandbox::SandboxData& data) {
            return data.lastfmSessions[kSession] = data.lastfmUserName;
        });
        record()->setSessionLastfm(kSession);
        record()->setNameLastfm("sandra-boxley");
        record()->setNowPlayingTrackLastfm(true);
        record()->setScrobbleTrackLastfm(true);
        settings->saveSettings();
    }

    // The answer stays in place for that method until its entry is erased from
    // lastfmCannedAnswers, which a test can do to get the sandbox's ordinary replies back.
    void cannedAnswer(const std::string& method, const std::string& body) {
        server.state().with([&](sandbox::SandboxData& data) {
            data.lastfmCannedAnswers[method] = std::make_shared<const std::string>(body);
            return 0;
        });
    }

    std::size_t nowPlayingReports() {
        return server.state().with([](auto& data) { return data.lastfmNowPlaying.size(); });
    }
    std::size_t scrobbles() {
        return server.state().with([](auto& data) { return data.lastfmScrobbles.size(); });
    }

    // Declaration order matters from here: lastfm's initialiser calls clientFor, which uses
    // delegate and signIns, so both must be built before it. Destruction runs in reverse, so the
    // client goes first.
    RecordingLastfmDelegate delegate;
    // The authorisations this test started; the callbacks it hands in are checked against them.
    std::chrono::steady_clock::time_point signInTime = std::chrono::steady_clock::now();
    // The clock returns signInTime, which stands still unless a test changes it, so the age of a
    // sign-in does not depend on how long the test runs.
    PendingSignIns signIns{[this] { return signInTime; }};
    std::unique_ptr<LastfmAPI> lastfm = clientFor(server.lastfmBaseUrl());
};

}  // namespace quorvi::test
