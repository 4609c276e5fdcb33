#include <chrono>
#include <thread>

#include "SettingsFixture.h"
#include "settings/SettingsSaver.h"

namespace quorvi {
namespace {

using namespace std::chrono_literals;

class SaveRule : public test::SettingsFixture {
protected:
    // The volume as a fresh store reads it from the file.
    float storedVolume() { return open(nullptr)->settings()->volume(); }

    std::unique_ptr<Settings> settings = open(nullptr);
};

TEST_F(SaveRule, ABurstOfChangesIsSavedOnceWithTheLastValueAfterTheQuietTime) {
    SettingsSaver saver(*settings, 1s);
    for (int i = 1; i <= 100; ++i) {
        settings->settings()->setVolume(static_cast<float>(i) / 100);
        saver.changed();
    }
    EXPECT_EQ(saver.saves(), 0);  // nothing before the quiet time
    ASSERT_TRUE(saver.flush(10s));
    EXPECT_EQ(saver.saves(), 1);
    EXPECT_FLOAT_EQ(storedVolume(), 1.0f);

    // Left alone, a change is saved by itself once the quiet time has passed.
    settings->settings()->setVolume(0.25f);
    saver.changed();
    for (int i = 0; i < 200 && saver.saves() < 2; ++i) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(saver.saves(), 2);
    EXPECT_FLOAT_EQ(storedVolume(), 0.25f);
}

TEST_F(SaveRule, AQuitSavesWhatIsPendingAtOnceAndNothingWhenNothingChanged) {
    // A quiet time far longer than any test: only the flush or the end can save.
    {
        SettingsSaver saver(*settings, 1h);
        EXPECT_TRUE(saver.flush(1s));
        EXPECT_EQ(saver.saves(), 0);

        settings->settings()->setShuffle(true);
        saver.changed();
        ASSERT_TRUE(saver.flush(10s));
        EXPECT_EQ(saver.saves(), 1);
        EXPECT_TRUE(open(nullptr)->settings()->shuffle());

        settings->settings()->setRepeat(true);
        saver.changed();
    }
    // Ended with a change pending: it is saved on the way out.
    EXPECT_TRUE(open(nullptr)->settings()->repeat());
}

TEST_F(SaveRule, SavesFromTwoThreadsLeaveTheNewestRecord) {
    SettingsSaver saver(*settings, 0ms);
    std::thread other([&] {
        for (int i = 0; i < 50; ++i) {
            settings->saveSettings();
        }
    });
    for (int i = 1; i <= 50; ++i) {
        settings->settings()->setVolume(static_cast<float>(i) / 50);
        saver.changed();
    }
    other.join();
    ASSERT_TRUE(saver.flush(10s));
    EXPECT_FLOAT_EQ(storedVolume(), 1.0f);
}

}  // namespace
}  // namespace quorvi
