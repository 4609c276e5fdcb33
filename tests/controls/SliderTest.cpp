/*
 * Checks the volume and time sliders by drawing them off screen and sampling single pixels. Some
 * tests hand a cell a fraction and have it draw only its bar; others go through the whole widget,
 * which turns a volume or a time into the cell's fraction before painting. Row 8 lies on the
 * track, while row 5 lies above it and takes ink only from a knob. The last tests send real
 * pointer events and count paints and signals.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <limits>

#include "Pixels.h"
#include "Pointer.h"
#include "controls/Palette.h"
#include "controls/Sliders.h"

namespace quorvi {
namespace {

using test::inkAt;
using test::renderDrawing;

// A 101-wide bar: the track runs from x = 1 to 100, a fill to 2 + 98 x fraction.
constexpr QSize kSize{101, 17};
const QRectF kBar = DrawnSlider::barRectFor(kSize);

struct FillCase {
    double fraction;
    int x;  // a pixel column well away from the fill's end
    bool filled;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of FillCase.
void PrintTo(const FillCase& c, std::ostream* out) {
    *out << "fraction " << c.fraction << " at x = " << c.x << (c.filled ? ", filled" : ", empty");
}

class SliderFill : public ::testing::TestWithParam<FillCase> {};

TEST_P(SliderFill, VolumeAndTimeTracksFillUpToTheirFraction) {
    const FillCase c = GetParam();
    VolumeCell volume;
    volume.setProgress(c.fraction);
    const QImage v = renderDrawing(kSize, [&](QPainter& p) { volume.drawBarInside(p, kBar); });
    EXPECT_TRUE(inkAt(v, c.x, 8, c.filled ? palette::kFillGrey : palette::kTrackGrey));

    // The same fraction must give the same fill length here; only the colour of the filled part
    // differs from the volume bar.
    RuntimeSliderCell time;
    time.setProgress(c.fraction);
    const QImage t = renderDrawing(kSize, [&](QPainter& p) { time.drawBarInside(p, kBar); });
    EXPECT_TRUE(inkAt(t, c.x, 8, c.filled ? palette::kAccentBlue : palette::kTrackGrey));
}

// By the formula above, the fill ends at x = 2, 51 and 100 for fractions 0, 0.5 and 1. So 45 and
// 60 straddle the halfway end, each several pixels clear of its blended edge.
INSTANTIATE_TEST_SUITE_P(Fractions, SliderFill,
                         ::testing::Values(FillCase{0, 10, false}, FillCase{0, 90, false},
                                           FillCase{0.5, 10, true}, FillCase{0.5, 45, true},
                                           FillCase{0.5, 60, false}, FillCase{1, 10, true},
                                           FillCase{1, 97, true}),
                         [](const auto& info) {
                             // GoogleTest wants unique names made of letters, digits and
                             // underscores, so 0.5 is written as 50, as in Fraction50At45. The
                             // column is needed because fractions repeat.
                             return "Fraction" + std::to_string(int(info.param.fraction * 100)) +
                                    "At" + std::to_string(info.param.x);
                         });

TEST(SliderTrack, EndsAtTheBarWidthAndSitsAtTheFixedHeight) {
    VolumeCell volume;
    volume.setProgress(0);
    const QImage image = renderDrawing(kSize, [&](QPainter& p) { volume.drawBarInside(p, kBar); });
    // A fill of length one from x = 1 to 2 at the start, the grey track to x = 100.
    EXPECT_TRUE(inkAt(image, 1, 8, palette::kFillGrey));
    EXPECT_TRUE(inkAt(image, 99, 8, palette::kTrackGrey));
    // With rows 5 and 12 both empty, the track can cover rows 6 to 11 at most.
    EXPECT_TRUE(test::clearAt(image, 50, 5));
    EXPECT_TRUE(test::clearAt(image, 50, 12));
}

TEST(SliderTrack, ThePlayedPartLiesOverTheBufferedPart) {
    // The played part ends near x = 31 (2 + 98 x 0.3) and the buffered part near 80, so the three
    // samples fall in blue, dark grey and bare track.
    RuntimeSliderCell behind;  // buffered beyond the played part: a dark segment after the blue
    behind.setBuffering(0.8);
    behind.setProgress(0.3);
    const QImage a = renderDrawing(kSize, [&](QPainter& p) { behind.drawBarInside(p, kBar); });
    EXPECT_TRUE(inkAt(a, 20, 8, palette::kAccentBlue));
    EXPECT_TRUE(inkAt(a, 55, 8, palette::kFillGrey));
    EXPECT_TRUE(inkAt(a, 95, 8, palette::kTrackGrey));

    // Here the buffered part ends near x = 22 and the played part near 61. Column 10 is covered by
    // both, so it shows which one is painted last.
    RuntimeSliderCell hidden;  // buffered less than played: hidden under the blue
    hidden.setBuffering(0.2);
    hidden.setProgress(0.6);
    const QImage b = renderDrawing(kSize, [&](QPainter& p) { hidden.drawBarInside(p, kBar); });
    EXPECT_TRUE(inkAt(b, 10, 8, palette::kAccentBlue));
    EXPECT_TRUE(inkAt(b, 50, 8, palette::kAccentBlue));
    EXPECT_TRUE(inkAt(b, 80, 8, palette::kTrackGrey));
}

// The length and position are in seconds; the expected result is the cell's fraction, held within
// 0 to 1.
struct ProgressCase {
    const char* name;
    double maximum;
    double seconds;
    double expected;
};

void PrintTo(const ProgressCase& c, std::ostream* out) {
    *out << c.name << ": " << c.seconds << " s of " << c.maximum << " s";
}

class TimeSliderProgress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(TimeSliderProgress, IsTheElapsedShareOfTheLengthAndEmptyWithoutALength) {
    const ProgressCase c = GetParam();
    RuntimeSlider slider;
    slider.resize(kSize);
    slider.setMaxValue(c.maximum);
    slider.setProgress(c.seconds);
    // 100 of 200 gives 0.5, and 500 of 200 is held at 1 instead of 2.5. A zero length or a NaN
    // position must give 0; a NaN that got through would fail here, as it equals nothing.
    EXPECT_DOUBLE_EQ(slider.cell().progress(), c.expected);
    // Whatever the numbers, the drawing is a plain track with a finite fill.
    const QImage image = test::renderWidget(slider);
    EXPECT_TRUE(inkAt(image, 97, 8, c.expected == 1 ? palette::kAccentBlue : palette::kTrackGrey));
}

INSTANTIATE_TEST_SUITE_P(
    Values, TimeSliderProgress,
    ::testing::Values(ProgressCase{"AtTheEnd", 200, 200, 1}, ProgressCase{"Halfway", 200, 100, 0.5},
                      ProgressCase{"AtTheStart", 200, 0, 0}, ProgressCase{"NoLength", 0, 0, 0},
                      ProgressCase{"NoLengthButTime", 0, 30, 0},
                      ProgressCase{"NotANumber", 200, std::numeric_limits<double>::quiet_NaN(), 0},
                      ProgressCase{"PastTheEnd", 200, 500, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The volume runs from 0 to 2, so 0.7 fills 0.35 of the bar and only 2 fills it all.
TEST(VolumeSlider, FillsHalfItsValueAndKeepsTheValue) {
    Volume volume;
    for (double v : {0.0, 0.7, 1.0, 2.0}) {
        volume.setProgress(v);
        EXPECT_DOUBLE_EQ(volume.cell().progress(), v * 0.5);
        EXPECT_DOUBLE_EQ(volume.doubleValue(), v);
    }
}

TEST(SliderKnob, TheTimeKnobShowsOnlyWhileThePointerIsOverTheSlider) {
    RuntimeSlider slider;
    slider.resize(kSize);
    slider.setMaxValue(100);
    slider.setProgress(50);
    // The column is taken from the slider's own knob rectangle, so the checks follow the knob
    // wherever the value puts it.
    const QPoint knob = slider.knobRect().center().toPoint();

    EXPECT_TRUE(test::clearAt(test::renderWidget(slider), knob.x(), 5));
    test::pointerEnters(slider);
    EXPECT_TRUE(slider.cell().isShowKnob());
    EXPECT_TRUE(inkAt(test::renderWidget(slider), knob.x(), 5, palette::kAccentBlue));
    test::pointerLeaves(slider);
    EXPECT_TRUE(test::clearAt(test::renderWidget(slider), knob.x(), 5));
}

// Counts paint events and still passes them on, so the slider draws as it normally would.
class CountingTimeSlider : public RuntimeSlider {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        RuntimeSlider::paintEvent(event);
    }
};

// Position reports come ten times a second; on a long track they move the fill by a sliver of a
// pixel each, and repainting the window for each would cost more than playing.
TEST(SliderRepaint, TheTimeSliderRepaintsOnlyOnceItsFillHasMovedAPixel) {
    CountingTimeSlider slider;
    slider.resize(kSize);
    slider.setMaxValue(1000);
    slider.setProgress(0);
    slider.show();
    // A window that never appears gets no paints, and the zero count below would then pass without
    // testing anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider));
    // Lets the paints caused by showing the window arrive before the count starts.
    QTest::qWait(20);
    slider.paints = 0;

    // The value (each change of it an event to a screen reader) follows each whole second.
    QSignalSpy valueChanges(&slider, &QAbstractSlider::valueChanged);
    for (int i = 1; i <= 10; ++i) {
        slider.setProgress(i * 0.1);
        // Delivers any pending repaint now, so that it is counted for this report.
        QCoreApplication::processEvents();
        // The stored value may trail the reported time, but by less than a second.
        EXPECT_GT(slider.doubleValue(), i * 0.1 - 1) << "at report " << i;
    }
    QTest::qWait(20);
    EXPECT_EQ(slider.paints, 0);
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 1.0);
    EXPECT_EQ(valueChanges.count(), 1);

    // With a length of 1000 s, one second moves the fill about 0.1 pixel, while 30 s moves it
    // nearly 3, enough for one repaint.
    slider.setProgress(30);
    EXPECT_TRUE(QTest::qWaitFor([&] { return slider.paints == 1; }, 1000));

    // Dragging, the knob follows the pointer at once.
    test::pointerEnters(slider);
    // Entering shows the knob, which itself repaints; that must be over before the drag's paints
    // are counted.
    QTest::qWait(20);
    slider.paints = 0;
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(20, 8));
    QTest::mouseMove(&slider, QPoint(60, 8));
    EXPECT_TRUE(QTest::qWaitFor([&] { return slider.paints >= 1; }, 1000));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(60, 8));
}

TEST(SliderKnob, TheVolumeKnobIsAlwaysDrawnWhereTheValueIs) {
    Volume volume;
    volume.resize(kSize);
    volume.setProgress(1);
    const QRectF knob = volume.knobRect();
    // Value 1 is half of the range, so the knob sits near x = 50.5, with a pixel allowed for
    // rounding. No pointer has entered, yet it is drawn.
    EXPECT_NEAR(knob.center().x(), kSize.width() / 2.0, 1.0);
    EXPECT_TRUE(inkAt(test::renderWidget(volume), int(knob.center().x()), 5, palette::kFillGrey));
}

TEST(SliderDrag, MovesTheValueNotTheFillAndReportsTheMouseUpLast) {
    Volume volume;
    volume.resize(kSize);
    volume.setProgress(0);
    QSignalSpy triggered(&volume, &DrawnSlider::triggered);
    std::vector<bool> mouseUps;
    // The flag is read inside the signal, since afterwards only its final state could be seen.
    // Press and move report false, the release true.
    QObject::connect(&volume, &DrawnSlider::triggered,
                     [&] { mouseUps.push_back(volume.changeEnded()); });

    QTest::mousePress(&volume, Qt::LeftButton, {}, QPoint(20, 8));
    QTest::mouseMove(&volume, QPoint(50, 8));
    QTest::mouseRelease(&volume, Qt::LeftButton, {}, QPoint(kSize.width() - 1, 8));

    EXPECT_EQ(mouseUps, (std::vector<bool>{false, false, true}));
    EXPECT_DOUBLE_EQ(volume.doubleValue(), 2.0);
    EXPECT_DOUBLE_EQ(volume.cell().progress(), 0.0);  // until the controller calls setProgress
}

}  // namespace
}  // namespace quorvi
