/*
 * Fetches the cover and avatar pictures that the sandbox draws and decodes them with libpng to
 * check their sizes and pixels. coverImageList() turns an artist and a title into addresses,
 * fetchPicture() fetches one over HTTP, and decodePng() turns the body into plain RGB. A failure
 * at any of these steps comes back as an empty optional, so one assertion covers transport,
 * headers and encoding.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <png.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sandbox/Covers.h"
#include "sandbox/SandboxServer.h"

namespace quorvi::sandbox {
namespace {

// Three bytes a pixel, row after row without padding: a 34 by 34 picture fills 34 * 34 * 3 = 3468
// bytes.
struct Decoded {
    int width, height;
    std::vector<unsigned char> rgb;
};

// Decoded by libpng, so a fault of the sandbox's own encoder cannot hide.
std::optional<Decoded> decodePng(const std::string& bytes) {
    png_image image{};
    // libpng refuses an image structure whose version is not set.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        return std::nullopt;
    }
    // Must follow the begin call, which fills in the file's own format, and precede
    // PNG_IMAGE_SIZE, which works out the buffer from this field.
    image.format = PNG_FORMAT_RGB;
    Decoded decoded{static_cast<int>(image.width), static_cast<int>(image.height), {}};
    decoded.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, which is what the buffer was sized for.
    if (!png_image_finish_read(&image, nullptr, decoded.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return decoded;
}

class CoversTest : public ::testing::Test {
protected:
    // Takes a full address that must begin with the server's base address. That part is cut off
    // because the client is already bound to it and wants just the path.
    std::optional<Decoded> fetchPicture(const std::string& url) {
        auto answer = client.Get(url.substr(server.baseUrl().size()).c_str());
        if (!answer || answer->status != 200 ||
            answer->get_header_value("Content-Type") != "image/png") {
            return std::nullopt;
        }
        return decodePng(answer->body);
    }

    SandboxServer server;
    httplib::Client client{server.baseUrl()};
};

TEST_F(CoversTest, FourSizesDecodeAsPicturesOfTheirSize) {
    auto list = coverImageList(server.baseUrl(), "Loopback Quartet", "The Long Tone");
    ASSERT_EQ(list.size(), 4u);
    // The order counts as well: entries are matched by index, from smallest to largest.
    const std::pair<std::string, int> expected[] = {
        {"small", 34}, {"medium", 64}, {"large", 174}, {"extralarge", 300}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(list[i].dump());
        EXPECT_EQ(list[i].at("size"), expected[i].first);
        auto picture = fetchPicture(list[i].at("#text"));
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width, expected[i].second);
        EXPECT_EQ(picture->height, expected[i].second);
        // Counts distinct byte values over all channels. A single flat colour has at most three,
        // so more than four needs at least two colours.
        EXPECT_GT(std::set<unsigned char>(picture->rgb.begin(), picture->rgb.end()).size(), 4u)
            << "a picture, not a blank";
    }
}

TEST_F(CoversTest, EachTrackHasItsOwnStablePicture) {
    auto first = coverImageList(server.baseUrl(), "Sandbox Ensemble", "One Second");
    auto again = coverImageList(server.baseUrl(), "Sandbox Ensemble", "One Second");
    auto other = coverImageList(server.baseUrl(), "Sandbox Ensemble", "Two Seconds");
    auto nonAscii = coverImageList(server.baseUrl(), "Оркестр & Co", "Ünï/cödé #1?");
    EXPECT_EQ(first, again);
    EXPECT_NE(first[3].at("#text"), other[3].at("#text"));
    auto a = fetchPicture(first[3].at("#text"));
    auto b = fetchPicture(other[3].at("#text"));
    ASSERT_TRUE(a && b);
    // Different addresses could still serve the same picture, so the pixels are compared too.
    EXPECT_NE(a->rgb, b->rgb);
    EXPECT_TRUE(fetchPicture(nonAscii[0].at("#text")));  // any text makes a plain address
}

TEST_F(CoversTest, AvatarIsAHundredPixelPicture) {
    auto data = server.state().snapshot();
    EXPECT_EQ(data.photo100, avatarUrl(server.baseUrl()));
    auto avatar = fetchPicture(data.photo100);
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->width, 100);
    EXPECT_EQ(avatar->height, 100);
}

TEST_F(CoversTest, UnknownPicturesAre404) {
    auto good = coverImageList(server.baseUrl(), "a", "b")[0].at("#text").get<std::string>();
    // Keeps the slash, so appending a wrong file name to a real cover's folder tests the size name
    // alone.
    const std::string folder = good.substr(0, good.rfind('/') + 1);
    // The other three try a malformed cover id, one with capital letters and an unknown avatar.
    for (const std::string& url : {folder + "huge.png", server.baseUrl() + "/covers/xyz/small.png",
                                   server.baseUrl() + "/covers/0123456789ABCDEF/small.png",
                                   server.baseUrl() + "/avatars/someone-else.png"}) {
        SCOPED_TRACE(url);
        auto answer = client.Get(url.substr(server.baseUrl().size()).c_str());
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 404);
    }
}

TEST_F(CoversTest, WhileTheSwitchIsOnEveryCoverIsHugeThoughSmallAsAFile) {
    const std::string url =
        coverImageList(server.baseUrl(), "Sandbox Ensemble", "One Second")[0].at("#text");
    // A false result means the switch was accepted.
    ASSERT_FALSE(server.setSwitch("huge-covers", "on"));
    auto answer = client.Get(url.substr(server.baseUrl().size()).c_str());
    ASSERT_TRUE(answer);
    // The file stays under 200 KB while its decoded pixels take kHugeCoverPixels squared times
    // three bytes, so a limit on download size alone would not catch it.
    EXPECT_LT(answer->body.size(), 200'000u);
    std::optional<Decoded> huge = decodePng(answer->body);
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->width, kHugeCoverPixels);
    EXPECT_EQ(huge->height, kHugeCoverPixels);

    ASSERT_FALSE(server.setSwitch("huge-covers", "off"));
    // The same address is asked again: the switch acts when a request is answered, not when the
    // address is made.
    std::optional<Decoded> usual = fetchPicture(url);
    ASSERT_TRUE(usual);
    EXPECT_EQ(usual->width, coverSizes()[0].pixels);
}

}  // namespace
}  // namespace quorvi::sandbox
