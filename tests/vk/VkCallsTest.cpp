#include <gtest/gtest.h>

#include <chrono>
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
    calls->ownTracks([&](VkCalls::Tracks tracks) {
        EXPECT_EQ(std::this_thread::get_id(), main);
        heard.push_back("list of " + std::to_string(tracks ? tracks->size() : 0));
    });
    calls->foundTracks("encore", [&](VkCalls::Tracks tracks) {
        ASSERT_TRUE(tracks);
        ASSERT_EQ(tracks->size(), 1u);
        heard.push_back("found " + title(tracks->front()).value_or(""));
    });
    calls->changeList(false, 1, 1,
                      [&](bool done) { heard.push_back(done ? "removed" : "not removed"); });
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
    calls->ownTracks([&](VkCalls::Tracks) { answered = true; });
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
    calls->ownTracks([&](VkCalls::Tracks tracks) {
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
    calls->ownTracks([&](VkCalls::Tracks) { answered = true; });
    calls->foundTracks("encore", [&](VkCalls::Tracks) { answered = true; });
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
}

// VK's own refusals: "too many requests" is asked again once, after a pause; a revoked token is
// dropped with VK's words, and the sign-in view comes back.
TEST_F(VkCallsTest, TooManyRequestsIsAskedAgainOnceAndARevokedTokenSignsOut) {
    signIn();
    ASSERT_EQ(server.setSwitch("vk-too-many-requests", "on"), std::nullopt);
    VkCalls::Tracks got;
    calls->ownTracks([&](VkCalls::Tracks tracks) { got = std::move(tracks); });
    ASSERT_TRUE(settle());
    ASSERT_TRUE(got) << "the second try brought the list";
    EXPECT_FALSE(got->empty());
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_TRUE(delegate.calls.empty());

    ASSERT_EQ(server.setSwitch("vk-revoke-after", "0"), std::nullopt);
    bool answered = false;
    calls->ownTracks([&](VkCalls::Tracks tracks) {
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

}  // namespace
}  // namespace quorvi::test
