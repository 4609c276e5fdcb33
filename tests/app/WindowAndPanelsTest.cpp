/*
 * Drives the signed-in player window through its buttons, menu items and controller, and checks
 * the frames, views, settings and log lines that come of it. The tests call start() before they
 * touch the window, so the frames below count from 300x600 at 400,0. What changes after a delay is
 * polled for; where nothing should happen, a test waits a fixed time and looks again. Menu items
 * are found by tag or by name, and log counts show how often an action ran.
 */
#include <QScreen>
#include <QWindow>

#include "ListFixture.h"
#include "controls/PanelButtons.h"
#include "controls/ToggleButtons.h"
#include "controls/Views.h"
#include "controls/VolumePopover.h"
#include "preferences/Preferences.h"

namespace quorvi::test {
namespace {

class WindowAndPanels : public ListFixture {
protected:
    // Signed in, the window at the screen's top edge so that every size fits below it.
    void start() {
        startSignedIn();
        window->move(400, 0);
        settle();
    }
    void clickPlaylistButton() { window->findChild<ShowPlaylistButton*>()->click(); }
    // An ASSERT in a helper only leaves the helper: with no such item the test is marked failed,
    // but the caller goes on.
    void chooseSize(int tag) {
        QAction* item = itemWithTag(window->menus().viewMenu, tag);
        ASSERT_NE(item, nullptr) << tag;
        item->trigger();
    }
    // Position and size must both match, so a frame passed on the way to the final one does not
    // count. False after three seconds.
    bool waitForFrame(const QRect& frame) {
        return QTest::qWaitFor([&] { return window->geometry() == frame; }, 3000);
    }
    std::string frameText() const {
        const QRect g = window->geometry();
        return std::to_string(g.x()) + "," + std::to_string(g.y()) + " " +
               std::to_string(g.width()) + "x" + std::to_string(g.height());
    }
    bool searchShown() const { return o().searchView->panelHeight() > 0; }
    ShowSearchButton* searchButton() const {
        return taggedView<ShowSearchButton>(o().Controls2, Tag::Transport::showSearch);
    }
};

TEST_F(WindowAndPanels, ThePlaylistButtonSwitchesStripAndFullSizeKeepingTheTopRightCorner) {
    start();
    const QRect full = window->geometry();  // 400,0 300x600
    clickPlaylistButton();
    // The right edge stays at 400 + 300 = 700, so a strip 250 wide starts at 700 - 250 = 450.
    ASSERT_TRUE(waitForFrame({450, 0, 250, 70})) << frameText();
    clickPlaylistButton();
    ASSERT_TRUE(waitForFrame(full)) << frameText();

    // With the search panel open the strip is taller, and that taller strip is what goes back.
    controller->showSearch(nullptr);
    clickPlaylistButton();
    ASSERT_TRUE(waitForFrame({450, 0, 250, 100})) << frameText();
    clickPlaylistButton();
    ASSERT_TRUE(waitForFrame(full)) << frameText();
    EXPECT_EQ(controller->windowSize(), QSizeF(300, 600)) << "the program's resizes are not kept";
}

TEST_F(WindowAndPanels, TheSizeTheListenerDraggedIsTheFullSizeFromThenOn) {
    start();
    // Two pixels above the bottom of the 600 high window and half way across it, clear of the
    // corners, so that only the bottom edge is taken.
    const QPoint edge(150, 598);
    ASSERT_EQ(window->resizeEdgesAt(edge), Qt::BottomEdge);
    QTest::mousePress(window.get(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(window.get(), edge - QPoint(0, 100));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, edge - QPoint(0, 100));
    // 600 less the 100 dragged. Unlike the resizes made by the playlist button, a drag changes the
    // size that the controller keeps.
    EXPECT_EQ(controller->windowSize(), QSizeF(300, 500));

    chooseSize(Tag::ViewMenu::playerStrip);
    ASSERT_TRUE(waitForFrame({450, 0, 250, 70})) << frameText();
    chooseSize(Tag::ViewMenu::fullSize);
    ASSERT_TRUE(waitForFrame({400, 0, 300, 500})) << frameText();
    chooseSize(Tag::ViewMenu::fillScreen);
    ASSERT_TRUE(waitForFrame(window->screen()->availableGeometry())) << frameText();
    chooseSize(Tag::ViewMenu::fullSize);
    // QRect::right() is the last column inside, hence the + 1: in an area 800 wide from 0 it is
    // 799, and the window goes to 800 - 300 = 500. The right edge is kept again, now the filled
    // screen's, so the window does not return to 400.
    ASSERT_TRUE(
        waitForFrame({window->screen()->availableGeometry().right() + 1 - 300, 0, 300, 500}))
        << frameText();

    // An item of another tag leaves the window alone.
    const QRect before = window->geometry();
    QAction other;
    setTag(&other, 7);
    controller->showPlaylist(&other);
    // There is no change to wait for, so a late resize gets 300 ms to show itself.
    QTest::qWait(300);
    EXPECT_EQ(window->geometry(), before);
}

TEST_F(WindowAndPanels, TheSearchPanelOpensWithTheFocusAndClosesDisabledInEverySize) {
    start();
    // A field has the keyboard focus only in an active window, so hasFocus() below depends on
    // this.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Text is put in first so that opening the panel can be seen to select all of it.
    o().searchField->setText("earlier");
    struct Size {
        int tag;
        QRect before, open;  // the frame before, and with the panel open
    };
    // The full window keeps its frame; the strip grows by the panel and shrinks back.
    const Size sizes[] = {{Tag::ViewMenu::fullSize, {400, 0, 300, 600}, {400, 0, 300, 600}},
                          {Tag::ViewMenu::playerStrip, {450, 0, 250, 70}, {450, 0, 250, 100}}};
    // Both sizes run in one window: each round has to close the panel again, or the next would
    // start from the wrong frame.
    for (const Size& size : sizes) {
        SCOPED_TRACE(size.tag);
        chooseSize(size.tag);
        ASSERT_TRUE(waitForFrame(size.before)) << frameText();
        searchButton()->click();
        // The frame is compared after this without a wait of its own, so it must have its final
        // size by the time the panel reaches 30.
        ASSERT_TRUE(QTest::qWaitFor([&] { return o().searchView->height() == 30; }, 3000));
        EXPECT_TRUE(searchShown());
        EXPECT_TRUE(o().searchField->isEnabled());
        EXPECT_TRUE(o().searchField->hasFocus());
        EXPECT_EQ(o().searchField->selectedText(), "earlier");
        EXPECT_TRUE(searchButton()->flag());
        EXPECT_EQ(window->geometry(), size.open) << frameText();

        searchButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return o().searchView->height() == 0; }, 3000));
        EXPECT_FALSE(o().searchField->isEnabled());
        EXPECT_FALSE(searchButton()->flag());
        EXPECT_EQ(window->geometry(), size.before) << frameText();
    }
    EXPECT_EQ(logged.count("ShowSearch"), 4);
}

TEST_F(WindowAndPanels, HoverShowsTheTransportExceptWhileThePopoverIsOpen) {
    start();
    ControlsView* controls = o().Controls0;
    controls->mouseEntered();
    EXPECT_TRUE(o().Controls2->isVisible());
    EXPECT_FALSE(o().Controls1->isVisible());
    controls->mouseExited();
    EXPECT_TRUE(o().Controls1->isVisible());
    EXPECT_FALSE(o().Controls2->isVisible());

    controls->mouseEntered();
    controller->showVolume(o().Controls2);
    ASSERT_TRUE(o().popoverVolume->isShown());
    controls->mouseExited();
    EXPECT_TRUE(o().Controls2->isVisible()) << "the view under the popover stays";
    o().popoverVolume->hide();
    // A second exit is sent once the popover has gone, as the one before it was held back. Only
    // then is Controls1 expected.
    controls->mouseExited();
    EXPECT_TRUE(o().Controls1->isVisible());
}

TEST_F(WindowAndPanels, EachToggleReachesItsButtonItsMenuCheckAndItsStoredSetting) {
    start();
    const MainMenus& m = window->menus();
    struct Toggle {
        const char* action;
        QAction* item;
        std::function<bool()> shown;
        std::function<bool(const SettingsC&)> stored;
    };
    const Toggle toggles[] = {
        {"shuffle", itemWithTag(m.controlsMenu, Tag::ControlsMenu::shuffle),
         [&] { return taggedView<ShuffleButton>(o().Controls2, Tag::Transport::shuffle)->flag(); },
         [](const SettingsC& s) { return s.shuffle(); }},
        {"repeat", itemWithTag(m.controlsMenu, Tag::ControlsMenu::repeat),
         [&] { return taggedView<RepeatButton>(o().Controls2, Tag::Transport::repeat)->flag(); },
         [](const SettingsC& s) { return s.repeat(); }},
        {"alwaysOnTop", itemWithTag(m.windowMenu, Tag::WindowMenu::alwaysOnTop),
         [&] { return window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint); },
         [](const SettingsC& s) { return s.alwaysOnTop(); }},
    };
    // Changing a widget's window flags in Qt can make a new native window with another id; the
    // same id at the end shows that it was kept.
    const WId handle = window->winId();
    for (const Toggle& t : toggles) {
        SCOPED_TRACE(t.action);
        // Each option has to be off at the start: the first trigger turns it on, the second off
        // again.
        for (bool on : {true, false}) {
            t.item->trigger();
            EXPECT_EQ(t.shown(), on);
            EXPECT_EQ(t.item->isChecked(), on);
            EXPECT_EQ(t.stored(*openSettings()->settings()), on);
        }
    }
    EXPECT_EQ(window->winId(), handle) << "always on top made the window anew";
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(logged.count("Shuffle"), 2);
    EXPECT_EQ(logged.count("Repeat"), 2);
    EXPECT_EQ(logged.count("Always On top"), 2);
}

TEST_F(WindowAndPanels, ShuffleMakesANewOrderEachTimeItIsTurnedOnAndKeepsItWhenOff) {
    start();
    auto order = [&] {
        std::vector<std::string> titles;
        for (const TrackRef& item : *controller->lists().walked(true)) {
            titles.push_back(title(*item).value_or(""));
        }
        return titles;
    };
    std::vector<std::vector<std::string>> orders;
    // With all 8! = 40320 orders equally likely, the second and third both match the first once in
    // 40320 x 40320, about 1.6 thousand million, tries. Two alike are allowed.
    for (int i = 0; i < 3; ++i) {
        controller->shuffle(nullptr);  // on
        orders.push_back(order());
        controller->shuffle(nullptr);  // off
        EXPECT_EQ(order(), orders.back());
    }
    // Three orders of eight tracks all alike would be a one in a thousand millions chance.
    EXPECT_FALSE(orders[0] == orders[1] && orders[1] == orders[2]);
}

// The offscreen display has no tray: closing the window only minimises it, so the taskbar leads
// back; the music plays on either way.
TEST_F(WindowAndPanels, CloseKeepsThePlayerPlayingAndTheWindowComesBack) {
    start();
    clickRowPlay(4);
    ASSERT_TRUE(waitForPlaying("The Long Tone"));
    // What follows holds only without a tray item, so that is made sure of first.
    ASSERT_EQ(controller->statusItem(), nullptr);
    trigger(window->menus().windowMenu, "close");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isMinimized(); }, 2000));
    EXPECT_TRUE(window->isVisible()) << "with no tray item the window stays in the taskbar";
    QTest::qWait(300);
    EXPECT_TRUE(playing());
    controller->makeKeyAndMainWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isMinimized(); }, 2000));

    trigger(window->menus().windowMenu, "minimize");
    EXPECT_TRUE(window->isMinimized());
    controller->makeKeyAndMainWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isMinimized(); }, 2000));
    // The tray item's click: the window in front goes; a click again brings it back.
    window->activateWindow();
    // The click hides the window only when it is in front, so it must be active before.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    controller->trayClicked();
    EXPECT_FALSE(window->isVisible());
    controller->trayClicked();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(playing());
}

TEST_F(WindowAndPanels, TheMakersHomePageOpensInTheBrowser) {
    start();
    trigger(window->menus().appMenu, "visitWebsite");
    ASSERT_FALSE(browser->opened().empty());
    EXPECT_EQ(browser->opened().back(), sandbox.baseUrl() + "/home");
    EXPECT_EQ(logged.count("visitwebsite"), 1);
}

TEST_F(WindowAndPanels, ThePreferencesWindowIsMadeOnceAndTheListsKeysWorkFromIt) {
    start();
    trigger(window->menus().appMenu, "preferences");
    Preferences* preferences = controller->preferencesWindow();
    ASSERT_NE(preferences, nullptr);
    EXPECT_TRUE(preferences->window()->isVisible());
    trigger(window->menus().statusMenu, "preferences");
    EXPECT_EQ(controller->preferencesWindow(), preferences);
    EXPECT_EQ(logged.count("Preferences"), 2);

    o().tableview->selectRow(2);
    // The key goes to the preferences' native window, yet the selection moves in the main window's
    // table, from row 2 to 3.
    QTest::keyClick(preferences->window()->windowHandle(), Qt::Key_Down);
    EXPECT_EQ(o().tableview->selectedRow(), 3);
}

TEST_F(WindowAndPanels, TheWindowIconFollowsTheArtworkOptionAtOnce) {
    signInToLastfm();
    start();
    // QIcon has no comparison, so the icons are drawn at 32x32 and their pixels compared.
    auto icon = [&] { return window->windowIcon().pixmap(32, 32).toImage(); };
    const QImage standard = icon();
    clickRowPlay(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return icon() != standard; }, 10000));
    const QImage art = icon();

    settings->settings()->setShowArtworkDock(false);
    // The icon is compared straight after each call, without waiting, so the artwork has to be at
    // hand when the option comes back on.
    controller->updateDockIcon();
    EXPECT_EQ(icon(), standard);
    settings->settings()->setShowArtworkDock(true);
    controller->updateDockIcon();
    EXPECT_EQ(icon(), art);
}

// The offscreen test display has no tray: asking for the item says so and shows none.
TEST_F(WindowAndPanels, WithoutASystemTrayTheItemIsOnlyMentioned) {
    start();
    const int before = logged.count("No system tray: the tray item is not shown");
    EXPECT_EQ(before, 1) << "the start-up asks once";
    // Each request logs anew: the count goes from 1 to 2.
    controller->updateMenuBarIcon();
    EXPECT_EQ(controller->statusItem(), nullptr);
    EXPECT_EQ(logged.count("No system tray: the tray item is not shown"), before + 1);
}

}  // namespace
}  // namespace quorvi::test
