#include <thread>

#include "LastfmFixture.h"

namespace quorvi {
namespace {

// One LastfmAPI serves the background now-playing work and the main thread at once, while the
// main thread also withdraws and restores the session.
class LastfmConcurrency : public test::LastfmFixture {};

TEST_F(LastfmConcurrency, BackgroundReportsAndArtworkRunBesideMainThreadWork) {
    authorise();
    constexpr int kRounds = 15;
    std::thread background([&] {
        for (int i = 0; i < kRounds; ++i) {
            lastfm->track_updateNowPlaying("Sandbox Ensemble", "One Second", 1);
            lastfm->getImageWithArtist("Sandbox Ensemble", "One Second", 3);
        }
    });
    test::RecordingLastfmDelegate other;
    for (int i = 0; i < kRounds; ++i) {
        lastfm->unAuthorize();
        lastfm->setDelegate(i % 2 ? &delegate : &other);
        signIns.beginLastfm();
        lastfm->parseTokenUsernameFormString("?token=" + server.state().issueLastfmToken());
    }
    background.join();

    // Every exchange reached the sandbox whole: each main-thread round signed in again.
    EXPECT_EQ(delegate.finished + other.finished, kRounds);
    EXPECT_TRUE(record()->sessionLastfm());
    // Every report sent was accepted: its signature and session held.
    EXPECT_EQ(logged.countContaining("Lastfm response {\"error\""), 0);
    EXPECT_EQ(logged.countContaining("Lastfm response"), static_cast<long>(nowPlayingReports()));
}

}  // namespace
}  // namespace quorvi
