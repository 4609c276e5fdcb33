// The Preferences window: its panes, the switch between them, and the display options.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <ostream>

#include "PreferencesFixture.h"
#include "controls/Palette.h"
#include "controls/Tags.h"

namespace quorvi::test {
namespace {

using Panes = PreferencesFixture;

// Builds the window's controller by hand, because openPreferences() would show the window at once
// and leave no moment to check the state before loading.
TEST_F(Panes, FirstOpeningShowsTheGeneralPaneAtItsSizeWithTheStoredOptions) {
    prefs = std::make_unique<Preferences>(preferencesServices());
    // Nothing is loaded before the window is first shown; a refresh then does nothing.
    prefs->updateProfileVk();
    prefs->updateProfileLastfm();
    // Still null after both refreshes: neither may load the window as a side effect.
    EXPECT_EQ(prefs->window(), nullptr);

    prefs->showWindow();
    settle();
    ASSERT_NE(prefs->window(), nullptr);
    EXPECT_TRUE(prefs->window()->isVisible());
    EXPECT_EQ(prefs->currentPane(), p().generalPreferencesView);
    EXPECT_EQ(prefs->selectedItemIdentifier(), "GeneralPreferences");
    // The content area takes the pane's own size, so a pane's height decides the window's height.
    EXPECT_EQ(p().contentView->size(), p().generalPreferencesView->size());
    EXPECT_EQ(prefs->window()->windowTitle(), "General");
    // Only the shown pane is in the window.
    EXPECT_EQ(p().vkPreferencesView->parentWidget(), nullptr);
    EXPECT_EQ(p().lastfmPreferencesView->parentWidget(), nullptr);

    // A first launch turns the four display options on and the two Last.fm switches off.
    EXPECT_TRUE(p().showMenubarIconGeneralBtn->isChecked());
    EXPECT_TRUE(p().showDockIconArtworkGeneralBtn->isChecked());
    EXPECT_TRUE(p().searchArtworkGeneralBtn->isChecked());
    EXPECT_TRUE(p().showNotaficationGeneralBtn->isChecked());
    EXPECT_FALSE(p().nowPlayingLastfmBtn->isChecked());
    EXPECT_FALSE(p().scrobbleTracksLastfmBtn->isChecked());
}

// The settings are changed before the window opens, because the boxes take their state when it
// loads. Within each pane neighbouring boxes get opposite values, so a box tied to its neighbour's
// setting would fail.
TEST_F(Panes, TheCheckBoxesFollowTheSettingsWhenTheWindowLoads) {
    auto s = settings->settings();
    s->setShowIconMenubar(false);
    s->setShowArtworkDock(true);
    s->setSearchArtwork(false);
    s->setShowNotafications(true);
    s->setNowPlayingTrackLastfm(true);
    s->setScrobbleTrackLastfm(false);
    openPreferences();
    EXPECT_FALSE(p().showMenubarIconGeneralBtn->isChecked());
    EXPECT_TRUE(p().showDockIconArtworkGeneralBtn->isChecked());
    EXPECT_FALSE(p().searchArtworkGeneralBtn->isChecked());
    EXPECT_TRUE(p().showNotaficationGeneralBtn->isChecked());
    EXPECT_TRUE(p().nowPlayingLastfmBtn->isChecked());
    EXPECT_FALSE(p().scrobbleTracksLastfmBtn->isChecked());
}

TEST_F(Panes, ReopeningShowsTheLastPaneAndARequestedPaneIsShownOnce) {
    openPreferences();
    clickPane(Tag::PreferencesPane::lastfm);
    finishResize();
    // Closes the window but keeps the Preferences object, which is shown again below and has to
    // remember the pane.
    prefs->window()->close();

    // Reopened with no request: the pane the listener left.
    prefs->showWindow();
    settle();
    EXPECT_EQ(prefs->currentPane(), p().lastfmPreferencesView);
    EXPECT_EQ(prefs->selectedItemIdentifier(), "LastfmPreferences");

    // A request shows its pane, fitted, and is used up.
    prefs->setShowViewWithTag(Tag::PreferencesPane::vk);
    prefs->showWindow();
    // There is no finishResize() here: a requested pane must already be fitted once the window has
    // settled, unlike one chosen by a click.
    settle();
    // Zero means that no pane is requested; it is also a tag for which no pane exists.
    EXPECT_EQ(prefs->showViewWithTag(), 0);
    EXPECT_EQ(prefs->currentPane(), p().vkPreferencesView);
    EXPECT_EQ(prefs->selectedItemIdentifier(), "VkPreferences");
    EXPECT_EQ(p().contentView->size(), p().vkPreferencesView->size());
    EXPECT_EQ(p().lastfmPreferencesView->parentWidget(), nullptr);

    // The listener moves on; showing again does not bring the requested pane back.
    clickPane(Tag::PreferencesPane::general);
    finishResize();
    prefs->showWindow();
    settle();
    EXPECT_EQ(prefs->currentPane(), p().generalPreferencesView);

    // A tag that names no pane is used up and changes nothing.
    prefs->setShowViewWithTag(7);
    prefs->showWindow();
    settle();
    EXPECT_EQ(prefs->showViewWithTag(), 0);
    EXPECT_EQ(prefs->currentPane(), p().generalPreferencesView);
    EXPECT_EQ(prefs->selectedItemIdentifier(), "GeneralPreferences");
}

TEST_F(Panes, TitlesAndViewsExistOnlyForTheThreeTags) {
    openPreferences();
    EXPECT_EQ(prefs->titleWithTag(1), "General");
    EXPECT_EQ(prefs->titleWithTag(2), "127.0.0.1");  // the sandbox's VK site
    EXPECT_EQ(prefs->titleWithTag(3), "Last.fm");
    // The values just outside 1 to 3, plus a negative one, must give no title and a null view
    // rather than a neighbouring pane.
    for (int tag : {-1, 0, 4}) {
        EXPECT_FALSE(prefs->titleWithTag(tag)) << tag;
        EXPECT_EQ(prefs->viewWithTag(tag), nullptr) << tag;
    }
    EXPECT_EQ(Preferences::domainName("https://vk.com/"), "vk.com");
    EXPECT_EQ(Preferences::domainName("https://m.vk.com/feed"), "m.vk.com");
    EXPECT_EQ(Preferences::domainName("http://127.0.0.1:47800/vk/"), "127.0.0.1");
}

// One switch between panes: from and to are pane tags, and duration is the animation's expected
// length in milliseconds.
struct SwitchCase {
    const char* name;
    int from, to;
    Qt::KeyboardModifiers modifiers;
    int duration;
    const char* title;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SwitchCase; without it a failing case is printed as raw bytes.
void PrintTo(const SwitchCase& c, std::ostream* out) {
    *out << c.name;
}

class PaneSwitch : public PreferencesFixture, public ::testing::WithParamInterface<SwitchCase> {};

// The pane heights differ: General is taller than VK, Last.fm taller than VK.
TEST_P(PaneSwitch, KeepsTheTopLeftCornerAndFitsTheWindowToThePane) {
    const SwitchCase& c = GetParam();
    openPreferences();
    // A place away from the screen's origin, so that a switch which moved the window to 0, 0 would
    // be noticed.
    prefs->window()->move(150, 120);
    // The starting pane is set by a request and not by a click, so the one "switchView" counted
    // below belongs to the click under test.
    prefs->setShowViewWithTag(c.from);
    prefs->showWindow();
    settle();
    const QRect before = prefs->window()->geometry();
    QWidget* pane = prefs->viewWithTag(c.to);
    // Signed: negative when the new pane is shorter, so adding it to the old height below serves
    // both growing and shrinking.
    const int growth = pane->height() - prefs->viewWithTag(c.from)->height();
    // With equal heights the end rectangle would be the starting one, and the checks below would
    // prove nothing about resizing.
    ASSERT_NE(growth, 0) << "the case must change the window's height";

    clickPane(c.to, c.modifiers);
    EXPECT_EQ(logged.count("switchView"), 1);
    QPropertyAnimation* animation = prefs->resizeAnimation();
    // Checked straight after the click, before anything runs the animation to its end.
    EXPECT_EQ(animation->state(), QAbstractAnimation::Running);
    EXPECT_EQ(animation->duration(), c.duration);
    // Qt's y axis points down, so keeping the top left corner and changing the height moves only
    // the bottom edge.
    EXPECT_EQ(animation->endValue().toRect(),
              QRect(before.topLeft(), QSize(before.width(), before.height() + growth)));
    // The new pane is in at once; the old one left the window.
    EXPECT_EQ(prefs->currentPane(), pane);
    EXPECT_EQ(prefs->viewWithTag(c.from)->parentWidget(), nullptr);
    EXPECT_EQ(prefs->window()->windowTitle(), c.title);
    // Tags start at 1 and the list at 0, so tag 3 is looked up at index 2; the identifiers must
    // stay in tag order.
    EXPECT_EQ(prefs->selectedItemIdentifier(), Preferences::toolbarItemIdentifiers()[c.to - 1]);

    // Jumps to the end of the animation, so the geometry checked next is the window's real one and
    // not just the planned end value.
    finishResize();
    EXPECT_EQ(prefs->window()->geometry().topLeft(), before.topLeft());
    EXPECT_EQ(p().contentView->size(), pane->size());
}

// Each case has VK, the shortest pane, at one end, which guarantees a change of height. The Shift
// cases expect 1000 ms in place of 200. The names become part of the test names, so they must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaneSwitch,
    ::testing::Values(SwitchCase{"Shrinks", 1, 2, Qt::NoModifier, 200, "127.0.0.1"},
                      SwitchCase{"Grows", 2, 3, Qt::NoModifier, 200, "Last.fm"},
                      SwitchCase{"GrowsSlowlyWithShift", 2, 1, Qt::ShiftModifier, 1000, "General"},
                      SwitchCase{"ShrinksSlowlyWithShift", 3, 2, Qt::ShiftModifier, 1000,
                                 "127.0.0.1"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The six check boxes

struct CheckBoxCase {
    const char* name;
    // Pointers to members, so the table can be built before a window or settings exist; each test
    // applies them to its own objects.
    QCheckBox* PreferencesOutlets::*box;
    bool (SettingsC::*setting)() const;
    const char* logLine;
    const char* delegateCall;  // null: the controller is not told
};

void PrintTo(const CheckBoxCase& c, std::ostream* out) {
    *out << c.name;
}

class CheckBox : public PreferencesFixture, public ::testing::WithParamInterface<CheckBoxCase> {
protected:
    // Call only after openPreferences(): the outlets are reached through prefs, which is null
    // until then.
    QCheckBox* box() const { return p().*(GetParam().box); }
    // Reads the setting from disk: readStored flushes the pending save and opens a fresh Settings,
    // so a change held only in memory would not show. The temporaries live until the whole
    // expression ends, which keeps the raw pointer valid during the call.
    bool stored() const { return (delegate.readStored()->settings().get()->*GetParam().setting)(); }
};

TEST_P(CheckBox, WritesAndSavesItsSettingBeforeTheControllerHears) {
    const CheckBoxCase& c = GetParam();
    openPreferences();
    // Read rather than assumed, because four of the boxes start on and two start off; the test
    // then checks for the opposite value.
    const bool was = box()->isChecked();

    QTest::mouseClick(box(), Qt::LeftButton);
    EXPECT_EQ(stored(), !was);
    EXPECT_EQ((settings->settings().get()->*c.setting)(), !was);
    EXPECT_EQ(logged.count(c.logLine), 1);
    if (c.delegateCall) {
        // Ends the test if there was no call, since front() on an empty vector is undefined.
        ASSERT_EQ(delegate.calls.size(), 1u);
        // Its flags were read inside the callback, so a setting written after the controller was
        // told could not make the check below pass. Only the flag that belongs to the named
        // callback is compared.
        const auto& call = delegate.calls.front();
        EXPECT_EQ(call.name, c.delegateCall);
        // What the controller reads in its callback is already the new value, on disk.
        EXPECT_EQ(std::string(c.delegateCall) == "updateMenuBarIcon" ? call.storedShowIconMenubar
                                                                     : call.storedShowArtworkDock,
                  !was);
    } else {
        EXPECT_TRUE(delegate.calls.empty());
    }
}

TEST_P(CheckBox, TheMixedStateCountsAsOn) {
    auto s = settings->settings();
    // Turns all six off, because four are on by default and would read as on below even if the
    // click wrote nothing.
    for (auto set : {&SettingsC::setShowIconMenubar, &SettingsC::setShowArtworkDock,
                     &SettingsC::setSearchArtwork, &SettingsC::setShowNotafications,
                     &SettingsC::setNowPlayingTrackLastfm, &SettingsC::setScrobbleTrackLastfm}) {
        (s.get()->*set)(false);
    }
    // Puts the off values into the file as well, so the value read at the end has to come from the
    // click.
    settings->saveSettings();
    openPreferences();
    box()->setTristate(true);
    box()->setCheckState(Qt::Unchecked);
    // A tristate box goes from off to mixed.
    QTest::mouseClick(box(), Qt::LeftButton);
    // Had the box gone straight to checked, the last line would pass without testing the mixed
    // state.
    ASSERT_EQ(box()->checkState(), Qt::PartiallyChecked);
    EXPECT_TRUE(stored());
}

// The log lines are compared as written, odd spellings included, so a spelling changed in the
// window has to change here too.
INSTANTIATE_TEST_SUITE_P(
    Boxes, CheckBox,
    ::testing::Values(
        CheckBoxCase{"MenuBarIcon", &PreferencesOutlets::showMenubarIconGeneralBtn,
                     &SettingsC::showIconMenubar, "showMenubarIconGeneral", "updateMenuBarIcon"},
        CheckBoxCase{"DockArtwork", &PreferencesOutlets::showDockIconArtworkGeneralBtn,
                     &SettingsC::showArtworkDock, "showDockIconArtworkGeneral", "updateDockIcon"},
        CheckBoxCase{"SearchArtwork", &PreferencesOutlets::searchArtworkGeneralBtn,
                     &SettingsC::searchArtwork, "searchArtworkGeneral", nullptr},
        CheckBoxCase{"Notifications", &PreferencesOutlets::showNotaficationGeneralBtn,
                     &SettingsC::showNotafications, "showNotaficationGeneral", nullptr},
        CheckBoxCase{"NowPlaying", &PreferencesOutlets::nowPlayingLastfmBtn,
                     &SettingsC::nowPlayingTrackLastfm, "nowPlayngLastfm", nullptr},
        CheckBoxCase{"Scrobble", &PreferencesOutlets::scrobbleTracksLastfmBtn,
                     &SettingsC::scrobbleTrackLastfm, "scrobbleTracksLastfm", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The look

using Look = PreferencesFixture;

TEST_F(Look, EveryPaneIsDarkAndEveryControlIsNamed) {
    openPreferences();
    for (int tag : {1, 2, 3}) {
        // Panes are shown by request, which fits them without the switch's animation, so the
        // picture is taken at the final size.
        prefs->setShowViewWithTag(tag);
        prefs->showWindow();
        settle();
        QWidget* pane = prefs->viewWithTag(tag);
        // An empty corner of the pane shows the player's dark backdrop.
        const QImage shot = prefs->window()->grab().toImage();
        // A point 3 pixels in from the pane's bottom left, turned into window coordinates because
        // the picture is of the whole window.
        const QPoint corner = pane->mapTo(prefs->window(), QPoint(3, pane->height() - 3));
        // The picture is in device pixels: at a ratio of 2, window point (3, 200) is read at pixel
        // (6, 400).
        EXPECT_EQ(QColor(shot.pixel(corner * shot.devicePixelRatio())), palette::kWindowBackdrop)
            << "pane " << tag;
        EXPECT_EQ(pane->palette().color(QPalette::WindowText), palette::kTitleText);
    }
    // The panes, the toolbar and every button, tool button and picture in them.
    QList<QWidget*> named{p().toolbar};
    for (int tag : {1, 2, 3}) {
        QWidget* pane = prefs->viewWithTag(tag);
        named += pane;
        // The search goes through nested children too, so a control inside a group or layout
        // widget is not missed.
        for (QWidget* control : pane->findChildren<QWidget*>()) {
            // QAbstractButton takes in push buttons, check boxes and tool buttons alike; plain
            // containers are left out, as they need no name.
            if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QLabel*>(control)) {
                named += control;
            }
        }
    }
    for (QAction* item : p().toolbar->actions()) {
        // An action is not a widget, so the name is checked on the button the toolbar made for it.
        named += p().toolbar->widgetForAction(item);
    }
    for (QWidget* control : named) {
        // The accessible name is what a screen reader speaks; a button showing just an icon would
        // otherwise be announced without a meaning.
        EXPECT_FALSE(control->accessibleName().isEmpty())
            << control->objectName().toStdString() << " " << control->metaObject()->className();
    }
}

}  // namespace
}  // namespace quorvi::test
