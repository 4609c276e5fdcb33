/*
 * Table tests for small functions on text and bytes: percent and form encoding, recognising
 * pictures, repairing UTF-8 and masking secrets. The functions are called directly with no shared
 * state, so the cases are independent of one another. Many inputs hold NULs or invalid bytes,
 * which is why the way a literal is written matters here.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/ImageData.h"
#include "base/LogMask.h"
#include "base/PercentEncoding.h"
#include "base/Utf8.h"

namespace quorvi {
namespace {

TEST(PercentEncoding, OnlyUnreservedAsciiStaysEveryOtherByteIsEncodedInUpperCaseHex) {
    // The NUL case passes its length, 3; built from the bare literal the string would end after
    // "a".
    const std::pair<std::string, std::string> cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"&=+#", "%26%3D%2B%23"},
        {"%/?*", "%25%2F%3F%2A"},
        {"\xc3\xa9t\xc3\xa9", "%C3%A9t%C3%A9"},  // "été" as UTF-8
        {"\xd0\x9a\xd0\xb8\xd0\xbd\xd0\xbe", "%D0%9A%D0%B8%D0%BD%D0%BE"},
        {std::string("a\0b", 3), "a%00b"},
        {"\xff", "%FF"},
        {"", ""},
    };
    for (const auto& [text, encoded] : cases) {
        EXPECT_EQ(percentEncoded(text), encoded) << text;
    }
}

TEST(PercentEncoding, FormTextJoinsEachEncodedPairWithOneAmpersandBetween) {
    EXPECT_EQ(formEncoded({}), "");
    EXPECT_EQ(formEncoded({{"q", "a&b=c"}}), "q=a%26b%3Dc");
    // The pairs come out ordered by name, "a b", "q", "v", and not as given. An empty value keeps
    // its "=".
    EXPECT_EQ(formEncoded({{"v", "5.2"}, {"a b", ""}, {"q", "x"}}), "a%20b=&q=x&v=5.2");
}

TEST(PictureData, TheFourKindsAreKnownByTheirFirstBytes) {
    auto bytes = [](std::string_view text) { return ImageData(text.begin(), text.end()); };
    using namespace std::string_view_literals;
    // The sv suffix keeps the NULs inside the RIFF cases, where a conversion from a plain pointer
    // would stop at the first. Those two cases differ from the ninth byte on, so "RIFF" by itself
    // is not enough to count as a picture.
    const std::pair<std::string_view, bool> cases[] = {
        {"\x89PNG\r\n\x1a\n...."sv, true},
        {"\xff\xd8\xff\xe0JFIF"sv, true},
        {"GIF89a..."sv, true},
        {"GIF87a"sv, true},
        {"RIFF\x10\0\0\0WEBPVP8 "sv, true},
        {"RIFF\x10\0\0\0WAVEfmt "sv, false},
        {"\x89PNG\r\n"sv, false},  // cut short
        {"<html><body>404</body></html>"sv, false},
        {"{\"error\":6}"sv, false},
        {""sv, false},
    };
    for (const auto& [text, picture] : cases) {
        EXPECT_EQ(isPictureData(bytes(text)), picture) << text;
    }
}

TEST(Utf8, ValidTextIsKeptAndEveryIllFormedByteBecomesAReplacementCharacter) {
    const std::string r = "\xEF\xBF\xBD";
    // One replacement stands for one bad byte, not for one bad sequence: the three bytes of the
    // surrogate give three. A sequence cut short gives one for each byte present.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"\xd0\x9a \xe2\x82\xac \xf0\x9f\x8e\xb5", "\xd0\x9a \xe2\x82\xac \xf0\x9f\x8e\xb5"},
        {"a\xff"
         "b",
         "a" + r + "b"},
        {"\x80", r},
        {"\xc0\xaf", r + r},                  // overlong '/'
        {"\xed\xa0\x80", r + r + r},          // a surrogate
        {"\xf4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
        {"end\xe2\x82", "end" + r + r},       // cut short
    };
    for (const auto& [text, expected] : cases) {
        const std::string repaired = validUtf8(text);
        EXPECT_EQ(repaired, expected) << text;
        EXPECT_TRUE(isValidUtf8(repaired));
        // The text is valid exactly when repairing leaves it unchanged, so the table needs no
        // separate column for validity.
        EXPECT_EQ(isValidUtf8(text), text == expected);
    }
}

TEST(LogMask, EveryOccurrenceOfEverySecretIsMaskedAndEmptySecretsAreIgnored) {
    // An empty secret matches at every position, so it has to be skipped rather than searched for.
    EXPECT_EQ(withoutSecrets("tok and tok, key", {"tok", "key", ""}),
              "<masked> and <masked>, <masked>");
    // A secret that the mask itself contains must not loop forever.
    EXPECT_EQ(withoutSecrets("mask", {"mask"}), "<masked>");
    EXPECT_EQ(withoutSecrets("nothing here", {""}), "nothing here");
}

}  // namespace
}  // namespace quorvi
