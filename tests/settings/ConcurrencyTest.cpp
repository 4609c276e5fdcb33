// Background work reads the record while the main thread changes it. Run under ThreadSanitizer
// with `make tsan`; in the plain build it checks that readers always see whole values.
#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "SettingsFixture.h"

namespace quorvi {
namespace {

using SettingsConcurrency = test::SettingsFixture;

TEST_F(SettingsConcurrency, ReadersSeeWholeValuesWhileTheMainThreadWrites) {
    auto store = open(nullptr);
    const std::set<std::string> sessions = {std::string(200, 'a'), std::string(3, 'b')};
    std::atomic<bool> stop{false};
    std::atomic<long> torn{0};

    std::thread reader([&] {
        while (!stop) {
            std::shared_ptr<SettingsC> record = store->settings();
            std::optional<std::string> session = record->sessionLastfm();
            if (session && !sessions.count(*session)) {
                ++torn;
            }
            if (auto avatar = record->avatar(); avatar && avatar->size() != 64) {
                ++torn;
            }
            (void)record->nowPlayingTrackLastfm();
            (void)record->volume();
            (void)store->description();
        }
    });

    for (int i = 0; i < 2000; ++i) {
        std::shared_ptr<SettingsC> record = store->settings();
        record->setSessionLastfm(i % 3 ? std::optional(*sessions.begin())
                                       : std::optional(*sessions.rbegin()));
        record->setNowPlayingTrackLastfm(i % 2);
        record->setVolume(float(i % 200) / 100.0f);
        record->setAvatar(std::make_shared<const ImageData>(64, std::uint8_t(i)));
        if (i % 100 == 0) {
            // Replacing the whole record while a reader holds the old one.
            auto fresh = std::make_shared<SettingsC>();
            fresh->setSessionLastfm(*sessions.begin());
            store->setSettings(fresh);
        }
    }
    stop = true;
    reader.join();
    EXPECT_EQ(torn, 0);
}

TEST_F(SettingsConcurrency, ConcurrentFirstCallsMakeOneSharedStore) {
    // The shared store lives in the user's config folder: point it at this test's folder.
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    std::vector<std::thread> threads;
    std::vector<Settings*> seen(8);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] { seen[i] = Settings::sharedInstance(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (Settings* s : seen) {
        EXPECT_EQ(s, seen[0]);
    }
    EXPECT_EQ(logged.count("First Launching"), 1);
}

}  // namespace
}  // namespace quorvi
