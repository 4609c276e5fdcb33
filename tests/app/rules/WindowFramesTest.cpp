/*
 * Checks the arithmetic that places the window for each of its sizes, and which size the playlist
 * button or a menu tag asks for. A new frame keeps the old top-right corner and is then moved, not
 * shrunk, to fit the screen; y grows downwards. The strip's height depends on the search panel and
 * on extra room for larger text, so the button must be told both to recognise the strip.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "app/rules/WindowFrames.h"

namespace quorvi {

// Stands in the namespace of Frame itself, outside the unnamed one, so that GoogleTest finds it by
// argument lookup and prints readable frames.
void PrintTo(const Frame& f, std::ostream* out) {
    *out << "(" << f.x << ", " << f.y << " " << f.width << "x" << f.height << ")";
}

namespace {

// A 1280×800 screen whose top 30 points a panel takes; the listener's full size is 300×600.
const Frame kScreen{0, 30, 1280, 770};
constexpr double kFullWidth = 300, kFullHeight = 600;

struct FrameCase {
    const char* name;
    // The size asked for; window is the frame the window has before the change.
    WindowSize size;
    Frame window;
    // Makes the strip 100 high instead of 70 and leaves the other two sizes as they are.
    bool searchShown;
    Frame expected;
};

void PrintTo(const FrameCase& c, std::ostream* out) {
    *out << c.name;
}

class TargetFrame : public ::testing::TestWithParam<FrameCase> {};

// For example, a strip at x 1000 and y 500 has its right edge at 1250, so the full size starts at
// 1250 - 300 = 950. Its bottom would be at 1100, past the screen's 800, so y becomes 800 - 600 =
// 200.
TEST_P(TargetFrame, KeepsTheTopRightCornerWithinTheScreen) {
    const FrameCase& c = GetParam();
    EXPECT_EQ(targetFrame(c.size, c.window, kFullWidth, kFullHeight, c.searchShown, kScreen),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    WindowFrames, TargetFrame,
    ::testing::Values(
        // On screen: the top-right corner (700, 100) stays.
        FrameCase{
            "StripFromFull", WindowSize::strip, {400, 100, 300, 600}, false, {450, 100, 250, 70}},
        FrameCase{"StripWithTheSearchPanel",
                  WindowSize::strip,
                  {400, 100, 300, 600},
                  true,
                  {450, 100, 250, 100}},
        FrameCase{
            "FullFromStrip", WindowSize::full, {450, 100, 250, 70}, false, {400, 100, 300, 600}},
        FrameCase{"FullFromStripWithTheSearchPanel",
                  WindowSize::full,
                  {450, 100, 250, 100},
                  true,
                  {400, 100, 300, 600}},
        FrameCase{
            "ScreenIsTheVisibleArea", WindowSize::screen, {450, 100, 250, 70}, false, kScreen},
        FrameCase{
            "ScreenWithTheSearchPanel", WindowSize::screen, {400, 100, 300, 600}, true, kScreen},
        // Partly off screen: what sticks out comes back in, as far as it fits.
        FrameCase{"FullBesideTheLeftEdge",
                  WindowSize::full,
                  {-100, 100, 250, 70},
                  false,
                  {0, 100, 300, 600}},
        FrameCase{"FullNearTheBottom",
                  WindowSize::full,
                  {1000, 500, 250, 70},
                  true,
                  {950, 200, 300, 600}},
        FrameCase{"StripHangingOffTheRight",
                  WindowSize::strip,
                  {1200, 100, 300, 600},
                  false,
                  {1030, 100, 250, 70}},
        FrameCase{
            "StripAboveTheTop", WindowSize::strip, {400, -50, 300, 600}, true, {450, 30, 250, 100}},
        FrameCase{
            "ScreenFromOffScreen", WindowSize::screen, {-500, -500, 300, 600}, false, kScreen}),
    [](const auto& info) { return std::string(info.param.name); });

// Keeping the right edge at 700 would put x at -1300. When the window cannot fit, the top-left
// corner wins and the size stays as asked.
TEST(WindowFrames, ABiggerFullSizeThanTheScreenStartsAtItsTopLeft) {
    EXPECT_EQ(targetFrame(WindowSize::full, {450, 100, 250, 70}, 2000, 1000, false, kScreen),
              (Frame{0, 30, 2000, 1000}));
}

TEST(WindowFrames, ThePlaylistButtonTogglesOnlyFromTheExactStrip) {
    EXPECT_EQ(toggledWindowSize(250, 70, false), WindowSize::full);
    EXPECT_EQ(toggledWindowSize(250, 100, true), WindowSize::full);
    // The strip of the other panel state, or any other size, goes to the strip.
    EXPECT_EQ(toggledWindowSize(250, 70, true), WindowSize::strip);
    EXPECT_EQ(toggledWindowSize(250, 100, false), WindowSize::strip);
    EXPECT_EQ(toggledWindowSize(300, 600, false), WindowSize::strip);
    // Half a point off is already another size: the comparison has no tolerance.
    EXPECT_EQ(toggledWindowSize(250.5, 70, false), WindowSize::strip);
}

// A desktop font larger than the default grows the strip's rows; the strip is then that much
// taller.
TEST(WindowFrames, AStripGrownForItsTextIsStillTheStrip) {
    // The extra 9 is added to either height: 70 + 9 and 100 + 9.
    EXPECT_EQ(stripHeight(false, 9), 79);
    EXPECT_EQ(stripHeight(true, 9), 109);
    EXPECT_EQ(toggledWindowSize(250, 79, false, 9), WindowSize::full);
    // Without the extra height this is no longer the strip, so the button goes to the strip first.
    EXPECT_EQ(toggledWindowSize(250, 70, false, 9), WindowSize::strip);
    EXPECT_EQ(targetFrame(WindowSize::strip, {400, 100, 300, 600}, kFullWidth, kFullHeight, true,
                          kScreen, 9),
              (Frame{450, 100, 250, 109}));
}

TEST(WindowFrames, MenuTagsNameTheSizes) {
    EXPECT_EQ(windowSizeOfTag(1), WindowSize::full);
    EXPECT_EQ(windowSizeOfTag(2), WindowSize::strip);
    EXPECT_EQ(windowSizeOfTag(3), WindowSize::screen);
    // An unknown tag gives no size at all, rather than a default the caller might apply by
    // mistake.
    for (int other : {0, 4, -1}) {
        EXPECT_EQ(windowSizeOfTag(other), std::nullopt) << other;
    }
}

}  // namespace
}  // namespace quorvi
