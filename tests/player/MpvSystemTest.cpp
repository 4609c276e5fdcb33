#include <clocale>
#include <cstring>

#include "MpvFixture.h"

namespace quorvi {
namespace {

using namespace std::chrono_literals;
using test::MpvFixture;

class MpvSystem : public MpvFixture {
protected:
    void SetUp() override {}
};

// As the app has it once the GUI toolkit has set the locale from a Russian environment.
TEST_F(MpvSystem, PlaysWhenCreatedUnderADecimalCommaLocale) {
    // The test command points LOCPATH at a locale generated for the tests.
    ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr) << "ru_RU.UTF-8 is not available";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    makePlayer(into("null"));
    start("tone-2s.wav");
    EXPECT_NEAR(player->duration(), 2.0, 0.05);
    player->setRuntime(1.5);
    ASSERT_TRUE(waitFor([&] { return reports.positions.size() >= 3 && lastPosition() >= 1.5; }));
    std::setlocale(LC_ALL, "C");
}

// An output that cannot be opened anywhere: ALSA with a device that does not exist.
constexpr const char* kNoSuchDevice = "alsa/quorvi-no-such-device";

TEST_F(MpvSystem, WithoutAnAudioDeviceTheDemoPlaysIntoANullOutput) {
    MpvEngine::Options options = into("alsa");
    options.audioDevice = kNoSuchDevice;
    options.audioFallbackToNull = true;
    makePlayer(options);
    start("tone-2s.wav");
    ASSERT_TRUE(waitForPosition(0.5));
    EXPECT_EQ(logged.lines(),
              std::vector<std::string>{"No usable audio device: playing into a null output"});
    start("tone-1s.wav");
    ASSERT_TRUE(waitForPosition(0.2));
    EXPECT_EQ(logged.lines().size(), 1u);
}

TEST_F(MpvSystem, WithoutAnAudioDeviceTheRealAppPlaysNothing) {
    MpvEngine::Options options = into("alsa");
    options.audioDevice = kNoSuchDevice;
    makePlayer(options);
    start("tone-2s.wav");
    ASSERT_TRUE(waitForReport("paused"));
    loop.runFor(500ms);
    for (double p : reports.positions) {
        EXPECT_EQ(p, 0);
    }
    EXPECT_FALSE(reported("next"));
    EXPECT_EQ(logged.lines(),
              std::vector<std::string>{"No usable audio device: nothing can be played"});
}

}  // namespace
}  // namespace quorvi
