#include <gtest/gtest.h>

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include "controls/Accessibility.h"
#include "controls/PanelButtons.h"
#include "controls/Sliders.h"
#include "controls/TextField.h"
#include "controls/ToggleButtons.h"
#include "controls/VolumePopover.h"

namespace quorvi {
namespace {

class ControlAccessibility : public ::testing::Test {
protected:
    void SetUp() override { installAccessibility(); }

    static QAccessibleInterface* of(QWidget& widget) {
        return QAccessible::queryAccessibleInterface(&widget);
    }
};

// The sliders' values in the units a listener knows, their values read out, and a value set by a
// screen reader taken as the listener's own finished change (the time slider then seeks).
TEST_F(ControlAccessibility, SlidersTellAndTakeTheirValuesInSecondsAndPerCent) {
    RuntimeSlider time;
    time.setMaxValue(200);
    time.setProgress(65);
    QAccessibleInterface* iface = of(time);
    ASSERT_TRUE(iface && iface->valueInterface());
    EXPECT_EQ(iface->role(), QAccessible::Slider);
    EXPECT_EQ(iface->text(QAccessible::Name), "Elapsed time");
    EXPECT_DOUBLE_EQ(iface->valueInterface()->currentValue().toDouble(), 65);
    EXPECT_DOUBLE_EQ(iface->valueInterface()->maximumValue().toDouble(), 200);
    EXPECT_DOUBLE_EQ(iface->valueInterface()->minimumStepSize().toDouble(), 5);
    EXPECT_EQ(iface->text(QAccessible::Description), "1:05 of 3:20");

    QSignalSpy triggered(&time, &DrawnSlider::triggered);
    iface->valueInterface()->setCurrentValue(90.0);
    ASSERT_EQ(triggered.size(), 1);
    EXPECT_TRUE(time.changeEnded()) << "a screen reader's change is a finished one";
    EXPECT_DOUBLE_EQ(time.doubleValue(), 90);

    RuntimeSlider unknown;
    EXPECT_EQ(of(unknown)->text(QAccessible::Description), "0:00 of --:--");

    Volume volume;
    volume.setProgress(1.0);
    QAccessibleInterface* level = of(volume);
    EXPECT_EQ(level->text(QAccessible::Name), "Volume");
    EXPECT_DOUBLE_EQ(level->valueInterface()->currentValue().toDouble(), 100);
    EXPECT_DOUBLE_EQ(level->valueInterface()->maximumValue().toDouble(), 200);
    EXPECT_EQ(level->text(QAccessible::Description), "100 %");
    level->valueInterface()->setCurrentValue(40.0);
    EXPECT_DOUBLE_EQ(volume.doubleValue(), 0.4);

    volume.setEnabled(false);
    level->valueInterface()->setCurrentValue(150.0);
    EXPECT_DOUBLE_EQ(volume.doubleValue(), 0.4) << "a disabled slider takes no value";
}

// Shuffle and repeat read as check boxes whose state is the mode's; pressing one from a screen
// reader clicks it as the pointer would.
TEST_F(ControlAccessibility, TogglesReadAsCheckBoxesThatFollowTheirMode) {
    ShuffleButton shuffle;
    QAccessibleInterface* iface = of(shuffle);
    EXPECT_EQ(iface->role(), QAccessible::CheckBox);
    EXPECT_EQ(iface->text(QAccessible::Name), "Shuffle");
    EXPECT_TRUE(iface->state().checkable);
    EXPECT_FALSE(iface->state().checked);
    shuffle.setFlag(true);
    EXPECT_TRUE(iface->state().checked);

    QSignalSpy clicked(&shuffle, &QAbstractButton::clicked);
    iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicked.size(), 2);
}

// The volume's button holds its popover, which a screen reader cannot reach otherwise (the toolkit
// lists no popup windows), only while it shows; the title and artist are labels named by their
// text.
TEST_F(ControlAccessibility, TheVolumeButtonHoldsItsPopoverAndTextsAreLabels) {
    QWidget window;
    auto* button = new ShowVolumeButton(&window);
    auto* popover = new VolumePopover(&window);
    new Volume(popover);
    button->setPopup(popover);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QAccessibleInterface* iface = of(*button);
    EXPECT_EQ(iface->role(), QAccessible::Button);
    EXPECT_TRUE(iface->state().hasPopup);
    EXPECT_TRUE(iface->state().collapsed);
    EXPECT_EQ(iface->childCount(), 0);
    popover->showRelativeTo(button);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    EXPECT_TRUE(iface->state().expanded);
    ASSERT_EQ(iface->childCount(), 1);
    QAccessibleInterface* shown = iface->child(0);
    EXPECT_EQ(shown, of(*popover));
    EXPECT_EQ(iface->indexOfChild(shown), 0);
    ASSERT_EQ(shown->childCount(), 1);
    EXPECT_EQ(shown->child(0)->role(), QAccessible::Slider);
    popover->close();
    EXPECT_EQ(iface->childCount(), 0);

    TextField title(&window);
    title.setStringValue(QStringLiteral("Just Past Thirty"));
    EXPECT_EQ(of(title)->role(), QAccessible::StaticText);
    EXPECT_EQ(of(title)->text(QAccessible::Name), "Just Past Thirty");
}

}  // namespace
}  // namespace quorvi
