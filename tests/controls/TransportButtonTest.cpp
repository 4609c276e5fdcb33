#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "Pixels.h"
#include "controls/Palette.h"
#include "controls/PlayButtonCell.h"
#include "controls/SwitchRuntimeButton.h"
#include "controls/ToggleButtons.h"
#include "controls/TransportButtons.h"

namespace quorvi {
namespace {

using test::clearAt;
using test::inkAt;
using test::renderWidget;

QImage renderPressed(DrawnButton& button, bool pressed) {
    button.setDown(pressed);
    return renderWidget(button);
}

TEST(PlayButton, NotPlayingShowsTheRingAndTheTriangle) {
    PlayButton button;  // 36 x 36: W = H = 34
    button.resize(36, 36);
    const QImage image = renderWidget(button);
    // The ring inscribed in (0.5, 0.5, 33, 33), one point wide.
    for (QPoint p : {QPoint(17, 0), QPoint(0, 17), QPoint(33, 17), QPoint(17, 33)}) {
        EXPECT_TRUE(inkAt(image, p.x(), p.y(), palette::kIdleGrey, 0.5)) << p.x() << "," << p.y();
    }
    // The triangle (10, 10), (10, 24), (34 - 100/11, 17).
    EXPECT_TRUE(inkAt(image, 11, 17, palette::kIdleGrey));
    EXPECT_TRUE(inkAt(image, 20, 17, palette::kIdleGrey));
    EXPECT_TRUE(clearAt(image, 20, 11));
    EXPECT_TRUE(clearAt(image, 26, 17));
}

TEST(PlayButton, PlayingShowsTwoThinLinesAndNoFill) {
    PlayButton button;
    button.resize(36, 36);
    button.setPauseState(true);
    EXPECT_EQ(button.accessibleName(), "Pause");
    const QImage image = renderWidget(button);
    // Lines at x = 15 and x = 19, one point wide, so each covers half of two pixel columns.
    for (int x : {14, 15, 18, 19}) {
        EXPECT_TRUE(inkAt(image, x, 17, palette::kIdleGrey, 0.35)) << x;
    }
    EXPECT_TRUE(inkAt(image, 14, 11, palette::kIdleGrey, 0.35));
    EXPECT_TRUE(clearAt(image, 14, 8));   // lines start at y = 10
    EXPECT_TRUE(clearAt(image, 14, 25));  // and end at y = 24
    EXPECT_TRUE(clearAt(image, 17, 17));  // nothing between them
    EXPECT_TRUE(clearAt(image, 11, 17));  // no triangle
}

struct GlyphCase {
    const char* name;
    std::function<std::unique_ptr<DrawnButton>()> make;
    QPoint inked;
    QPoint clear;
};

void PrintTo(const GlyphCase& c, std::ostream* out) {
    *out << c.name;
}

class TransportGlyph : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(TransportGlyph, PointsItsTrianglesAndTurnsBlueWhilePressed) {
    const GlyphCase& c = GetParam();
    auto button = c.make();
    button->resize(30, 30);  // W = H = 28
    const QImage idle = renderPressed(*button, false);
    EXPECT_TRUE(inkAt(idle, c.inked.x(), c.inked.y(), palette::kIdleGrey));
    EXPECT_TRUE(clearAt(idle, c.clear.x(), c.clear.y()));
    EXPECT_TRUE(inkAt(idle, 14, 0, palette::kIdleGrey, 0.5));  // the ring

    const QImage pressed = renderPressed(*button, true);
    EXPECT_TRUE(inkAt(pressed, c.inked.x(), c.inked.y(), palette::kAccentBlue));
    EXPECT_TRUE(inkAt(pressed, 14, 0, palette::kAccentBlue, 0.5));
}

// Rewind's right triangle reaches back to x = 18 at its base, fast-forward's left triangle starts
// at x = 10: each one's base is the other one's empty corner.
INSTANTIATE_TEST_SUITE_P(
    Buttons, TransportGlyph,
    ::testing::Values(
        GlyphCase{"Rewind", [] { return std::make_unique<RewindButton>(); }, {17, 12}, {10, 12}},
        GlyphCase{"Ffwd", [] { return std::make_unique<FfwdButton>(); }, {10, 12}, {17, 12}},
        GlyphCase{"Play", [] { return std::make_unique<PlayButton>(); }, {11, 14}, {19, 11}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ToggleCase {
    bool flag;
    bool pressed;
    QColor color;
};

void PrintTo(const ToggleCase& c, std::ostream* out) {
    *out << (c.flag ? "on" : "off") << (c.pressed ? ", pressed" : "");
}

class ToggleColour : public ::testing::TestWithParam<ToggleCase> {};

TEST_P(ToggleColour, FollowsTheFlagAndThePressedState) {
    const ToggleCase c = GetParam();
    RepeatButton repeat;
    repeat.setFlag(c.flag);
    const QImage r = renderPressed(repeat, c.pressed);
    EXPECT_TRUE(inkAt(r, 4, 12, c.color));  // on the arc
    EXPECT_TRUE(inkAt(r, 10, 3, c.color));  // the arrowhead

    ShuffleButton shuffle;
    shuffle.setFlag(c.flag);
    const QImage s = renderPressed(shuffle, c.pressed);
    EXPECT_TRUE(inkAt(s, 14, 12, c.color));  // one arrowhead
    EXPECT_TRUE(inkAt(s, 14, 5, c.color));   // the other
}

INSTANTIATE_TEST_SUITE_P(FlagByPressed, ToggleColour,
                         ::testing::Values(ToggleCase{true, false, palette::kAccentBlue},
                                           ToggleCase{true, true, palette::kPressedBlue},
                                           ToggleCase{false, false, palette::kOffGrey},
                                           ToggleCase{false, true, palette::kOffPressedGrey}),
                         [](const auto& info) {
                             return std::string(info.param.flag ? "On" : "Off") +
                                    (info.param.pressed ? "Pressed" : "");
                         });

TEST(RepeatButton, TheArrowSitsAtTheEndOfTheArc) {
    // Clockwise on screen from 3 o'clock round to 12: the top-right quarter stays open and the
    // arrow at 12 points into it.
    RepeatButton repeat;  // 20 x 20: centre (9, 9), radius 5.45
    const QImage image = renderWidget(repeat);
    EXPECT_TRUE(inkAt(image, 13, 12, palette::kOffGrey));      // bottom right
    EXPECT_TRUE(inkAt(image, 4, 12, palette::kOffGrey));       // bottom left
    EXPECT_TRUE(inkAt(image, 4, 5, palette::kOffGrey));        // top left
    EXPECT_TRUE(clearAt(image, 13, 6));                        // top right: the gap
    EXPECT_TRUE(inkAt(image, 13, 3, palette::kOffGrey, 0.5));  // the arrow's tip side
}

TEST(PlayButtonCell, DrawsAWhiteGlyphOverTheBackdropOrTheArt) {
    PlayButtonCell cell;  // 50 x 50
    QImage image = renderWidget(cell);
    EXPECT_TRUE(inkAt(image, 2, 2, palette::kRowBackdrop));
    EXPECT_TRUE(
        inkAt(image, 23, 24, palette::kWhite));  // triangle (22.5, 20) (22.5, 30) (27.5, 25)
    EXPECT_TRUE(inkAt(image, 30, 25, palette::kRowBackdrop));

    QPixmap art(100, 100);
    art.fill(QColor(200, 40, 40));
    cell.setImage(art);
    cell.setPauseState(true);
    cell.setDown(true);  // the glyph is drawn whether or not the button is pressed
    image = renderWidget(cell);
    EXPECT_TRUE(inkAt(image, 2, 2, QColor(200, 40, 40)));
    EXPECT_TRUE(inkAt(image, 22, 25, palette::kWhite));  // lines at x = 22.5 and 27.5
    EXPECT_TRUE(inkAt(image, 27, 25, palette::kWhite));
    EXPECT_TRUE(inkAt(image, 25, 25, QColor(200, 40, 40)));
}

TEST(SwitchRuntimeButton, DrawsItsTitleGreyWhateverColourItWasGiven) {
    SwitchRuntimeButton button;
    button.resize(60, 17);
    button.setStyleSheet(QStringLiteral("color: red"));
    QPalette red = button.palette();
    red.setColor(QPalette::ButtonText, Qt::red);
    red.setColor(QPalette::WindowText, Qt::red);
    button.setPalette(red);
    button.setTitle(QStringLiteral("-12:34"));
    ASSERT_TRUE(test::fontResolved(button));

    const QImage image = renderWidget(button);
    int solid = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 0) {
                continue;
            }
            // Every inked pixel is a neutral grey (no red), the fully covered ones 50 % grey.
            EXPECT_LE(std::abs(c.red() - c.blue()), 4) << x << "," << y << " " << test::describe(c);
            if (c.alpha() == 255) {
                ++solid;
                EXPECT_TRUE(inkAt(image, x, y, palette::kTimeGrey, 1.0, 3));
            }
        }
    }
    EXPECT_GT(solid, 10);  // the text was drawn at all
}

TEST(TransportButtons, TakeNoFocusOnAClickAndClickThrough) {
    RewindButton rewind;
    PlayButton play;
    FfwdButton ffwd;
    for (DrawnButton* b : std::initializer_list<DrawnButton*>{&rewind, &play, &ffwd}) {
        const std::string name = b->metaObject()->className();
        QSignalSpy clicked(b, &QAbstractButton::clicked);
        b->performClick();
        EXPECT_EQ(clicked.count(), 1) << name;
        EXPECT_FALSE(b->focusPolicy() & Qt::ClickFocus) << name;
        EXPECT_FALSE(b->accessibleName().isEmpty()) << name;
    }
    EXPECT_EQ(play.focusPolicy(), Qt::NoFocus);
}

}  // namespace
}  // namespace quorvi
