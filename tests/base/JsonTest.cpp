/*
 * Checks the JSON layer from both ends: which texts parse at all, and what reading members or
 * printing hands back. A parse result is judged by its presence, first for nesting depth, then for
 * the number of elements, then for bytes that are not UTF-8. The builders generate the deep and
 * the long inputs, and the long ones are sized from kJsonElementLimit so that they sit exactly at
 * the cap or one past it.
 */
#include <string>

#include <gtest/gtest.h>

#include "base/Json.h"

namespace quorvi {
namespace {

// The brackets balance at any depth, as nested(2) gives "[[]]", so a refusal can come from the
// depth and not from broken syntax.
std::string nested(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(ParseJson, OnlyJsonOfReasonableDepthParses) {
    EXPECT_TRUE(parseJson("{\"response\":{\"items\":[]}}"));
    EXPECT_TRUE(parseJson(nested(100)));
    EXPECT_FALSE(parseJson(nested(100000)));
    // Brackets inside a string are text, not nesting.
    EXPECT_TRUE(parseJson("\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\""));
    // In turn: no value, another format, a text cut short, text after a complete value, and an
    // escaped high surrogate without its low half.
    for (const char* text : {"", "<html>", "{\"a\":", "{\"a\":1}garbage", "\"\\ud800\""}) {
        EXPECT_FALSE(parseJson(text)) << text;
    }
}

// "[0,0,...]" of n elements, or {"0":0,"1":0,...} of n members.
std::string manyElements(std::size_t n, bool object = false) {
    std::string text(1, object ? '{' : '[');
    for (std::size_t i = 0; i < n; ++i) {
        // The comma goes before each element but the first, so n = 3 gives [0,0,0] and n = 0 an
        // empty container. Member names are the index, which keeps them distinct: repeated names
        // could collapse into one member.
        text += (i ? "," : "") + (object ? "\"" + std::to_string(i) + "\":0" : std::string("0"));
    }
    return text + (object ? '}' : ']');
}

TEST(ParseJson, MoreElementsThanTheCapAreRefusedBeforeAnyIsBuilt) {
    EXPECT_TRUE(parseJson(manyElements(kJsonElementLimit)));
    EXPECT_FALSE(parseJson(manyElements(kJsonElementLimit + 1)));
    EXPECT_FALSE(parseJson(manyElements(kJsonElementLimit + 1, /*object=*/true)));
    // Each empty container counts as well: [[],[],...] of half the cap holds the cap.
    std::string containers = "[[]";
    // Counts from 1 because the text already holds one "[]". With a cap of 8 the loop would add
    // three more, making four. The outer bracket stays open so that the same text serves both
    // checks below.
    for (std::size_t i = 1; i < kJsonElementLimit / 2; ++i) {
        containers += ",[]";
    }
    EXPECT_TRUE(parseJson(containers + "]"));
    EXPECT_FALSE(parseJson(containers + ",[]]"));
    // Commas and brackets inside a string are text.
    EXPECT_TRUE(parseJson("[\"" + std::string(2 * kJsonElementLimit, ',') + "[{\\\",\"]"));
}

TEST(ParseJson, IllFormedUtf8InAStringBecomesAReplacementCharacter) {
    // The literal is split after \xff because a hex escape takes in the hex digits that follow it,
    // and "b" is one.
    auto value = parseJson(
        "{\"title\":\"a\xff"
        "b\"}");
    ASSERT_TRUE(value);
    EXPECT_EQ(stringMember(*value, "title"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_NO_THROW(jsonText(*value));
}

TEST(ParseJson, NoAnswerAndAnAnswerThatIsNotJsonAreAbsentAnErrorStatusIsStillParsed) {
    // The body would parse by itself; the failure alone makes the answer absent.
    EXPECT_FALSE(parseJsonBody({HttpResponse::Failure::timeout, 0, "{}"}));
    EXPECT_FALSE(parseJsonBody({HttpResponse::Failure::none, 200, "<html>"}));
    EXPECT_TRUE(parseJsonBody({HttpResponse::Failure::none, 403, "{\"error\":13}"}));
}

TEST(JsonMembers, AMemberOfTheWrongTypeReadsAsAbsent) {
    // "big" is the largest unsigned 64-bit value, which std::int64_t cannot hold, so it must read
    // as absent rather than wrap to -1.
    const Json object = Json::parse(R"({"s":"text","i":-5,"big":18446744073709551615,
        "u":42,"f":1.5,"o":{},"a":[],"b":true,"n":null})");
    struct Case {
        const char* name;
        std::optional<std::string> text;
        std::optional<std::int64_t> integer;
    };
    const Case cases[] = {
        {"s", "text", std::nullopt},       {"i", std::nullopt, -5},
        {"u", std::nullopt, 42},           {"big", std::nullopt, std::nullopt},
        {"f", std::nullopt, std::nullopt}, {"o", std::nullopt, std::nullopt},
        {"a", std::nullopt, std::nullopt}, {"b", std::nullopt, std::nullopt},
        {"n", std::nullopt, std::nullopt}, {"missing", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stringMember(object, c.name), c.text) << c.name;
        EXPECT_EQ(integerMember(object, c.name), c.integer) << c.name;
    }
    // Looking up a name in an array, a string, a number or null must answer as for a missing
    // member instead of throwing.
    for (const Json& notAnObject : {Json::array({1}), Json("s"), Json(3), Json()}) {
        EXPECT_EQ(member(notAnObject, "s"), nullptr);
        EXPECT_FALSE(stringMember(notAnObject, "s"));
    }
}

TEST(JsonText, AStringThatIsNotUtf8StillPrints) {
    EXPECT_EQ(jsonText(Json{{"t", "a\xff"}}), "{\"t\":\"a\xEF\xBF\xBD\"}");
    EXPECT_EQ(jsonText(std::optional<Json>()), "(null)");
}

}  // namespace
}  // namespace quorvi
