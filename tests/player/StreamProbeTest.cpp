/*
 * Checks how the answer to a failed stream's address is sorted into down, expired or broken, and
 * how long the pauses between retries grow. The table tests call troubleOf and RetryPauses
 * directly, with no network. The later ones send a StreamProbe over real HTTP to a sandbox, a
 * server that stays silent and an address that refuses. Its answers come back through callbacks,
 * so these tests run the RunLoop to collect them.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "SilentServer.h"
#include "TestSupport.h"
#include "base/CurlHttpClient.h"
#include "base/RunLoop.h"
#include "base/RetryPauses.h"
#include "player/StreamProbe.h"
#include "sandbox/SandboxServer.h"

namespace quorvi {
namespace {

using namespace std::chrono_literals;
using Failure = HttpResponse::Failure;

// Gives the tests words to compare, so that a failure prints "down" rather than a raw enum value.
// The "?" is reached only by a value outside the three cases.
const char* name(StreamTrouble trouble) {
    switch (trouble) {
        case StreamTrouble::down:
            return "down";
        case StreamTrouble::expired:
            return "expired";
        case StreamTrouble::broken:
            return "broken";
    }
    return "?";
}

TEST(StreamTroubleTest, EachAnswerTellsItsCause) {
    struct Case {
        Failure failure;
        long status;
        StreamTrouble trouble;
    };
    const Case cases[] = {
        // No answer at all.
        {Failure::connection, 0, StreamTrouble::down},
        {Failure::timeout, 0, StreamTrouble::down},
        {Failure::abandoned, 0, StreamTrouble::down},
        // Gateways whose server is away.
        {Failure::none, 502, StreamTrouble::down},
        {Failure::none, 503, StreamTrouble::down},
        {Failure::none, 504, StreamTrouble::down},
        // Refused or gone: signed addresses answer so once they expire.
        {Failure::none, 403, StreamTrouble::expired},
        {Failure::none, 404, StreamTrouble::expired},
        {Failure::none, 410, StreamTrouble::expired},
        {Failure::tooLarge, 403, StreamTrouble::expired},
        // The server answers: the stream itself is what mpv could not play.
        {Failure::none, 200, StreamTrouble::broken},
        {Failure::none, 206, StreamTrouble::broken},
        {Failure::tooLarge, 200, StreamTrouble::broken},
        {Failure::none, 401, StreamTrouble::broken},
        {Failure::none, 416, StreamTrouble::broken},
        {Failure::none, 500, StreamTrouble::broken},
        {Failure::badAddress, 0, StreamTrouble::broken},
    };
    // Failure and status are judged together: tooLarge with 403 is expired, yet tooLarge with 200
    // is broken, so a body cut short must not hide the status.
    for (const Case& c : cases) {
        HttpResponse answer;
        answer.failure = c.failure;
        answer.status = c.status;
        EXPECT_STREQ(name(troubleOf(answer)), name(c.trouble))
            << "failure " << static_cast<int>(c.failure) << ", status " << c.status;
    }
}

TEST(StreamTroubleTest, RetryPausesDoubleUpToTheLongest) {
    struct Case {
        int attempt;
        std::chrono::milliseconds first, longest, pause;
    };
    // Attempts count from 0 and each doubles the pause: 2 s at attempt 4 gives 2 * 16 = 32 s,
    // while attempt 5 would give 64 s and is held at 60 s. Attempt 40 checks that a huge doubling
    // still ends at the longest pause.
    const Case cases[] = {
        {0, 2s, 60s, 2s},   {1, 2s, 60s, 4s},      {4, 2s, 60s, 32s}, {5, 2s, 60s, 60s},
        {40, 2s, 60s, 60s}, {3, 100ms, 1s, 800ms}, {0, 5s, 1s, 1s},  // a first pause past the
                                                                     // longest is the longest
    };
    for (const Case& c : cases) {
        // The extra parentheses keep the comma between the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((RetryPauses{.first = c.first, .most = c.longest}.before(c.attempt)), c.pause)
            << "attempt " << c.attempt << " of " << c.first.count() << " ms";
    }
}

// The probe against real servers: what each kind of stream trouble looks like on the wire.
TEST(StreamProbeTest, RealServersAnswerWithTheirCause) {
    sandbox::SandboxServer sandbox;
    test::SilentServer silent;
    RunLoop loop;
    const std::string audio = sandbox.streamsBaseUrl() + "/audio/";
    struct Case {
        std::string address;
        StreamTrouble trouble;
    };
    const Case cases[] = {
        {audio + "tone-200s.wav", StreamTrouble::broken},
        {audio + "not-audio.wav", StreamTrouble::broken},
        // The whole stream whatever is asked: cut short, its status kept.
        {sandbox.streamsBaseUrl() + "/unranged/tone-200s.wav", StreamTrouble::broken},
        {audio + "missing.wav", StreamTrouble::expired},
        {audio + "tone-2s.wav?expires=1", StreamTrouble::expired},
        {test::refusingBaseUrl() + "/audio/tone-1s.wav", StreamTrouble::down},
        {silent.baseUrl() + "/audio/tone-1s.wav", StreamTrouble::down},
    };
    // The short limit lets the silent server's case end as down well within the 10 s wait below.
    StreamProbe probe(std::make_shared<CurlHttpClient>(), loop, 500ms);
    std::vector<StreamTrouble> told;
    for (const Case& c : cases) {
        probe.ask(c.address, [&](StreamTrouble trouble) { told.push_back(trouble); });
    }
    // The answers carry no address and are matched to the cases by position, so the loop below
    // relies on their coming in the order asked.
    ASSERT_TRUE(loop.runUntil([&] { return told.size() == std::size(cases); }, 10s));
    for (std::size_t i = 0; i < told.size(); ++i) {
        EXPECT_STREQ(name(told[i]), name(cases[i].trouble)) << cases[i].address;
    }
    // One byte asked for, not the stream.
    int asked = 0;
    for (const auto& request : sandbox.requests()) {
        if (request.path == "/audio/tone-200s.wav") {
            ++asked;
            const auto range = request.headers.find("Range");
            // Stops the test before a missing header's end iterator is dereferenced.
            ASSERT_NE(range, request.headers.end());
            EXPECT_EQ(range->second, "bytes=0-0");
        }
    }
    EXPECT_EQ(asked, 1);
}

// Gone with its owner: a probe of a silent server neither holds the owner up nor answers later.
TEST(StreamProbeTest, DestroyingItGivesUpTheProbeAndTellsNothing) {
    test::SilentServer silent;
    RunLoop loop;
    bool told = false;
    // The limit of 60 s is far above the 5 s allowed below, so a quick end cannot come from the
    // probe timing out.
    auto probe = std::make_unique<StreamProbe>(std::make_shared<CurlHttpClient>(), loop, 60s);
    probe->ask(silent.baseUrl() + "/audio/tone-1s.wav", [&](StreamTrouble) { told = true; });
    // Waits for the connection, so that the reset meets a probe in flight and not one that has yet
    // to start.
    ASSERT_TRUE(silent.connectionWaiting(5s));
    const auto asked = std::chrono::steady_clock::now();
    probe.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
    // Gives an answer already queued on the loop its chance to arrive before the flag is checked.
    loop.runFor(200ms);
    EXPECT_FALSE(told);
}

}  // namespace
}  // namespace quorvi
