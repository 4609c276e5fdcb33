/*
 * Tests logging at two levels: log() with captures that collect what is written, and logLine(),
 * which turns a text into the one line that may be written. The capture tests rely on scope, since
 * a capture sees lines from its construction to its destruction. The logLine tests are tables of
 * input and expected line, covering escapes and the cut at kLogLineLimit. The last two tests join
 * both levels and check that escaped, shortened lines are what a capture receives.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "base/Log.h"
#include "settings/Settings.h"

namespace quorvi {

TEST(Log, CaptureSeesEveryLineFromEveryThreadWhole) {
    test::LogLines logged;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while earlier threads still run.
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                log("thread " + std::to_string(t) + " line " + std::to_string(i));
            }
        });
    }
    // Joining first makes the count final: 4 threads of 50 lines give 200.
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(logged.lines().size(), 200u);
    EXPECT_EQ(logged.count("thread 3 line 49"), 1);
}

TEST(Log, CaptureEndsWithItsScope) {
    std::vector<std::string> seen;
    {
        LogCapture capture([&](std::string_view line) { seen.emplace_back(line); });
        log("inside");
    }
    log("outside");
    EXPECT_EQ(seen, std::vector<std::string>{"inside"});
}

TEST(LogLine, ControlCharactersAndStrayBytesBecomeVisibleEscapes) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string> cases[] = {
        {"Lastfm response {\"ok\":1}", "Lastfm response {\"ok\":1}"},
        {"name\nSettings could not be saved", "name\\nSettings could not be saved"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {"a\0b"s, "a\\x00b"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        {"back\\slash \"quoted\"", "back\\slash \"quoted\""},
        {"Caf\xC3\xA9 \xD0\x9E\xD1\x80\xD0\xBA \xE2\x82\xAC \xF0\x9F\x8E\xB5",
         "Caf\xC3\xA9 \xD0\x9E\xD1\x80\xD0\xBA \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
        {"next\xC2\x85line \xC2\x9B"
         "2J \xC2\xA0",
         "next\\u0085line \\u009b2J \xC2\xA0"},
        {"a\xE2\x80\xA8"
         "b\xE2\x80\xA9"
         "c",
         "a\\u2028b\\u2029c"},
        {"\xFF\xFE", "\\xff\\xfe"},
        {"cut short \xE2\x82", "cut short \\xe2\\x82"},
        {"\xC0\xAF", "\\xc0\\xaf"},  // an overlong "/"
        {"", ""},
    };
    for (const auto& [text, line] : cases) {
        EXPECT_EQ(logLine(text), line) << text;
    }
}

// Repeats a text of any length, which the std::string constructor does for single characters only:
// repeated("\\n", 3) is six characters long.
std::string repeated(std::string_view text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

TEST(LogLine, ALongLineIsCutAtTheLimitBetweenCharactersWithAMark) {
    const std::string full(kLogLineLimit, 'a');
    // Leaves room for exactly one more byte, so a two-byte escape, a two-byte character or a
    // four-byte \xff no longer fits.
    const std::string almost(kLogLineLimit - 1, 'a');
    const std::string mark(kLogCutMark);
    // The limit applies to the escaped text, and the mark comes on top of it. With a limit of 10,
    // five newlines would fill the line as ten characters without a mark, and a sixth would bring
    // the mark.
    const std::pair<std::string, std::string> cases[] = {
        {full, full},
        {almost + "b", almost + "b"},
        {full + "b", full + mark},
        {std::string(64u << 20, 'a'), full + mark},
        // An escape or a character that would cross the limit goes whole.
        {almost + "\n", almost + mark},
        {almost + "\xC3\xA9", almost + mark},
        {almost + "\xFF", almost + mark},
        {repeated("\n", kLogLineLimit / 2), repeated("\\n", kLogLineLimit / 2)},
        {repeated("\n", kLogLineLimit), repeated("\\n", kLogLineLimit / 2) + mark},
    };
    for (const auto& [text, line] : cases) {
        EXPECT_EQ(logLine(text), line) << text.size();
    }
}

TEST(Log, WhatIsWrittenIsOneEscapedLine) {
    test::LogLines logged;
    // The newline at the end is escaped like the one in the middle; log() does not take it for a
    // line ending.
    log("Lastfm response {\"name\":\"x\nFirst Launching\"}\n");
    log(std::string(1u << 20, 'x'));
    EXPECT_EQ(logged.lines(), (std::vector<std::string>{
                                  "Lastfm response {\"name\":\"x\\nFirst Launching\"}\\n",
                                  std::string(kLogLineLimit, 'x') + std::string(kLogCutMark),
                              }));
}

TEST(Log, NamesFromTheServicesStayOnTheSettingsSummarysOneLine) {
    // Declared before the settings, so the directory is destroyed after them.
    test::TempDir dir;
    test::LogLines logged;
    Settings settings({dir.path() / "defaults", nullptr, "0123456789abcdef0123456789abcdef"});
    settings.settings()->setFirst_name("Eve\nSecret Service unavailable");
    settings.settings()->setNameLastfm("eve\r\x1b[2K");
    log(settings.description());
    // Takes the last line, so lines logged earlier do not matter. Had a name broken the summary in
    // two, the searches below would miss their text.
    const std::string summary = logged.lines().back();
    EXPECT_NE(summary.find("first_name = \"Eve\\nSecret Service unavailable\";"), std::string::npos)
        << summary;
    EXPECT_NE(summary.find("nameLastfm = \"eve\\r\\x1b[2K\";"), std::string::npos) << summary;
}

}  // namespace quorvi
