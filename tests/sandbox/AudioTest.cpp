/*
 * Starts a sandbox server, asks its streams service for generated tones and broken tracks over
 * real HTTP, and checks the status, headers and bytes that come back. The fixture owns the server
 * and a client, and get() sends a request with or without a Range header. Two small parsers,
 * littleEndian() for wave fields and samples and lastGranule() for Ogg pages, read the bodies
 * without an audio library. Partial answers are compared with slices of a whole track fetched just
 * before.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sandbox/Audio.h"
#include "sandbox/SandboxServer.h"
#include "sandbox/ToneWave.h"

namespace quorvi::sandbox {
namespace {

// Walks from the highest byte down, shifting the earlier ones up: the bytes 40 1f (hexadecimal)
// give 0x1f, then 0x1f40, which is 8000. The width may be at most 4, and at() throws when the
// bytes run out. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended.
std::uint32_t littleEndian(const std::string& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
    }
    return value;
}

// googletest builds a new fixture for each test, so no test sees another's server.
class AudioTest : public ::testing::Test {
protected:
    // An empty range sends no Range header at all. The result is false when no answer came, so
    // callers assert it before they read through it.
    httplib::Result get(const std::string& path, const std::string& range = {}) {
        httplib::Headers headers;
        if (!range.empty()) {
            headers.emplace("Range", range);
        }
        return client.Get(path.c_str(), headers);
    }

    // The server must stay declared before the client, whose initialiser asks it for its address.
    SandboxServer server;
    httplib::Client client{server.streamsBaseUrl()};
};

// A 44-byte wave header, then two bytes a sample: at 8000 samples a second that is 16044 bytes,
// with positions 0 to 16043.
constexpr std::size_t kOneSecondBytes = 44 + 2 * kToneSampleRate;

TEST_F(AudioTest, EveryTrackIsAPlayableWaveOfItsLength) {
    for (const auto& file : audioFiles()) {
        SCOPED_TRACE(file.name);
        // Both ends of a byte range count, so 0-43 is exactly the 44 bytes of the header.
        auto header = get("/audio/" + file.name, "bytes=0-43");
        ASSERT_TRUE(header);
        ASSERT_EQ(header->status, 206);
        const std::string& h = header->body;
        // The reads below go up to byte 43, so a shorter body has to end the test here.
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
        // The RIFF size leaves out its own first 8 bytes, hence 44 - 8 = 36 on top of the samples.
        EXPECT_EQ(littleEndian(h, 4, 4), 36 + dataBytes);
        // The total after the slash is the size of the whole track, although just the header was
        // sent.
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
    // Samples start after the header and take two bytes each.
    for (std::size_t at = 44; at < whole->body.size(); at += 2) {
        // The cast to 16 bits brings the sign back: 0xfffe is read as 65534 and becomes -2.
        // Widening to int before abs() leaves room for 32768, the magnitude of the lowest sample.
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
    // The offset and length are what the server should make of the range. For "bytes=16000-" that
    // is 16044 - 16000 = 44 bytes, and "bytes=-10" starts at 16034.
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
        // The last position is inclusive, hence the - 1: offset 5000 with length 4000 reads "bytes
        // 5000-8999/16044".
        EXPECT_EQ(part->get_header_value("Content-Range"),
                  "bytes " + std::to_string(c.offset) + "-" +
                      std::to_string(c.offset + c.length - 1) + total);
        EXPECT_EQ(part->get_header_value("Content-Length"), std::to_string(c.length));
        EXPECT_EQ(part->body, whole->body.substr(c.offset, c.length));
    }
}

TEST_F(AudioTest, RangePastTheEndIsUnsatisfiable) {
    // 16044 is the first position that does not exist, so it tests the exact edge; the second
    // range lies wholly beyond it.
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

// The last page's granule position of an Ogg stream: its length in samples.
std::int64_t lastGranule(const std::string& ogg) {
    // Stays -1 when the stream is too short to hold a single page header.
    std::int64_t granule = -1;
    // The fixed part of a page header takes 27 bytes; with fewer left there is no further page to
    // read.
    for (std::size_t at = 0; at + 27 <= ogg.size();) {
        if (ogg.compare(at, 4, "OggS") != 0) {
            return -1;
        }
        // The position is a 64-bit number read as two 32-bit halves. The upper half is widened
        // before the shift, since shifting a 32-bit value by 32 is undefined.
        granule = static_cast<std::int64_t>(littleEndian(ogg, at + 6, 4)) |
                  static_cast<std::int64_t>(littleEndian(ogg, at + 10, 4)) << 32;
        // Byte 26 counts the entries of the segment table that follows the fixed header, and the
        // sum of those entries is the size of the page's body.
        const std::size_t segments = static_cast<unsigned char>(ogg[at + 26]);
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) {
            body += static_cast<unsigned char>(ogg.at(at + 27 + i));
        }
        // Steps over header, table and body to the next page: one segment of 30 bytes moves on by
        // 27 + 1 + 30 = 58.
        at += 27 + segments + body;
    }
    return granule;
}

TEST_F(AudioTest, TracksComeAsMp3AndOggToo) {
    for (int seconds : {1, 3, 10}) {
        SCOPED_TRACE(seconds);
        const std::string name = "/audio/tone-" + std::to_string(seconds) + "s";

        auto mp3 = get(name + ".mp3");
        ASSERT_TRUE(mp3);
        EXPECT_EQ(mp3->status, 200);
        EXPECT_EQ(mp3->get_header_value("Content-Type"), "audio/mpeg");
        const std::string& m = mp3->body;
        // Guards the two indexed reads that follow.
        ASSERT_GT(m.size(), 100u);
        EXPECT_EQ(static_cast<unsigned char>(m[0]), 0xff);  // a frame starts at once
        // An MPEG frame starts with eleven set bits: all of the first byte and the top three of
        // the second. A tag placed ahead of the audio would fail this.
        EXPECT_EQ(static_cast<unsigned char>(m[1]) & 0xe0, 0xe0);
        EXPECT_NE(m.find("Info"), std::string::npos);  // which tells the exact length
        // 24 kbit/s, give or take the frames the encoder adds.
        EXPECT_NEAR(static_cast<double>(m.size()), seconds * 3000.0, 1200.0);

        auto ogg = get(name + ".ogg");
        ASSERT_TRUE(ogg);
        EXPECT_EQ(ogg->status, 200);
        EXPECT_EQ(ogg->get_header_value("Content-Type"), "audio/ogg");
        // One second must end at granule 8000, so the length is exact here, unlike the MP3's size,
        // which is checked within a margin.
        EXPECT_EQ(lastGranule(ogg->body), seconds * kToneSampleRate);

        // Seeking works the same in every format.
        auto part = get(name + ".ogg", "bytes=100-199");
        ASSERT_TRUE(part);
        EXPECT_EQ(part->status, 206);
        EXPECT_EQ(part->body, ogg->body.substr(100, 100));
    }
    // Near misses of the name pattern: a length of zero, one of 601 seconds, another format, a
    // missing "s" and a leading zero.
    for (const std::string unknown :
         {"tone-0s.mp3", "tone-601s.ogg", "tone-2s.flac", "tone-2.mp3", "tone-02s.mp3"}) {
        SCOPED_TRACE(unknown);
        auto answer = get("/audio/" + unknown);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 404);
    }
}

TEST_F(AudioTest, FaultyStreams) {
    auto missing = get("/audio/missing.wav");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);

    auto unknown = get("/audio/no-such-track.wav");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);

    // Status and type look right here, so a player can find the fault only in the bytes.
    auto notAudio = get("/audio/not-audio.wav");
    ASSERT_TRUE(notAudio);
    EXPECT_EQ(notAudio->status, 200);
    EXPECT_EQ(notAudio->get_header_value("Content-Type"), "audio/wav");  // the server lies
    EXPECT_GT(notAudio->body.size(), 1000u);
    EXPECT_NE(notAudio->body.substr(0, 4), "RIFF");

    // Answers at once, then sends a byte a second.
    std::string trickled;
    std::chrono::steady_clock::time_point first;
    // The first callback sees the headers before any body arrives; the second gets the body piece
    // by piece.
    auto trickling = client.Get(
        "/audio/trickling.mp3",
        [&](const httplib::Response& response) {
            EXPECT_EQ(response.status, 200);
            EXPECT_EQ(response.get_header_value("Content-Type"), "audio/mpeg");
            return true;
        },
        [&](const char* data, std::size_t length) {
            // The clock starts at the first byte, so the time taken to connect does not count.
            if (trickled.empty()) {
                first = std::chrono::steady_clock::now();
            }
            trickled.append(data, length);
            // Returning false cancels the transfer, so the test need not wait for the stream to
            // end.
            return trickled.size() < 3;
        });
    EXPECT_EQ(trickled.size(), 3u);
    // Two more bytes at one a second take about 2000 ms; the bound leaves 100 ms of slack.
    EXPECT_GE(std::chrono::steady_clock::now() - first, std::chrono::milliseconds(1900));
    EXPECT_EQ(static_cast<unsigned char>(trickled[0]), 0xff);  // the start of an MP3
}

}  // namespace
}  // namespace quorvi::sandbox
