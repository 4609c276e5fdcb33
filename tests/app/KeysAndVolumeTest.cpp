#include <QAbstractButton>
#include <QLineEdit>
#include <QWindow>

#include "ListFixture.h"
#include "Pixels.h"
#include "app/rules/MediaKeyEvent.h"
#include "controls/Palette.h"
#include "controls/SwitchRuntimeButton.h"

namespace quorvi::test {
namespace {

// Counts the key presses a widget receives.
class KeyCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        presses += event->type() == QEvent::KeyPress;
        return false;
    }
    int presses = 0;
};

class Keys : public ListFixture {
protected:
    // A key pressed as the window system delivers it: to the window, then the focused widget.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window->windowHandle(), key, modifiers);
        settle();
    }
};

TEST_F(Keys, ArrowsWalkTheTableAndReturnPlaysTheSelectedRowEvenWhileTyping) {
    startSignedIn();
    window->activateWindow();
    o().searchField->setEnabled(true);
    o().searchField->setFocus();
    KeyCounter field;
    o().searchField->installEventFilter(&field);

    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(o().tableview->selectedRow(), 1);
    EXPECT_EQ(field.presses, 2);  // the field had them too

    press(Qt::Key_A);
    EXPECT_EQ(field.presses, 3);
    EXPECT_EQ(o().searchField->text(), "a");

    press(Qt::Key_Return);
    EXPECT_EQ(field.presses, 3);  // consumed: the row plays
    ASSERT_TRUE(waitForPlaying("Two Seconds"));
}

TEST_F(Keys, OutsideTextTheTableTakesTheKeysAndTheMenusKeepTheirs) {
    startSignedIn();
    window->activateWindow();
    o().searchField->clearFocus();
    o().tableview->selectRow(-1);

    // Return without a selection: the table's, and nothing plays.
    press(Qt::Key_Return);
    EXPECT_EQ(current(), nullptr);
    press(Qt::Key_End);
    EXPECT_EQ(o().tableview->selectedRow(), kRows - 1);
    press(Qt::Key_Up);
    EXPECT_EQ(o().tableview->selectedRow(), kRows - 2);

    // With Ctrl the key is the menus': Ctrl+Space is Play, which starts the first track.
    press(Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(waitForPlaying("One Second"));
    EXPECT_EQ(o().tableview->selectedRow(), kRows - 2);
}

// The keyboard alone: Tab brings the transport out and walks it with a visible mark, Space and
// Return press the focused button, the time slider takes its arrows and Page keys, Space elsewhere
// plays or pauses, and Shift+F10 opens the main menu at the window's corner.
TEST_F(Keys, TheKeyboardAloneReachesEveryControl) {
    startSignedIn();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    o().searchField->clearFocus();
    auto* play = window->findChild<QAbstractButton*>("playButton");
    auto* slider = window->findChild<RuntimeSlider*>("runtimeSlider");
    ASSERT_TRUE(play && slider);

    press(Qt::Key_Tab);
    EXPECT_TRUE(o().Controls2->isVisible()) << "the transport shows for the keyboard";
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "rewindButton");
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), play);
    EXPECT_TRUE(inkAt(renderWidget(*play), play->width() / 2, 1, palette::kFocusMark, 0.6))
        << "the focused button shows its mark";
    auto* rewind = window->findChild<QAbstractButton*>("rewindButton");
    EXPECT_FALSE(inkAt(renderWidget(*rewind), rewind->width() / 2, 1, palette::kFocusMark, 0.6));

    press(Qt::Key_Space);
    ASSERT_TRUE(waitForPlaying("One Second")) << "Space presses the focused button";
    press(Qt::Key_Return);
    ASSERT_TRUE(waitForPaused()) << "Return too";

    // The long track, 40 s in; on the time slider Right jumps 5 s, Page Down 30 s.
    clickRowPlay(5);
    ASSERT_TRUE(waitForPlaying("Долгая мелодия"));
    controller->mprisSetPosition(40);
    slider->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Right);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return controller->PC().player().currentTime() >= 44; }, 5000));
    EXPECT_LT(controller->PC().player().currentTime(), 50);
    press(Qt::Key_PageUp);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return controller->PC().player().currentTime() >= 74; }, 5000));
    EXPECT_EQ(o().tableview->selectedRow(), -1) << "the slider's keys are not the table's";

    // Space where no control takes it plays or pauses.
    o().tableview->setFocus();
    slider->clearFocus();
    press(Qt::Key_Space);
    ASSERT_TRUE(waitForPaused());
    press(Qt::Key_Space);
    ASSERT_TRUE(waitForPlaying("Долгая мелодия"));

    press(Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = window->menus().appMenu;
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
    EXPECT_EQ(menu->pos(), window->mapToGlobal(QPoint(0, 0)));
    menu->close();
}

TEST_F(Keys, MediaKeysDriveTheTransportAndSayWhatTheyWere) {
    startSignedIn();
    controller->mediaKeyTap(mediaKeyData(MediaKey::playPause, true, false));
    ASSERT_TRUE(waitForPlaying("One Second"));
    EXPECT_EQ(logged.count("Play/pause pressed."), 1);

    controller->mediaKeyTap(mediaKeyData(MediaKey::fastForward, true, true));  // held: no move
    controller->mediaKeyTap(mediaKeyData(MediaKey::fastForward, false, false));
    EXPECT_EQ(currentTitle(), "One Second");
    controller->mediaKeyTap(mediaKeyData(MediaKey::fastForward, true, false));
    ASSERT_TRUE(waitForPlaying("Two Seconds"));
    controller->mediaKeyTap(mediaKeyData(MediaKey::rewind, true, false));
    ASSERT_TRUE(waitForPlaying("One Second"));
    EXPECT_EQ(logged.count("Ffwd pressed, repeated."), 1);
    EXPECT_EQ(logged.count("Rewind pressed."), 1);
    EXPECT_EQ(logged.countContaining("pressed"), 4);  // the key-up said nothing
}

using Volume = ListFixture;

TEST_F(Volume, StepsStayWithinTheRangeAndMuteIsNoToggle) {
    startSignedIn();
    auto stored = [&] { return openSettings()->settings()->volume(); };
    settings->settings()->setVolume(1.95f);
    controller->increaseVolume(nullptr);
    EXPECT_FLOAT_EQ(settings->settings()->volume(), 2.0f);
    EXPECT_FLOAT_EQ(stored(), 2.0f);
    EXPECT_DOUBLE_EQ(o().volume->doubleValue(), 2.0);
    EXPECT_NEAR(controller->PC().player().volume(), 2.0, 1e-6);

    controller->mute(nullptr);
    controller->mute(nullptr);
    EXPECT_FLOAT_EQ(stored(), 0.0f);
    EXPECT_NEAR(controller->PC().player().volume(), 0.0, 1e-6);
    controller->decreaseVolume(nullptr);
    EXPECT_FLOAT_EQ(stored(), 0.0f);
    controller->increaseVolume(nullptr);
    EXPECT_FLOAT_EQ(stored(), 0.1f);
}

TEST_F(Volume, TheSliderIsAppliedWhileDraggedAndSavedOnceAfterTheRelease) {
    startSignedIn();
    auto stored = [&] { return openSettings()->settings()->volume(); };
    const float before = stored();
    const int saves = settingsSaver->saves();
    auto* slider = o().volume;
    slider->resize(120, 20);
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(60, 10));
    QTest::mouseMove(slider, QPoint(80, 10));
    QTest::mouseMove(slider, QPoint(100, 10));
    EXPECT_NE(controller->PC().player().volume(), before);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(100, 10));
    // The release is the last change: the whole drag is one save, with where it ended.
    EXPECT_FLOAT_EQ(stored(), static_cast<float>(slider->doubleValue()));
    EXPECT_NE(stored(), before);
    EXPECT_EQ(settingsSaver->saves(), saves + 1);
}

TEST_F(Volume, TheTimeSliderSeeksOnlyOnReleaseAndTheTimeDisplaySwitches) {
    startSignedIn();
    RuntimeSlider* slider = dragTimeSliderOfLongTrack();
    QTest::qWait(300);
    EXPECT_LT(controller->PC().player().currentTime(), 10);
    releaseTimeSlider(slider);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return controller->PC().player().currentTime() > 100; }, 5000));

    auto* time = taggedView<SwitchRuntimeButton>(o().BottomControls1, Tag::TimeRow::timeButton);
    controller->switchRuntime(nullptr);
    EXPECT_TRUE(openSettings()->settings()->runTime());
    ASSERT_TRUE(QTest::qWaitFor([&] { return time->title().startsWith('-'); }, 2000));
    controller->switchRuntime(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !time->title().startsWith('-'); }, 2000));
}

}  // namespace
}  // namespace quorvi::test
