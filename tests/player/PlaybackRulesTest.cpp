/*
 * Checks the time texts, the scrobble verdict, the buffering fraction and the address filter as
 * plain functions, without an engine or a clock. Each test walks a table of inputs and expected
 * results, with rows at and just past the limits. Expectations do not stop the loop, so one wrong
 * row leaves the later ones checked.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "player/PlaybackRules.h"
#include "player/StreamAddress.h"

namespace quorvi {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(PlaybackRules, ConvertTime) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Seconds are cut, not rounded, and minutes never roll into hours. Negative times show as
    // zero, and finite ones stop at 2147483647 s, which is 35791394 minutes and 7 seconds.
    for (Case c : {Case{0, "0:00"}, Case{59.9, "0:59"}, Case{61, "1:01"}, Case{600, "10:00"},
                   Case{3600, "60:00"}, Case{-0.5, "0:00"}, Case{-61, "0:00"},
                   Case{2147483647.9, "35791394:07"}, Case{1e12, "35791394:07"},
                   Case{kNaN, "--:--"}, Case{kInf, "--:--"}, Case{-kInf, "--:--"}}) {
        EXPECT_EQ(convertTime(c.seconds), c.text) << c.seconds;
    }
}

TEST(PlaybackRules, RuntimeString) {
    struct Case {
        double position, duration;
        bool remaining;
        const char* text;
    };
    // Remaining time is length minus position: 200 - 65 = 135 s, so -2:15. Past the end it holds
    // at -0:00, and an unknown length spoils only the remaining form.
    for (Case c :
         {Case{65, 200, false, "1:05"}, Case{65, 200, true, "-2:15"}, Case{0, 200, true, "-3:20"},
          Case{201, 200, true, "-0:00"}, Case{65, kNaN, false, "1:05"},
          Case{65, kNaN, true, "--:--"}, Case{65, kInf, true, "--:--"}}) {
        EXPECT_EQ(runtimeString(c.position, c.duration, c.remaining), c.text)
            << c.position << " of " << c.duration << (c.remaining ? " remaining" : "");
    }
}

TEST(PlaybackRules, ScrobbleVerdict) {
    struct Case {
        double position, duration;
        bool verdict;
    };
    // The length must exceed 30 s and the position must be strictly past half of it or past 240 s:
    // 20 of 30.5 passes 15.25.
    for (Case c : {Case{0, 30, false}, Case{29.9, 30, false}, Case{30, 30, false},
                   Case{20, 30.5, true}, Case{50, 100, false}, Case{50.01, 100, true},
                   Case{240, 600, false}, Case{240.01, 600, true}, Case{299, 600, true},
                   Case{250, 1000, true}, Case{1000, kNaN, false}, Case{kNaN, 100, false}}) {
        EXPECT_EQ(scrobbleVerdict(c.position, c.duration), c.verdict)
            << c.position << " of " << c.duration;
    }
}

TEST(PlaybackRules, BufferingFraction) {
    using Range = MediaEngine::TimeRange;
    struct Case {
        std::optional<Range> loaded;
        double duration;
        double fraction;
    };
    // A range is a start and a length, so {10, 15} ends at 25. The result is not capped at 1.
    for (const Case& c :
         {Case{std::nullopt, 100, 0}, Case{Range{0, 25}, 100, 0.25}, Case{Range{10, 15}, 100, 0.25},
          Case{Range{0, 110}, 100, 1.1}, Case{Range{0, 25}, kNaN, 0}, Case{Range{0, 0}, 0, 0},
          Case{Range{0, 5}, 0, 0}}) {
        EXPECT_DOUBLE_EQ(bufferingFraction(c.loaded, c.duration), c.fraction) << c.duration;
    }
}

TEST(StreamAddress, OnlyHttpAndHttpsWithAHostAreOpened) {
    struct Case {
        const char* address;
        bool accepted;
    };
    // The scheme's case does not matter, but a host must follow the slashes, and a space or line
    // break refuses the address.
    for (Case c :
         {Case{"http://127.0.0.1:8080/audio/a.mp3", true},
          Case{"https://cs1-2.vkuseraudio.net/s/v1/a.mp3?extra=x%20y", true},
          Case{"HTTPS://example.org/a.mp3", true}, Case{"http://", false},
          Case{"http:///etc/passwd", false}, Case{"http:/example.org", false},
          Case{"file:///etc/passwd", false}, Case{"/etc/passwd", false}, Case{"a.mp3", false},
          Case{"", false}, Case{"ytdl://x", false}, Case{"av://lavfi:sine", false},
          Case{"lavfi://sine", false}, Case{"memory://abc", false},
          Case{"httpx://example.org", false}, Case{" http://example.org/a.mp3", false},
          Case{"http://example.org/a b.mp3", false}, Case{"http://example.org/a\n.mp3", false}}) {
        EXPECT_EQ(isStreamAddress(c.address), c.accepted) << c.address;
    }
}

}  // namespace
}  // namespace quorvi
