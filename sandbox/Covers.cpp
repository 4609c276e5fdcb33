/*
 * Draws the sandbox's cover art and avatar in code and serves them as PNG. A track's artist and
 * title are hashed to a key, the key goes into the cover's address as text, and the route parses
 * it back and draws from it alone, so no table of tracks is needed. The writer and the parser of
 * that text must therefore agree. A switch in the sandbox's state replaces covers of every size
 * with one shared huge picture.
 */
#include "sandbox/Covers.h"

#include <httplib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "sandbox/PngImage.h"
#include "sandbox/SandboxServer.h"

namespace quorvi::sandbox {
namespace {

// The centre at 49.5 and the division by 100.0 in drawAvatar are written for this size and must
// change with it.
constexpr int kAvatarPixels = 100;

// FNV-1a: a stable key per track, so the same track always shows the same picture.
std::uint64_t trackKey(const std::string& artist, const std::string& title) {
    std::uint64_t hash = 14695981039346656037ull;
    // The newline keeps "ab" with "c" apart from "a" with "bc". The unsigned type stops bytes
    // above 127 from being sign-extended into the upper bits of the hash.
    for (unsigned char c : artist + '\n' + title) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    return hash;
}

std::optional<std::uint64_t> parseKey(const std::string& text) {
    // Accepts just the form keyText writes, 16 lower-case hex digits. That always fits 64 bits, so
    // stoull below cannot throw.
    if (text.size() != 16 || text.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoull(text, nullptr, 16);
}

// Blends red, green and blue separately, from a at t = 0 to b at t = 1. Halfway between reds 0x8f
// and 0x5a, 143 and 90, is 116.5, which rounds to 117. A t outside that range could push a channel
// into its neighbour's bits.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, double t) {
    auto channel = [&](int shift) {
        double x = ((a >> shift) & 0xff) * (1 - t) + ((b >> shift) & 0xff) * t;
        return static_cast<std::uint32_t>(std::lround(x)) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

// A record on a two-colour gradient; the key picks the colours and the label's size.
RgbImage drawCover(std::uint64_t key, int size) {
    const std::uint32_t top = static_cast<std::uint32_t>(key) & 0xffffff;
    const std::uint32_t bottom = static_cast<std::uint32_t>(key >> 24) & 0xffffff;
    // The top 24 bits of the key, the lowest eight of which the bottom colour uses too. The OR
    // keeps each channel at 64 or more, so the label stands out from the dark record.
    const std::uint32_t label = static_cast<std::uint32_t>(key >> 40) | 0x404040;
    // Two bits of the key choose one of four radii from 0.15 to 0.25, as fractions of the
    // picture's width.
    const double labelRadius = 0.15 + 0.1 * ((key >> 60) & 0x3) / 3.0;
    RgbImage image(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Measured from the pixel's centre and scaled to the picture, so the same key gives
            // the same design at 34 pixels as at 300.
            const double dx = (x + 0.5) / size - 0.5;
            const double dy = (y + 0.5) / size - 0.5;
            const double r = std::sqrt(dx * dx + dy * dy);
            std::uint32_t colour = mix(top, bottom, static_cast<double>(y) / size);
            // The tests run from the outside in, each painting over the last: record, label, hole.
            // Rings are 1/120 of the width and alternate: r = 0.305 gives 36, even, so the darker
            // grey.
            if (r < 0.42) {
                colour = static_cast<int>(r * 120) % 2 ? 0x202020 : 0x181818;  // grooves
            }
            if (r < labelRadius) {
                colour = label;
            }
            if (r < 0.02) {
                colour = 0xf0f0f0;
            }
            image.set(x, y, colour);
        }
    }
    return image;
}

// A head and shoulders on a soft background.
RgbImage drawAvatar() {
    RgbImage image(kAvatarPixels, kAvatarPixels);
    for (int y = 0; y < kAvatarPixels; ++y) {
        for (int x = 0; x < kAvatarPixels; ++x) {
            const double dx = x - 49.5;
            const double head = std::hypot(dx, y - 38.0);
            // A circle widened 1.6 times and centred below the bottom edge, so only its top shows,
            // from row 70 down.
            const double shoulders = std::hypot(dx / 1.6, y - 105.0);
            std::uint32_t colour = mix(0x8fb8de, 0x5a7fa8, y / 100.0);
            if (head < 20 || shoulders < 36) {
                colour = 0xf2efe9;
            }
            image.set(x, y, colour);
        }
    }
    return image;
}

// One picture for every huge cover, drawn once: a gradient of whole rows, which compresses to
// about a hundred kilobytes.
const std::string& hugeCover() {
    // A local static is initialised once even if several requests arrive together, and the
    // reference returned stays valid for later ones.
    static const std::string png = [] {
        RgbImage image(kHugeCoverPixels, kHugeCoverPixels);
        for (int y = 0; y < kHugeCoverPixels; ++y) {
            const std::uint32_t colour =
                mix(0x2a4d69, 0xe8a87c, static_cast<double>(y) / kHugeCoverPixels);
            for (int x = 0; x < kHugeCoverPixels; ++x) {
                image.set(x, y, colour);
            }
        }
        return encodePng(image, PngPacking::smallest);
    }();
    return png;
}

std::string keyText(std::uint64_t key) {
    // Sixteen digits and the closing zero. Short keys are padded, so 0x2a becomes 000000000000002a
    // and still passes parseKey's length check.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(key));
    return text;
}

}  // namespace

const std::vector<CoverSize>& coverSizes() {
    // The names also serve as file names in the addresses, and the route matches only lower-case
    // letters there.
    static const std::vector<CoverSize> sizes{
        {"small", 34}, {"medium", 64}, {"large", 174}, {"extralarge", 300}};
    return sizes;
}

nlohmann::json coverImageList(const std::string& baseUrl, const std::string& artist,
                              const std::string& title) {
    const std::string folder = baseUrl + "/covers/" + keyText(trackKey(artist, title)) + "/";
    auto list = nlohmann::json::array();
    for (const auto& size : coverSizes()) {
        list.push_back({{"#text", folder + size.name + ".png"}, {"size", size.name}});
    }
    return list;
}

std::string avatarUrl(const std::string& baseUrl) {
    return baseUrl + "/avatars/listener.png";
}

void registerCovers(httplib::Server& http, SandboxServer& sandbox) {
    http.Get(R"(/covers/([^/]+)/([a-z]+)\.png)", [&sandbox](const httplib::Request& request,
                                                            httplib::Response& response) {
        auto key = parseKey(request.matches[1]);
        const std::string sizeName = request.matches[2];
        const bool huge =
            sandbox.state().with([](const SandboxData& data) { return data.faults.hugeCovers; });
        for (const auto& size : coverSizes()) {
            // Even a huge cover needs a valid key and a known size name. Otherwise the loop runs
            // out and the answer is 404.
            if (key && sizeName == size.name && huge) {
                response.set_content(hugeCover(), "image/png");
                return;
            }
            if (key && sizeName == size.name) {
                // Drawn and encoded afresh for each request. The key fixes the picture, so
                // repeated requests show the same one.
                response.set_content(encodePng(drawCover(*key, size.pixels)), "image/png");
                return;
            }
        }
        response.status = 404;
        response.set_content("No such picture\n", "text/plain");
    });
    http.Get("/avatars/listener.png", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(encodePng(drawAvatar()), "image/png");
    });
}

}  // namespace quorvi::sandbox
