// Background work reads the record while the main thread changes it. Run under ThreadSanitizer
// with `make tsan`; in the plain build it checks that readers always see whole values.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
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

// A credential store that holds its first call until the test lets it go, noting which thread made
// it.
class HeldStore : public CredentialStore {
public:
    explicit HeldStore(std::shared_ptr<CredentialStore> inner) : _inner(std::move(inner)) {}

    Lookup lookup(const std::string& item) override {
        hold();
        return _inner->lookup(item);
    }
    bool store(const std::string& item, const std::string& secret) override {
        hold();
        return _inner->store(item, secret);
    }
    bool remove(const std::string& item) override {
        hold();
        return _inner->remove(item);
    }

    void release() {
        std::lock_guard lock(_mutex);
        _released = true;
        _changed.notify_all();
    }
    // The thread of the first call, once it is made.
    std::thread::id firstCaller(std::chrono::seconds patience) {
        std::unique_lock lock(_mutex);
        _changed.wait_for(lock, patience, [&] { return _firstCaller != std::thread::id(); });
        return _firstCaller;
    }

private:
    void hold() {
        std::unique_lock lock(_mutex);
        if (_firstCaller == std::thread::id()) {
            _firstCaller = std::this_thread::get_id();
            _changed.notify_all();
        }
        _changed.wait(lock, [&] { return _released; });
    }

    std::shared_ptr<CredentialStore> _inner;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::thread::id _firstCaller;
    bool _released = false;
};

TEST_F(SettingsConcurrency, APreparedStoreAndConcurrentFirstCallsMakeOneSharedStore) {
    // The shared store lives in the user's config folder: point it at this test's folder.
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    Settings::Options options = Settings::buildOptions();
    auto keyring = std::make_shared<HeldStore>(options.credentials);
    options.credentials = keyring;
    Settings::configureSharedInstance([options] { return options; });
    // Made on a thread of its own, which the keyring now holds.
    Settings::prepareSharedInstance();
    const std::thread::id preparing = keyring->firstCaller(std::chrono::seconds(5));
    EXPECT_NE(preparing, std::thread::id());
    EXPECT_NE(preparing, std::this_thread::get_id());

    std::vector<std::thread> threads;
    std::vector<std::atomic<Settings*>> seen(8);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] { seen[i] = Settings::sharedInstance(); });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const auto& s : seen) {
        EXPECT_EQ(s.load(), nullptr) << "a first call did not wait for the store being made";
    }
    keyring->release();
    for (auto& t : threads) {
        t.join();
    }
    for (const auto& s : seen) {
        EXPECT_EQ(s.load(), seen[0].load());
    }
    EXPECT_EQ(Settings::sharedInstance(), seen[0].load());
    EXPECT_EQ(logged.count("First Launching"), 1);
}

}  // namespace
}  // namespace quorvi
