/*
 * Checks two decisions about keys from tables of cases: where a key press is routed, and what a
 * media key's packed number means. The first table hands a KeyPress to routeKey() and compares the
 * route. The second packs key, down and repeat with mediaKeyData() and has mediaKeyAction() turn
 * the number back into a command and an optional log line. One test at the end fixes the packed
 * layout itself. The cases share no fixture state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "app/rules/KeyRouting.h"
#include "app/rules/MediaKeyEvent.h"

namespace quorvi {
namespace {

using Key = KeyPress::Key;

struct RouteCase {
    const char* name;
    // The cases fill this by position, and five of its values are bools in a row. Another order of
    // members would still compile and give the cases other meanings.
    KeyPress press;
    KeyRoute route;
};

void PrintTo(const RouteCase& c, std::ostream* out) {
    *out << c.name;
}

// Holds nothing; it only ties the table to the test, which gives names such as
// KeyRouting/Route.SendsTheKeyWhereItBelongs/SpaceWhileTypingIsTyped to filter by.
class Route : public ::testing::TestWithParam<RouteCase> {};

TEST_P(Route, SendsTheKeyWhereItBelongs) {
    // The cases fix which condition wins when several hold. An open menu keeps even the menu key;
    // otherwise the menu key wins over text and a focused control. For Return, a focused control
    // comes before the selected row, and the selected row before the text: with text and a row it
    // gives playSelectedRow, with text alone letThrough.
    EXPECT_EQ(routeKey(GetParam().press), GetParam().route);
}

// key, command, text has focus, row selected, menu open, focused control takes the key
INSTANTIATE_TEST_SUITE_P(
    KeyRouting, Route,
    ::testing::Values(RouteCase{"CommandGoesToTheMenus",
                                {Key::down, true, false, true, false, false},
                                KeyRoute::letThrough},
                      RouteCase{"CommandReturnGoesToTheMenusEvenWithASelection",
                                {Key::returnKey, true, true, true, false, false},
                                KeyRoute::letThrough},
                      RouteCase{"AnOpenMenuKeepsItsKeys",
                                {Key::down, false, false, true, true, false},
                                KeyRoute::letThrough},
                      RouteCase{"ReturnPlaysTheSelectedRow",
                                {Key::returnKey, false, false, true, false, false},
                                KeyRoute::playSelectedRow},
                      RouteCase{"ReturnPlaysTheSelectedRowWhileTyping",
                                {Key::returnKey, false, true, true, false, false},
                                KeyRoute::playSelectedRow},
                      RouteCase{"ReturnWithoutASelectionIsTheTablesOutsideText",
                                {Key::returnKey, false, false, false, false, false},
                                KeyRoute::toTable},
                      RouteCase{"ReturnWithoutASelectionStaysInTheSearchField",
                                {Key::returnKey, false, true, false, false, false},
                                KeyRoute::letThrough},
                      RouteCase{"ALetterOutsideTextGoesToTheTableOnly",
                                {Key::other, false, false, false, false, false},
                                KeyRoute::toTable},
                      RouteCase{"ALetterWhileTypingStaysInTheText",
                                {Key::other, false, true, true, false, false},
                                KeyRoute::letThrough},
                      RouteCase{"DownWhileTypingReachesBoth",
                                {Key::down, false, true, false, false, false},
                                KeyRoute::toTableAndLetThrough},
                      RouteCase{"UpWhileTypingReachesBoth",
                                {Key::up, false, true, true, false, false},
                                KeyRoute::toTableAndLetThrough},
                      RouteCase{"UpOutsideTextGoesToTheTable",
                                {Key::up, false, false, true, false, false},
                                KeyRoute::toTable},
                      RouteCase{"PageKeysWalkTheTableEvenWhileTyping",
                                {Key::page, false, true, false, false, false},
                                KeyRoute::toTable},
                      RouteCase{"TabMovesBetweenTheControls",
                                {Key::tab, false, false, true, false, false},
                                KeyRoute::letThrough},
                      RouteCase{"AFocusedSliderKeepsItsArrows",
                                {Key::up, false, false, true, false, true},
                                KeyRoute::letThrough},
                      RouteCase{"AFocusedButtonKeepsReturnOverTheSelectedRow",
                                {Key::returnKey, false, false, true, false, true},
                                KeyRoute::letThrough},
                      RouteCase{"AFocusedButtonKeepsSpace",
                                {Key::space, false, false, false, false, true},
                                KeyRoute::letThrough},
                      RouteCase{"SpacePlaysOrPausesWhereNothingTakesIt",
                                {Key::space, false, false, true, false, false},
                                KeyRoute::playPause},
                      RouteCase{"SpaceWhileTypingIsTyped",
                                {Key::space, false, true, false, false, false},
                                KeyRoute::letThrough},
                      RouteCase{"CommandSpaceGoesToTheMenus",
                                {Key::space, true, false, false, false, false},
                                KeyRoute::letThrough},
                      RouteCase{"TheMenuKeyOpensTheMainMenuEvenWhileTyping",
                                {Key::menu, false, true, false, false, true},
                                KeyRoute::openMainMenu},
                      RouteCase{"TheMenuKeyInAnOpenMenuIsTheMenus",
                                {Key::menu, false, false, false, true, false},
                                KeyRoute::letThrough}),
    [](const auto& info) { return std::string(info.param.name); });

struct MediaCase {
    const char* name;
    int key;
    bool down;
    bool repeat;
    // A command of none does not mean silence: a held key 19 has none but still logs a line, while
    // a key up has neither.
    MediaKeyAction::Command command;
    const char* logLine;  // null: nothing logged
};

void PrintTo(const MediaCase& c, std::ostream* out) {
    *out << c.name;
}

class MediaKeys : public ::testing::TestWithParam<MediaCase> {};

TEST_P(MediaKeys, DecodeToACommandAndALogLine) {
    const MediaCase& c = GetParam();
    // The number is packed and unpacked in one go, so a layout that changed alike in both
    // functions would still pass here; the test at the end of the file holds the number itself.
    const MediaKeyAction action = mediaKeyAction(mediaKeyData(c.key, c.down, c.repeat));
    EXPECT_EQ(action.command, c.command);
    // A std::string must not be made from a null pointer, so the cases without a line are checked
    // for an empty optional instead.
    if (c.logLine) {
        EXPECT_EQ(action.logLine, std::optional<std::string>(c.logLine));
    } else {
        EXPECT_FALSE(action.logLine);
    }
}

using Command = MediaKeyAction::Command;
// Among the held keys only play/pause acts again: 16 repeated gives play, 19 and 20 repeated give
// none. Keys 17 and 18 appear with no command, just a line with their number.
INSTANTIATE_TEST_SUITE_P(
    MediaKeyEvent, MediaKeys,
    ::testing::Values(
        MediaCase{"PlayPauseDown", 16, true, false, Command::play, "Play/pause pressed."},
        MediaCase{"PlayPauseHeldTogglesOnEveryRepeat", 16, true, true, Command::play,
                  "Play/pause pressed, repeated."},
        MediaCase{"FastForwardDown", 19, true, false, Command::next, "Ffwd pressed."},
        MediaCase{"FastForwardHeldMovesOnce", 19, true, true, Command::none,
                  "Ffwd pressed, repeated."},
        MediaCase{"RewindDown", 20, true, false, Command::previous, "Rewind pressed."},
        MediaCase{"RewindHeldMovesOnce", 20, true, true, Command::none,
                  "Rewind pressed, repeated."},
        MediaCase{"NextTrackKeyOnlyLogs", 17, true, false, Command::none, "Key 17 pressed."},
        MediaCase{"PreviousTrackKeyOnlyLogs", 18, true, true, Command::none,
                  "Key 18 pressed, repeated."},
        MediaCase{"KeyUpDoesNothingAndSaysNothing", 16, false, false, Command::none, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MediaKeyEvent, OnlyTheLow32BitsCarryTheKey) {
    // The set bits all lie in the top 16 of 64, so joining them by | leaves the packed key
    // untouched and the command must stay play.
    const std::uint64_t high = 0xABCD'0000'0000'0000ull;
    EXPECT_EQ(mediaKeyAction(high | mediaKeyData(16, true, false)).command, Command::play);
    // Key 16 is 0x10 and stands above the low 16 bits: 0x10 x 0x10000 = 0x100000. The remaining
    // 0x0A00 goes with down and no repeat.
    EXPECT_EQ(mediaKeyData(16, true, false), 0x100A00u);
}

}  // namespace
}  // namespace quorvi
