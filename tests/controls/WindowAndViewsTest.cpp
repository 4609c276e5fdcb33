/*
 * Paints the backdrop views into images and drives the window with synthetic pointer and key
 * events, then compares pixels, geometry, signals and delegate calls with fixed expectations. The
 * view tests build bare widgets on the stack. The window tests share a fixture that shows a real
 * window of 250 by 300 at (100, 100), and the drag and resize results are worked out from that
 * geometry. A drag has to arrive as press, move and release in that order, because each event
 * builds on the state left by the one before.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "Pixels.h"
#include "Pointer.h"
#include "controls/Palette.h"
#include "controls/PlayerWindow.h"
#include "controls/Views.h"

namespace quorvi {
namespace {

using test::clearAt;
using test::inkAt;
using test::renderWidget;

TEST(BackdropViews, DrawTheirBodiesWithRoundedCornersOrEdgeToEdge) {
    PlayerView body;
    body.resize(100, 60);
    QImage image = renderWidget(body);
    EXPECT_TRUE(inkAt(image, 50, 30, palette::kWindowBackdrop));
    EXPECT_TRUE(inkAt(image, 10, 1, palette::kWindowBackdrop));
    EXPECT_TRUE(clearAt(image, 0, 0));  // radius 10 in both directions
    EXPECT_TRUE(clearAt(image, 99, 59));

    PlayerOverlay overlay;
    overlay.resize(100, 60);
    image = renderWidget(overlay);
    // The 0.79 asked for lies just under the 0.8 opacity that the next line pins down.
    EXPECT_TRUE(inkAt(image, 50, 30, QColor(200, 200, 200), 0.79));
    EXPECT_NEAR(image.pixelColor(50, 30).alphaF(), 0.8, 0.01);
    EXPECT_TRUE(clearAt(image, 0, 59));

    SearchView search;
    search.setPanelHeight(30);
    search.resize(100, 30);
    image = renderWidget(search);
    EXPECT_TRUE(inkAt(image, 0, 0, palette::kSearchBackdrop));
    EXPECT_TRUE(inkAt(image, 99, 29, palette::kSearchBackdrop));
}

TEST(SearchView, AnimatesItsHeightBetweenHiddenAndShown) {
    SearchView search;
    EXPECT_EQ(search.panelHeight(), 0);
    EXPECT_EQ(search.height(), 0);

    search.animatePanelHeight(palette::kSearchPanelHeight);
    EXPECT_EQ(search.panelHeight(), 30);  // the target, at once
    EXPECT_TRUE(search.isAnimating());
    // qWaitFor runs the event loop, without which the animation would not advance, and gives up
    // after its default five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !search.isAnimating(); }));
    EXPECT_EQ(search.height(), 30);

    search.animatePanelHeight(0);
    // The target is already 0 here, so setPanelHeight must not skip the call as no change: the
    // real height may still be near 30.
    search.setPanelHeight(0);  // an immediate change ends a running animation
    EXPECT_FALSE(search.isAnimating());
    EXPECT_EQ(search.height(), 0);
}

// Keeps the reports in the order they came, so a test can compare both their values and their
// number.
class RecordingDelegate : public ControlsViewDelegate {
public:
    void isHovered(bool hovered) override { calls.push_back(hovered); }
    std::vector<bool> calls;
};

TEST(ControlsView, ReportsThePointerEvenWhileItsWindowIsInactive) {
    PlayerWindow player;
    auto* controls = new ControlsView(&player);
    controls->resize(100, 40);
    player.show();
    QWidget other;  // the active window is another one
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // A precondition of the test: with the player active, the reports below would prove nothing
    // about inactive windows.
    ASSERT_FALSE(player.isActiveWindow());

    RecordingDelegate delegate;
    controls->setDelegate(&delegate);
    test::pointerEnters(*controls);
    test::pointerLeaves(*controls);
    EXPECT_EQ(delegate.calls, (std::vector<bool>{true, false}));

    controls->setDelegate(nullptr);
    test::pointerEnters(*controls);  // no delegate: nothing to tell
    EXPECT_EQ(delegate.calls.size(), 2u);
}

class PlayerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A body with children that ignore the mouse, as the title labels do.
        auto* layout = new QVBoxLayout(&window);
        // The 8 points left free below the body belong to the window itself. At height 300 they
        // are rows 292 to 299, so a press at y = 297 reaches the window and not the body.
        layout->setContentsMargins(0, 0, 0, 8);
        body = new PlayerView;
        layout->addWidget(body);
        field = new QLineEdit(body);
        field->setGeometry(10, 100, 100, 24);
        window.setMinimumSize(223, 70);
        window.setGeometry(100, 100, 250, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    PlayerWindow window;
    // Both widgets are owned by the window through Qt's parent chain, so the fixture does not
    // delete them.
    PlayerView* body = nullptr;
    QLineEdit* field = nullptr;
};

TEST_F(PlayerWindowTest, HasNoFrameAndIsSeeThroughAroundItsBody) {
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    const QImage image = window.grab().toImage();
    // (0, 0) lies outside the body's rounded corner, so zero alpha there shows that the window
    // paints nothing of its own behind it.
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(image.pixelColor(125, 50), palette::kWindowBackdrop);
}

TEST_F(PlayerWindowTest, BecomesActiveAndTakesKeys) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    // Through the window system, as typing arrives: to the active window's focus widget.
    for (char c : std::string("abba")) {
        QTest::keyClick(window.windowHandle(), c);
    }
    EXPECT_EQ(field->text(), "abba");
}

TEST_F(PlayerWindowTest, MovesWhenItsBackgroundIsDragged) {
    // Offscreen has no window-system move, so the window follows the pointer itself.
    const QPoint start = window.pos();
    QTest::mousePress(body, Qt::LeftButton, {}, QPoint(120, 40));
    QTest::mouseMove(body, QPoint(150, 60));
    QTest::mouseRelease(body, Qt::LeftButton, {}, QPoint(150, 60));
    // The window has already moved when the release arrives, so the body's (150, 60) is by then
    // another (30, 20) further on screen. The expected position holds only if the release itself
    // moves nothing.
    EXPECT_EQ(window.pos(), start + QPoint(30, 20));
    EXPECT_EQ(window.size(), QSize(250, 300));
}

TEST_F(PlayerWindowTest, ResizesFromItsBottomEdgeAndSaysTheListenerDidIt) {
    QSignalSpy resized(&window, &PlayerWindow::resizedByUser);
    const QPoint corner(249, 297);
    ASSERT_EQ(window.resizeEdgesAt(corner), Qt::BottomEdge | Qt::RightEdge);
    ASSERT_EQ(window.resizeEdgesAt({125, 40}), Qt::Edges());

    QTest::mousePress(&window, Qt::LeftButton, {}, corner);
    EXPECT_TRUE(window.inLiveResize());
    QTest::mouseMove(&window, corner + QPoint(40, 25));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, corner + QPoint(40, 25));
    EXPECT_FALSE(window.inLiveResize());
    // The drag adds its own distance to the old size: 250 + 40 = 290 and 300 + 25 = 325.
    EXPECT_EQ(window.size(), QSize(290, 325));
    ASSERT_GE(resized.count(), 1);
    EXPECT_EQ(resized.last().at(0).toSize(), QSize(290, 325));

    // Never below the minimum.
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(289, 322));
    QTest::mouseMove(&window, QPoint(1, 1));  // (QTest reads (0, 0) as "the centre")
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(1, 1));
    // The pointer went from (289, 322) to (1, 1), which asks for 290 - 288 = 2 by 325 - 321 = 4,
    // so both sides stop at the minimum set in SetUp.
    EXPECT_EQ(window.size(), QSize(223, 70));
}

}  // namespace
}  // namespace quorvi
