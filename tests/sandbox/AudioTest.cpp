#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "sandbox/Audio.h"
#include "sandbox/SandboxServer.h"
#include "sandbox/ToneWave.h"

namespace quorvi::sandbox {
namespace {

std::uint32_t littleEndian(const std::string& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
    }
    return value;
}

class AudioTest : public ::testing::Test {
protected:
    httplib::Result get(const std::string& path, const std::string& range = {}) {
        httplib::Headers headers;
        if (!range.empty()) {
            headers.emplace("Range", range);
        }
        return client.Get(path.c_str(), headers);
    }

    SandboxServer server;
    httplib::Client client{server.baseUrl()};
};

constexpr std::size_t kOneSecondBytes = 44 + 2 * kToneSampleRate;

TEST_F(AudioTest, EveryTrackIsAPlayableWaveOfItsLength) {
    for (const auto& file : audioFiles()) {
        SCOPED_TRACE(file.name);
        auto header = get("/audio/" + file.name, "bytes=0-43");
        ASSERT_TRUE(header);
        ASSERT_EQ(header->status, 206);
        const std::string& h = header->body;
        ASSERT_EQ(h.size(), 44u);
        EXPECT_EQ(h.substr(0, 4), "RIFF");
        EXPECT_EQ(h.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(littleEndian(h, 20, 2), 1u);  // PCM
        EXPECT_EQ(littleEndian(h, 22, 2), 1u);  // mono
        EXPECT_EQ(littleEndian(h, 24, 4), static_cast<std::uint32_t>(kToneSampleRate));
        EXPECT_EQ(littleEndian(h, 34, 2), 16u);
        EXPECT_EQ(h.substr(36, 4), "data");
        const std::uint32_t dataBytes = littleEndian(h, 40, 4);
        EXPECT_EQ(dataBytes, static_cast<std::uint32_t>(file.seconds * 2 * kToneSampleRate));
        EXPECT_EQ(littleEndian(h, 4, 4), 36 + dataBytes);
        EXPECT_EQ(header->get_header_value("Content-Range"),
                  "bytes 0-43/" + std::to_string(44 + dataBytes));
    }
}

TEST_F(AudioTest, WholeTrackWithoutRangeIsAnAudibleTune) {
    auto whole = get("/audio/tone-1s.wav");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
    EXPECT_EQ(whole->get_header_value("Content-Type"), "audio/wav");
    EXPECT_FALSE(whole->has_header("Content-Range"));
    ASSERT_EQ(whole->body.size(), kOneSecondBytes);

    int loudest = 0;
    for (std::size_t at = 44; at < whole->body.size(); at += 2) {
        auto sample = static_cast<std::int16_t>(littleEndian(whole->body, at, 2));
        loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
    }
    EXPECT_GT(loudest, 5000);   // not silence
    EXPECT_LT(loudest, 32000);  // not clipped
}

TEST_F(AudioTest, RangesAnswerPartialContentWithTheRightBytes) {
    auto whole = get("/audio/tone-1s.wav");
    ASSERT_TRUE(whole);
    const std::string total = "/" + std::to_string(kOneSecondBytes);
    struct {
        std::string range;
        std::size_t offset, length;
    } const cases[] = {
        {"bytes=0-99", 0, 100},                                 // first bytes
        {"bytes=5000-8999", 5000, 4000},                        // the middle, as a seek asks
        {"bytes=16000-", 16000, kOneSecondBytes - 16000},       // to the end
        {"bytes=16000-99999", 16000, kOneSecondBytes - 16000},  // last position past the end
        {"bytes=-10", kOneSecondBytes - 10, 10},                // the last bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        auto part = get("/audio/tone-1s.wav", c.range);
        ASSERT_TRUE(part);
        EXPECT_EQ(part->status, 206);
        EXPECT_EQ(part->get_header_value("Accept-Ranges"), "bytes");
        EXPECT_EQ(part->get_header_value("Content-Range"),
                  "bytes " + std::to_string(c.offset) + "-" +
                      std::to_string(c.offset + c.length - 1) + total);
        EXPECT_EQ(part->get_header_value("Content-Length"), std::to_string(c.length));
        EXPECT_EQ(part->body, whole->body.substr(c.offset, c.length));
    }
}

TEST_F(AudioTest, RangePastTheEndIsUnsatisfiable) {
    for (const std::string range : {"bytes=16044-", "bytes=20000-30000"}) {
        SCOPED_TRACE(range);
        auto past = get("/audio/tone-1s.wav", range);
        ASSERT_TRUE(past);
        EXPECT_EQ(past->status, 416);
        EXPECT_EQ(past->get_header_value("Content-Range"),
                  "bytes */" + std::to_string(kOneSecondBytes));
        EXPECT_TRUE(past->body.empty());
    }
}

TEST_F(AudioTest, FaultyStreams) {
    auto missing = get("/audio/missing.wav");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);

    auto unknown = get("/audio/no-such-track.wav");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);

    auto notAudio = get("/audio/not-audio.wav");
    ASSERT_TRUE(notAudio);
    EXPECT_EQ(notAudio->status, 200);
    EXPECT_EQ(notAudio->get_header_value("Content-Type"), "audio/wav");  // the server lies
    EXPECT_GT(notAudio->body.size(), 1000u);
    EXPECT_NE(notAudio->body.substr(0, 4), "RIFF");
}

}  // namespace
}  // namespace quorvi::sandbox
