#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "VkFixture.h"
#include "base/RunLoop.h"
#include "vk/VkCalls.h"

namespace quorvi::test {
namespace {

using namespace std::chrono_literals;

// VK's calls made from a main thread of the test's own, answered on it.
class VkCallsTest : public VkFixture {
protected:
    RunLoop mainThread;
    std::unique_ptr<VkCalls> calls = std::make_unique<VkCalls>(*vk, http, mainThread);

    bool settle() {
        return mainThread.runUntil([&] { return calls->outstanding() == 0; }, 10s);
    }
};

TEST_F(VkCallsTest, AnswersComeBackOnTheMainThreadInTheOrderAsked) {
    signIn();
    const std::thread::id main = std::this_thread::get_id();
    std::vector<std::string> heard;
    calls->ownTracks([&](VkCalls::Tracks tracks, const VkFailure&) {
        EXPECT_EQ(std::this_thread::get_id(), main);
        heard.push_back("list of " + std::to_string(tracks ? tracks->size() : 0));
    });
    calls->foundTracks("encore", [&](VkCalls::Tracks tracks, const VkFailure&) {
        ASSERT_TRUE(tracks);
        ASSERT_EQ(tracks->size(), 1u);
        heard.push_back("found " + title(tracks->front()).value_or(""));
    });
    calls->changeList(false, 1, 1, [&](const VkFailure& failure) {
        heard.push_back(failure ? "not removed" : "removed");
    });
    EXPECT_TRUE(heard.empty()) << "nothing is answered before the main thread runs";
    EXPECT_EQ(calls->outstanding(), 3);
    ASSERT_TRUE(settle());
    const std::size_t listed = server.state().with([](auto& data) { return data.library.size(); });
    EXPECT_EQ(heard, (std::vector<std::string>{"list of " + std::to_string(listed), "found Encore",
                                               "not removed"}));
}

// A sign-out or another sign-in since a call was made: its answer belongs to another account.
TEST_F(VkCallsTest, AnAnswerForAnEarlierSignInIsDropped) {
    signIn();
    ASSERT_EQ(server.setSwitch("vk-hold", "1"), std::nullopt);
    bool answered = false;
    calls->ownTracks([&](VkCalls::Tracks, const VkFailure&) { answered = true; });
    vk->logout();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(answered);
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"beginAuthVK"});
}

// An error answer's effects run on the main thread before `done`: error 17 opens the page.
TEST_F(VkCallsTest, AnErrorAnswerTakesItsEffectsOnTheMainThread) {
    signIn();
    cannedAnswer("audio.get", R"({"error":{"error_code":17,"error_msg":"Validation required",)"
                              R"("redirect_uri":"https://vk.example/validate"}})");
    std::optional<VkCalls::Tracks> got;
    calls->ownTracks([&](VkCalls::Tracks tracks, const VkFailure&) {
        EXPECT_EQ(browser->opened(), std::vector<std::string>{"https://vk.example/validate"});
        got = std::move(tracks);
    });
    EXPECT_TRUE(browser->opened().empty());
    ASSERT_TRUE(settle());
    ASSERT_TRUE(got);
    EXPECT_FALSE(*got);
}

// Going away abandons the transfer under way at once and never answers.
TEST_F(VkCallsTest, DestroyedWithACallHeldItNeitherWaitsForTheServerNorAnswers) {
    signIn();
    ASSERT_EQ(server.setSwitch("vk-hold", "30"), std::nullopt);
    bool answered = false;
    calls->ownTracks([&](VkCalls::Tracks, const VkFailure&) { answered = true; });
    calls->foundTracks("encore", [&](VkCalls::Tracks, const VkFailure&) { answered = true; });
    // Time for the first call to reach VK and wait there.
    mainThread.runFor(300ms);
    const auto before = std::chrono::steady_clock::now();
    calls.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s) << "not the 30 s the server holds";
    mainThread.runFor(100ms);
    EXPECT_FALSE(answered);
}

// The identity is stored at once; the profile is fetched off the main thread and stored, with the
// sign-in told finished, when it comes. A refused return starts nothing.
TEST_F(VkCallsTest, ASignInStoresTheIdentityAtOnceAndTheProfileWhenItComes) {
    const std::string issued = server.state().issueVkToken();
    calls->signIn(started("access_token=" + issued + "&user_id=100500"));
    EXPECT_EQ(record()->token(), issued);
    EXPECT_FALSE(record()->first_name());
    EXPECT_TRUE(delegate.calls.empty());
    ASSERT_TRUE(settle());
    EXPECT_EQ(record()->first_name(), "Sandra");
    EXPECT_EQ(record()->last_name(), "Boxley");
    EXPECT_NE(record()->avatar(), nullptr);
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"finishAuthVK"});

    calls->signIn("access_token=other&user_id=7&state=never-started");
    EXPECT_EQ(calls->outstanding(), 0);
    EXPECT_EQ(record()->token(), issued);
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"finishAuthVK", "signInReturnRefused"}));
}

// VK's own refusals: "too many requests" is asked again once, after a pause; a revoked token is
// dropped with VK's words, and the sign-in view comes back.
TEST_F(VkCallsTest, TooManyRequestsIsAskedAgainOnceAndARevokedTokenSignsOut) {
    signIn();
    ASSERT_EQ(server.setSwitch("vk-too-many-requests", "on"), std::nullopt);
    VkCalls::Tracks got;
    calls->ownTracks([&](VkCalls::Tracks tracks, const VkFailure&) { got = std::move(tracks); });
    ASSERT_TRUE(settle());
    ASSERT_TRUE(got) << "the second try brought the list";
    EXPECT_FALSE(got->empty());
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_TRUE(delegate.calls.empty());

    ASSERT_EQ(server.setSwitch("vk-revoke-after", "0"), std::nullopt);
    bool answered = false;
    calls->ownTracks([&](VkCalls::Tracks tracks, const VkFailure&) {
        answered = true;
        EXPECT_FALSE(tracks);
    });
    ASSERT_TRUE(settle());
    EXPECT_TRUE(answered);
    EXPECT_FALSE(record()->token());
    EXPECT_EQ(record()->user_id(), 0);
    ASSERT_EQ(delegate.calls.size(), 2u);
    EXPECT_EQ(delegate.calls[0].rfind("signInRefused: User authorization failed", 0), 0u)
        << delegate.calls[0];
    EXPECT_EQ(delegate.calls[1], "beginAuthVK");
    EXPECT_EQ(delegate.calls[0].find(token), std::string::npos);
}

// Why a call brought nothing, as the listener is told: no answer at all, VK's own words for its
// refusals (the token never in them), and a sign-out the gate explains.
TEST_F(VkCallsTest, AFailedCallSaysWhy) {
    signIn();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        VkFailure expected;
    };
    const std::vector<Case> cases{
        {"no answer",
         [&] { ASSERT_EQ(server.setSwitch("vk-down", "on"), std::nullopt); },
         {.kind = VkFailure::Kind::unreachable}},
        {"not VK's answer",
         [&] { cannedAnswer("audio.get", "<html>Bad gateway</html>"); },
         {.kind = VkFailure::Kind::unreachable}},
        {"captcha",
         [&] { ASSERT_EQ(server.setSwitch("vk-captcha", "on"), std::nullopt); },
         {.kind = VkFailure::Kind::refused, .message = "Captcha needed"}},
        {"an error naming the token",
         [&] {
             cannedAnswer("audio.get", R"({"error":{"error_code":15,"error_msg":"Access denied: )" +
                                           token + R"("}})");
         },
         {.kind = VkFailure::Kind::refused, .message = "Access denied: <masked>"}},
        {"an error without words",
         [&] { cannedAnswer("audio.get", R"({"error":{}})"); },
         {.kind = VkFailure::Kind::refused}},
        {"revoked",
         [&] { ASSERT_EQ(server.setSwitch("vk-revoke-after", "0"), std::nullopt); },
         {.kind = VkFailure::Kind::signedOut}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        std::optional<VkFailure> failure;
        calls->ownTracks([&](VkCalls::Tracks tracks, const VkFailure& why) {
            EXPECT_FALSE(tracks);
            failure = why;
        });
        ASSERT_TRUE(settle());
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, c.expected) << failure->message;
        ASSERT_EQ(server.setSwitch("vk-down", "off"), std::nullopt);
        server.state().with([](auto& data) { return data.vkCannedAnswers.erase("audio.get"); });
    }
}

}  // namespace
}  // namespace quorvi::test
