/*
 * Cuts a generated MP3 tone into segments at frame boundaries and writes the playlist that lists
 * them. mp3Frames walks the bytes with frameAt, which works out each frame's length from its
 * header; hlsTone groups those frames and adds up their play time. Because no frame is split, each
 * segment can be decoded from its first byte.
 */
#include "sandbox/Hls.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "sandbox/ToneCodecs.h"

namespace quorvi::sandbox {
namespace {

constexpr std::size_t kFramesPerSegment = 28;  // 28 × 576 samples at 8 kHz: about 2 s

struct FrameHeader {
    std::size_t length = 0;
    int samples = 0;
    int sampleRate = 0;
};

// An MPEG audio layer III frame header at `at`, or none.
std::optional<FrameHeader> frameAt(const std::string& bytes, std::size_t at) {
    if (at + 4 > bytes.size()) {
        return std::nullopt;
    }
    const auto b1 = static_cast<std::uint8_t>(bytes[at + 1]);
    const auto b2 = static_cast<std::uint8_t>(bytes[at + 2]);
    if (static_cast<std::uint8_t>(bytes[at]) != 0xff || (b1 & 0xe0) != 0xe0) {
        return std::nullopt;
    }
    const int version = (b1 >> 3) & 3;  // 0: MPEG 2.5, 2: MPEG 2, 3: MPEG 1
    const int layer = (b1 >> 1) & 3;    // 1: layer III
    const int bitrateIndex = b2 >> 4;
    const int rateIndex = (b2 >> 2) & 3;
    // Refuses the reserved values and bitrate index 0, which names no rate to compute a length
    // from. This also keeps length above zero, without which mp3Frames would not move forward.
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
        return std::nullopt;
    }
    static constexpr int kMpeg1Rates[] = {0,   32,  40,  48,  56,  64,  80, 96,
                                          112, 128, 160, 192, 224, 256, 320};
    static constexpr int kMpeg2Rates[] = {0,  8,  16, 24,  32,  40,  48, 56,
                                          64, 80, 96, 112, 128, 144, 160};
    static constexpr int kSampleRates[3][3] = {
        {11025, 12000, 8000}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    const bool mpeg1 = version == 3;
    const int kbps = mpeg1 ? kMpeg1Rates[bitrateIndex] : kMpeg2Rates[bitrateIndex];
    // Versions 0, 2 and 3 map to rows 0, 1 and 2; version 1 was refused above.
    const int sampleRate = kSampleRates[version == 0 ? 0 : version - 1][rateIndex];
    const int padding = (b2 >> 1) & 1;
    FrameHeader header;
    header.samples = mpeg1 ? 1152 : 576;
    header.sampleRate = sampleRate;
    // Integer division drops the fraction, as the format expects: 1152 samples at 128 kbps and
    // 44100 Hz give 144 * 128000 / 44100 = 417 bytes, or 418 with padding.
    header.length =
        static_cast<std::size_t>(header.samples / 8 * kbps * 1000 / sampleRate + padding);
    return header;
}

}  // namespace

std::vector<std::string> mp3Frames(const std::string& bytes) {
    std::vector<std::string> frames;
    for (std::size_t at = 0; at < bytes.size();) {
        std::optional<FrameHeader> header = frameAt(bytes, at);
        if (!header || at + header->length > bytes.size()) {
            // Moving one byte at a time finds the next header after a tag or other data; a frame
            // cut off by the end is passed over the same way.
            ++at;
            continue;
        }
        frames.push_back(bytes.substr(at, header->length));
        at += header->length;
    }
    return frames;
}

HlsTone hlsTone(int seconds) {
    const std::vector<std::string> frames = mp3Frames(toneMp3(seconds, Mp3Framing::selfContained));
    HlsTone tone;
    std::string entries;
    double longest = 0;
    for (std::size_t first = 0; first < frames.size(); first += kFramesPerSegment) {
        // The last segment takes what is left: 30 frames make segments of 28 and 2.
        const std::size_t count = std::min(kFramesPerSegment, frames.size() - first);
        std::string segment;
        double duration = 0;
        for (std::size_t i = first; i < first + count; ++i) {
            segment += frames[i];
            // Always present, since mp3Frames keeps only bytes whose header frameAt accepted.
            const std::optional<FrameHeader> header = frameAt(frames[i], 0);
            duration += static_cast<double>(header->samples) / header->sampleRate;
        }
        longest = std::max(longest, duration);
        char line[64];
        std::snprintf(line, sizeof line, "#EXTINF:%.3f,\n", duration);
        entries += line;
        // The size before the push is the index this segment will get, so the name seg-0.mp3
        // belongs to segments[0].
        entries += "seg-" + std::to_string(tone.segments.size()) + ".mp3\n";
        tone.segments.push_back(std::move(segment));
    }
    // Rounded up so that no segment outlasts the target: 28 frames of 576 samples at 8 kHz last
    // 2.016 s, which gives 3.
    tone.playlist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" +
                    std::to_string(static_cast<int>(std::ceil(longest))) +
                    "\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:VOD\n" + entries +
                    "#EXT-X-ENDLIST\n";
    return tone;
}

}  // namespace quorvi::sandbox
