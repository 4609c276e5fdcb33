/*
 * Checks how the drawn buttons look and react by rendering them to an image and probing single
 * pixels for ink or emptiness. Most of it is parameterized: a case struct holds a factory or a
 * state with the colours expected, the test body renders it pressed and unpressed, and the
 * instantiation lists the buttons. The probe points are worked out from the geometry of the glyphs
 * at fixed sizes, so a change of shape or size needs new points. The last tests cover state that
 * outlasts one drawing, such as completion and hover.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "Pixels.h"
#include "Pointer.h"
#include "controls/Palette.h"
#include "controls/PanelButtons.h"
#include "controls/RowButtons.h"
#include "controls/TemplateImage.h"

namespace quorvi {
namespace {

using test::clearAt;
using test::inkAt;
using test::renderWidget;

// setDown() changes the look without sending a click. The button stays in that state afterwards,
// so each caller passes the state it wants.
QImage renderPressed(DrawnButton& button, bool pressed) {
    button.setDown(pressed);
    return renderWidget(button);
}

// One combination of flag and pressed state with the colour expected for it; the four instances
// cover both values of each.
struct SearchCase {
    bool flag;
    bool pressed;
    QColor color;
};

// Names the state in failure messages, for example "on, pressed".
void PrintTo(const SearchCase& c, std::ostream* out) {
    *out << (c.flag ? "on" : "off") << (c.pressed ? ", pressed" : "");
}

class SearchButtonColour : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchButtonColour, FollowsTheFlagAndThePressedState) {
    const SearchCase c = GetParam();
    ShowSearchButton button;  // 20 x 20: lens (2.1, 2.1, 9.6, 9.6), handle to (13.9, 13.9)
    button.setFlag(c.flag);
    const QImage image = renderPressed(button, c.pressed);
    EXPECT_TRUE(inkAt(image, 6, 2, c.color));    // top of the lens
    EXPECT_TRUE(inkAt(image, 12, 12, c.color));  // the handle
    EXPECT_TRUE(clearAt(image, 7, 7));           // inside the lens
    EXPECT_TRUE(clearAt(image, 16, 16));         // past the handle's end
}

INSTANTIATE_TEST_SUITE_P(FlagByPressed, SearchButtonColour,
                         ::testing::Values(SearchCase{true, false, palette::kAccentBlue},
                                           SearchCase{true, true, palette::kPressedBlue},
                                           SearchCase{false, false, palette::kGlyphGrey},
                                           SearchCase{false, true, palette::kGlyphPressedGrey}),
                         [](const auto& info) {
                             // Gives "On", "OnPressed", "Off" and "OffPressed". GoogleTest needs
                             // these suffixes to be unique and free of spaces and punctuation.
                             return std::string(info.param.flag ? "On" : "Off") +
                                    (info.param.pressed ? "Pressed" : "");
                         });

TEST(ShowSearchButton, ReturnsToGreyWhenTheFlagIsCleared) {
    ShowSearchButton button;
    button.setFlag(true);
    // Guards against a flag that can be switched on but leaves the blue behind when switched off.
    button.setFlag(false);
    EXPECT_TRUE(inkAt(renderWidget(button), 6, 2, palette::kGlyphGrey));
}

// Describes a glyph by points that must carry ink and points that must stay clear, which pins its
// shape without comparing whole images. The button comes from a factory because widgets cannot be
// copied into a parameter, and so each test gets a fresh one.
struct GlyphCase {
    const char* name;
    std::function<std::unique_ptr<DrawnButton>()> make;
    std::vector<QPoint> inked;
    std::vector<QPoint> clear;
    // Handed to inkAt() with the inked points: 0.95 for the solid cross and bars, 0.3 for the
    // volume glyph, whose thin arcs cover a pixel just in part.
    double coverage;
};

void PrintTo(const GlyphCase& c, std::ostream* out) {
    *out << c.name;
}

class PanelGlyph : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(PanelGlyph, DrawsItsShapeInGlyphGreyAndDarkerWhilePressed) {
    const GlyphCase& c = GetParam();
    auto button = c.make();
    button->resize(20, 20);  // W = H = 18
    // The same points are used for both states, so pressing may change the colour but not the
    // shape.
    for (bool pressed : {false, true}) {
        const QImage image = renderPressed(*button, pressed);
        const QColor color = pressed ? palette::kGlyphPressedGrey : palette::kGlyphGrey;
        for (QPoint p : c.inked) {
            EXPECT_TRUE(inkAt(image, p.x(), p.y(), color, c.coverage)) << pressed;
        }
        for (QPoint p : c.clear) {
            EXPECT_TRUE(clearAt(image, p.x(), p.y()));
        }
    }
}

// Points name pixels, whose centres lie half a point further. For the cross, (4, 13) has its
// centre at (4.5, 13.5), on the diagonal where x + y = 18. For the bars, the one at y = 4 spans
// 2.5 to 5.5, so row 3 is inked and row 6 clear. For the arcs, 3.33 + 10 = 13.33 and 3.33 + 15 =
// 18.33 put ink in columns 13 and 18, with column 15 clear between them.
INSTANTIATE_TEST_SUITE_P(
    Buttons, PanelGlyph,
    ::testing::Values(
        // The cross from (1.05, 16.95) to (16.95, 1.05) and from (16.95, 16.95) to (1.05, 1.05).
        GlyphCase{"Close",
                  [] { return std::make_unique<CloseButton>(); },
                  {{4, 13}, {13, 4}, {8, 8}, {13, 13}, {3, 3}},
                  {{9, 3}, {3, 9}, {18, 18}},
                  0.95},
        // Three bars from x = 5 to 13 at y = 4, 9 and 14, three points thick.
        GlyphCase{"Playlist",
                  [] { return std::make_unique<ShowPlaylistButton>(); },
                  {{6, 4}, {12, 4}, {9, 9}, {9, 14}, {9, 3}},
                  {{9, 6}, {9, 11}, {9, 17}, {16, 9}, {2, 9}},
                  0.95},
        // The speaker's cone, then thin arcs of radius 10 and 15 around (3.33, 10).
        GlyphCase{"Volume",
                  [] { return std::make_unique<ShowVolumeButton>(); },
                  {{6, 9}, {9, 4}, {3, 10}, {13, 10}, {18, 10}},
                  {{11, 10}, {15, 10}, {1, 1}, {8, 18}},
                  0.3}),
    [](const auto& info) { return std::string(info.param.name); });

struct FillCase {
    const char* name;
    std::function<std::unique_ptr<DrawnButton>()> make;
    QColor fill;
    // May equal fill, as it does for "More", which does not change when pressed.
    QColor pressedFill;
};

void PrintTo(const FillCase& c, std::ostream* out) {
    *out << c.name;
}

class RowButtonFill : public ::testing::TestWithParam<FillCase> {};

TEST_P(RowButtonFill, KeepsItsColourWhateverTitleOrImageItCarries) {
    const FillCase& c = GetParam();
    auto button = c.make();
    button->resize(75, 50);
    button->setText(QStringLiteral("Whatever"));
    // A style sheet would recolour an ordinary button, so the fill checks below show that the
    // button paints its own background.
    button->setStyleSheet(QStringLiteral("background: yellow"));
    // The order matters: the icon is set in the second round and not taken off again.
    for (bool withImage : {false, true}) {
        if (withImage) {
            button->setIcon(templateIcon(QStringLiteral("plusTemplate"), {18, 18}, Qt::white));
        }
        // This point and (72, 47) lie near opposite corners of the 75 x 50 button, clear of a
        // centred 18 x 18 icon, which spans about 28 to 47 across and 16 to 34 down.
        EXPECT_TRUE(inkAt(renderPressed(*button, false), 2, 2, c.fill));
        EXPECT_TRUE(inkAt(renderPressed(*button, false), 72, 47, c.fill));
        EXPECT_TRUE(inkAt(renderPressed(*button, true), 2, 2, c.pressedFill));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, RowButtonFill,
    ::testing::Values(FillCase{"Add", [] { return std::make_unique<AddButtonCell>(); },
                               palette::kAddGreen, palette::kAddGreenPressed},
                      FillCase{"Remove", [] { return std::make_unique<RemoveButtonCell>(); },
                               palette::kRemoveRed, palette::kRemoveRedPressed},
                      FillCase{"Buy", [] { return std::make_unique<BuyButtonCell>(); },
                               palette::kBuyBlue, palette::kBuyBluePressed},
                      FillCase{"More", [] { return std::make_unique<MoreButtonCell>(); },
                               palette::kRowBackdrop, palette::kRowBackdrop}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AddButtonCell, AfterCompleteShowsACheckMarkAndIgnoresClicks) {
    AddButtonCell add;
    add.resize(75, 50);
    add.setTemplateImage(QStringLiteral("plusTemplate"));
    // The baseline for two comparisons: the picture must differ from it once complete and match it
    // again after the reset.
    const QImage before = renderWidget(add);
    // One spy covers the whole test, so the final count of 1 also confirms that the click on the
    // completed button was not delivered late.
    QSignalSpy clicked(&add, &QAbstractButton::clicked);

    add.setComplete();
    EXPECT_TRUE(add.isComplete());
    EXPECT_FALSE(add.isEnabled());
    QTest::mouseClick(&add, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 0);
    // The check mark replaced the plus: the glyph's pixels changed, the fill did not.
    const QImage after = renderWidget(add);
    EXPECT_NE(after, before);
    EXPECT_TRUE(inkAt(after, 2, 2, palette::kAddGreen));
    // The check's long stroke runs from (35.5, 29.1) to (42.3, 21.3) in the centred 18 x 18 icon.
    EXPECT_TRUE(inkAt(after, 38, 25, palette::kWhite, 0.9, 20));

    // Must bring back the plus as well as the enabled state, since no template image is set again
    // before the pictures are compared.
    add.resetComplete();  // the row is made again
    EXPECT_TRUE(add.isEnabled());
    EXPECT_EQ(renderWidget(add), before);
    QTest::mouseClick(&add, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

TEST(MoreButtonCell, TracksThePointerAndLeavesHoverWhenTold) {
    MoreButtonCell more;
    EXPECT_FALSE(more.isHovered());
    test::pointerEnters(more);
    EXPECT_TRUE(more.isHovered());
    test::pointerLeaves(more);
    EXPECT_FALSE(more.isHovered());
    test::pointerEnters(more);
    // Called directly, with no leave event from the pointer. The hover state has to end here too,
    // because a row that slides away under a resting pointer would otherwise stay hovered.
    more.mouseExited();  // what the controller does after sliding the row
    EXPECT_FALSE(more.isHovered());
}

}  // namespace
}  // namespace quorvi
