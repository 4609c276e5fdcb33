/*
 * Builds a real main window with no controller behind it and checks the wiring a controller
 * depends on: outlets, tags, action names, menu items, shortcuts and sizes. The fixture makes a
 * fresh window for each test, and the tests reach its parts through the outlets or by searching
 * the tree of objects. Tags are integers and action names are strings stored as properties, so a
 * mistyped one still compiles; these checks are what catches it. No control is clicked and no
 * action is triggered, so only the structure and the layout are covered.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QSet>

#include "app/MainWindow.h"
#include "controls/ActionWiring.h"
#include "controls/DrawnButton.h"
#include "controls/PanelButtons.h"
#include "controls/PlayButtonCell.h"
#include "controls/RowButtons.h"
#include "controls/Sliders.h"
#include "controls/SwitchRuntimeButton.h"
#include "controls/TableCellView.h"
#include "controls/TableRowView.h"
#include "controls/TableView.h"
#include "controls/Tags.h"
#include "controls/TextField.h"
#include "controls/ToggleButtons.h"
#include "controls/TransportButtons.h"
#include "controls/Views.h"
#include "controls/VolumePopover.h"

namespace quorvi {
namespace {

class MainWindowFile : public ::testing::Test {
protected:
    // Has to stay declared before the reference below, which is initialised from it.
    MainWindow window;
    const MainWindowOutlets& o = window.outlets();
};

TEST_F(MainWindowFile, HasEveryOutletUnderItsName) {
    // Each outlet is paired with the object name it must carry, so a pointer bound to the wrong
    // widget is caught as well as a null one.
    const std::pair<QWidget*, const char*> named[] = {{o.Controls0, "Controls0"},
                                                      {o.Controls1, "Controls1"},
                                                      {o.Controls2, "Controls2"},
                                                      {o.BottomControls0, "BottomControls0"},
                                                      {o.BottomControls1, "BottomControls1"},
                                                      {o.lockView, "lockView"},
                                                      {o.volume, "volume"},
                                                      {o.searchField, "searchField"},
                                                      {o.tableview, "tableview"},
                                                      {o.contentView, "contentView"}};
    for (const auto& [view, name] : named) {
        // A null outlet ends the test here, because the next line dereferences it.
        ASSERT_NE(view, nullptr) << name;
        EXPECT_EQ(view->objectName(), name);
    }
    EXPECT_NE(o.popoverVolume, nullptr);
    // window() gives the nearest enclosing top-level widget, so this shows that the slider sits in
    // the popover and not in the main window.
    EXPECT_EQ(o.volume->window(), o.popoverVolume);
    EXPECT_EQ(o.volume->minValue(), 0.0);
    EXPECT_EQ(o.volume->maxValue(), 2.0);
    // The search panel starts closed: its height is 0 although the field already exists inside it.
    EXPECT_EQ(o.searchView->panelHeight(), 0);
    EXPECT_TRUE(o.searchView->isAncestorOf(o.searchField));
    EXPECT_TRUE(o.contentView->isAncestorOf(o.lockView));
    // isHidden is used because the window is never shown in this test. isVisible would be false
    // for every child, while isHidden tells whether this view itself is hidden.
    EXPECT_TRUE(o.lockView->isHidden());
}

// Returns an AssertionResult instead of a bool so that a failure says which of two things went
// wrong: no view has the tag, or the view has another class. The cast also accepts subclasses of
// View.
template <class View>
::testing::AssertionResult tagged(QWidget* container, int tag) {
    QWidget* view = viewWithTag(container, tag);
    if (!view) {
        return ::testing::AssertionFailure() << "no view tagged " << tag;
    }
    if (!qobject_cast<View*>(view)) {
        // Names the class that was found, which usually points at two tags having been swapped.
        return ::testing::AssertionFailure()
               << "view tagged " << tag << " is a " << view->metaObject()->className();
    }
    return ::testing::AssertionSuccess();
}

TEST_F(MainWindowFile, TagsTheControlsTheControllerDrives) {
    EXPECT_TRUE(tagged<TextField>(o.Controls1, Tag::TrackInfo::title));
    EXPECT_TRUE(tagged<TextField>(o.Controls1, Tag::TrackInfo::artist));
    EXPECT_TRUE(tagged<PlayButton>(o.Controls2, Tag::Transport::play));
    EXPECT_TRUE(tagged<ShowSearchButton>(o.Controls2, Tag::Transport::showSearch));
    EXPECT_TRUE(tagged<RepeatButton>(o.Controls2, Tag::Transport::repeat));
    EXPECT_TRUE(tagged<ShuffleButton>(o.Controls2, Tag::Transport::shuffle));
    EXPECT_TRUE(tagged<SwitchRuntimeButton>(o.BottomControls1, Tag::TimeRow::timeButton));
    EXPECT_TRUE(tagged<RuntimeSlider>(o.BottomControls1, Tag::TimeRow::runtimeSlider));
    // The containers start out holding the title and the time row.
    EXPECT_EQ(o.Controls1->parentWidget(), o.Controls0);
    EXPECT_FALSE(o.Controls1->isHidden());
    // The title view and the button view start in opposite states: the title is showing and the
    // transport buttons are hidden.
    EXPECT_TRUE(o.Controls2->isHidden());
    EXPECT_EQ(o.BottomControls1->parentWidget(), o.BottomControls0);
}

TEST_F(MainWindowFile, ThePlaylistMakesItsRowsFromTheTemplates) {
    // The identifier selects the template; an unknown one is expected to show up as null in the
    // assertion below.
    TableCellView* cell = o.tableview->makeCellView(QStringLiteral("MainCell"));
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(tagged<PlayButtonCell>(cell, Tag::Cell::play));
    EXPECT_TRUE(tagged<TextField>(cell, Tag::Cell::title));
    EXPECT_TRUE(tagged<TextField>(cell, Tag::Cell::artist));
    EXPECT_TRUE(tagged<MoreButtonCell>(cell, Tag::Cell::duration));
    // The tag is how the button is found and the property is what it sends, so both have to be
    // right for a click in a row to work.
    EXPECT_EQ(viewWithTag(cell, Tag::Cell::play)->property(kActionProperty), "play");
    EXPECT_EQ(viewWithTag(cell, Tag::Cell::duration)->property(kActionProperty), "more");

    TableRowView* mine = o.tableview->makeRowView(QStringLiteral("MainRow"));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->findChild<RemoveButtonCell*>()->property(kActionProperty), "removeTrack");
    EXPECT_EQ(mine->findChild<BuyButtonCell*>()->property(kActionProperty), "buyInItunec");
    // Rows of the listener's own list offer removal and must have no add button; the search rows
    // below are checked for the add button instead.
    EXPECT_EQ(mine->findChild<AddButtonCell*>(), nullptr);

    TableRowView* found = o.tableview->makeRowView(QStringLiteral("SearchRow"));
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(tagged<AddButtonCell>(found, Tag::SearchRow::add));
    EXPECT_EQ(viewWithTag(found, Tag::SearchRow::add)->property(kActionProperty), "addTrack");
    EXPECT_EQ(found->findChild<BuyButtonCell*>()->property(kActionProperty), "buyInItunec");
}

TEST_F(MainWindowFile, TheSignInGateSendsItsThreeActions) {
    // Comparing whole sets works in both directions: a missing action fails, and so does an extra
    // one. A button with no action would add an empty string and fail too, while two buttons
    // sending the same action count once.
    QSet<QString> actions;
    for (auto* button : o.lockView->findChildren<QAbstractButton*>()) {
        actions.insert(button->property(kActionProperty).toString());
    }
    EXPECT_EQ(actions, (QSet<QString>{"loginAuthVk", "signupAuthVk", "supportLockScreen"}));
}

// One expected menu item: where it is, the tag that finds it, what it sends and whether it can
// show a check mark.
struct MenuItemCase {
    const char* menu;
    const char* item;  // the tag's name
    int tag;
    const char* action;
    bool checkable;
};

// GoogleTest finds this by argument lookup and prints a failing case with it, in place of the raw
// bytes of the struct.
void PrintTo(const MenuItemCase& c, std::ostream* out) {
    *out << c.menu << " " << c.item << " (tag " << c.tag << ")";
}

// Joins the window fixture with the parameter, so each case runs against its own new window.
class MenuTags : public MainWindowFile, public ::testing::WithParamInterface<MenuItemCase> {};

TEST_P(MenuTags, FindTheItemsTheControllerNeeds) {
    const MenuItemCase& c = GetParam();
    // Turns the menu name of the case into the menu itself. The cases hold names and not pointers
    // because they are created before any window exists. A name missing from this map makes at()
    // throw, which fails the case.
    const std::map<std::string, QMenu*> menus = {
        {"controlsMenu", o.controlsMenu}, {"statusMenu", o.statusMenu},
        {"dockMenu", o.dockMenu},         {"viewMenu", o.viewMenu},
        {"editMenu", o.editMenu},         {"windowMenu", o.windowMenu}};
    QMenu* menu = menus.at(c.menu);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), c.menu);
    // The search is limited to one menu, so a tag has to be unique only within its own menu. The
    // status and dock menus, for example, both use PlayerMenu::playPause.
    QAction* item = itemWithTag(menu, c.tag);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->property(kActionProperty).toString(), c.action);
    EXPECT_EQ(item->isCheckable(), c.checkable);
}

// The last argument names each case from its menu and item, such as controlsMenu_playPause.
// GoogleTest needs these names to be unique and made of letters, digits and underscores. The three
// viewMenu cases expect the same action, so only their tags tell them apart.
INSTANTIATE_TEST_SUITE_P(
    Items, MenuTags,
    ::testing::Values(
        MenuItemCase{"controlsMenu", "playPause", Tag::ControlsMenu::playPause, "play", false},
        MenuItemCase{"statusMenu", "playPause", Tag::PlayerMenu::playPause, "play", false},
        MenuItemCase{"dockMenu", "playPause", Tag::PlayerMenu::playPause, "play", false},
        MenuItemCase{"controlsMenu", "shuffle", Tag::ControlsMenu::shuffle, "shuffle", true},
        MenuItemCase{"controlsMenu", "repeat", Tag::ControlsMenu::repeat, "repeat", true},
        MenuItemCase{"editMenu", "addTrack", Tag::EditMenu::addTrack, "addTrack", false},
        MenuItemCase{"editMenu", "removeTrack", Tag::EditMenu::removeTrack, "removeTrack", false},
        MenuItemCase{"editMenu", "find", Tag::EditMenu::find, "showSearch", false},
        MenuItemCase{"windowMenu", "alwaysOnTop", Tag::WindowMenu::alwaysOnTop, "alwaysOnTop",
                     true},
        MenuItemCase{"viewMenu", "fullSize", Tag::ViewMenu::fullSize, "showPlaylist", false},
        MenuItemCase{"viewMenu", "playerStrip", Tag::ViewMenu::playerStrip, "showPlaylist", false},
        MenuItemCase{"viewMenu", "fillScreen", Tag::ViewMenu::fillScreen, "showPlaylist", false}),
    [](const auto& info) { return std::string(info.param.menu) + "_" + info.param.item; });

TEST_F(MainWindowFile, ShortcutsAreUniqueAndLeaveArrowsAndReturnToThePlaylist) {
    QSet<QKeySequence> seen;
    // These are the actions attached to the window itself, and each one must carry a shortcut.
    for (QAction* item : window.actions()) {
        const QKeySequence key = item->shortcut();
        // Also protects the key[0] access below, which needs at least one key in the sequence.
        ASSERT_FALSE(key.isEmpty()) << item->text().toStdString();
        // Checked before the insert; afterwards the set would contain the key in any case.
        EXPECT_FALSE(seen.contains(key)) << key.toString().toStdString();
        seen.insert(key);
        // The key routing lets anything with Ctrl through to the menus and sends the rest to the
        // playlist, so every shortcut holds Ctrl.
        EXPECT_TRUE(key[0].keyboardModifiers().testFlag(Qt::ControlModifier))
            << key.toString().toStdString();
    }
    // Keeps the test from passing on an empty or nearly empty list of actions, where the loop
    // would check little or nothing.
    EXPECT_GE(seen.size(), 15);
}

TEST_F(MainWindowFile, EveryActionNameIsOneOfTheControllers) {
    // The complete list of action names, used in both directions: a name found in the window must
    // be here, and a name here must be found in the window. Adding or removing an action therefore
    // means changing this set too.
    const QSet<QString> controller = {"play",
                                      "next",
                                      "previous",
                                      "increaseVolume",
                                      "decreaseVolume",
                                      "mute",
                                      "shuffle",
                                      "repeat",
                                      "gotoCurrentTrack",
                                      "switchRuntime",
                                      "showPlaylist",
                                      "addTrack",
                                      "removeTrack",
                                      "showSearch",
                                      "minimize",
                                      "close",
                                      "alwaysOnTop",
                                      "preferences",
                                      "visitWebsite",
                                      "logout",
                                      "loginAuthVk",
                                      "signupAuthVk",
                                      "supportLockScreen",
                                      "search",
                                      "volume",
                                      "runtime",
                                      "showVolume",
                                      "more",
                                      "buyInItunec"};
    // The playlist's templates too.
    o.tableview->makeCellView(QStringLiteral("MainCell"));
    // The rows have to be made before the search below, since findChildren returns only the
    // objects that exist when it is called.
    o.tableview->makeRowView(QStringLiteral("MainRow"));
    o.tableview->makeRowView(QStringLiteral("SearchRow"));
    // Searches for QObject and not QWidget because menu items are QActions, which are not widgets.
    QList<QObject*> objects = window.findChildren<QObject*>();
    for (QObject* object : objects) {
        const QString name = object->property(kActionProperty).toString();
        // An object without the property gives an empty string and is passed over here; the second
        // loop collects that empty string and removes it afterwards.
        if (!name.isEmpty()) {
            EXPECT_TRUE(controller.contains(name))
                << object->objectName().toStdString() << " sends " << name.toStdString();
        }
    }
    // The loop above names the object that sends an unknown action. This set finds the opposite
    // case, a listed action that nothing sends.
    QSet<QString> sent;
    for (QObject* object : objects) {
        sent.insert(object->property(kActionProperty).toString());
    }
    sent.remove(QString());
    EXPECT_EQ(sent, controller);  // and every action has a control or a menu item
}

TEST_F(MainWindowFile, FitsTheSignInMinimumAndThePlayerStrip) {
    // The strip is the controls and the time row: 70 high without the search panel.
    EXPECT_EQ(o.Controls0->maximumHeight() + o.BottomControls0->maximumHeight(), 70);
    // At the sign-in minimum of 223 x 343 nothing needs more room than there is.
    EXPECT_LE(o.Controls2->minimumSizeHint().width(), 223);
    // Size hints are compared, so no window has to be shown or resized for the minimum size
    // checks.
    EXPECT_LE(o.BottomControls1->minimumSizeHint().width(), 223);
    EXPECT_LE(o.lockView->minimumSizeHint().width(), 223);
    EXPECT_LE(o.lockView->minimumSizeHint().height(), 343);
    EXPECT_LE(window.minimumWidth(), 223);

    // The strip itself: the controls, the time row and (when open) the search panel stack
    // without overlapping, and the playlist shrinks to nothing.
    window.show();
    // With the panel closed the window is 70 high; with it open at 30 it is 100. The fixed parts
    // then use 44 + 26 + 30 = 100, which leaves the playlist 0.
    for (int search : {0, 30}) {
        o.searchView->setPanelHeight(search);
        window.resize(250, 70 + search);
        // Lays out the window first and then its content, so the geometry is current without
        // waiting for events. The inner layout needs the size that the outer one gives it.
        window.layout()->activate();
        o.contentView->layout()->activate();
        EXPECT_EQ(o.Controls0->geometry(), QRect(0, 0, 250, 44)) << search;
        EXPECT_EQ(o.BottomControls0->geometry(), QRect(0, 44, 250, 26)) << search;
        // The panel's top stays at 70 in both rounds, directly below the time row, even when its
        // height is 0.
        EXPECT_EQ(o.searchView->geometry().top(), 70) << search;
        EXPECT_EQ(o.searchView->height(), search);
    }
}

TEST_F(MainWindowFile, EveryDrawnControlHasAnAccessibleName) {
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    // The popover is a top-level window of its own, so its widgets are added explicitly.
    widgets += o.popoverVolume->findChildren<QWidget*>();
    int drawn = 0;
    for (QWidget* w : widgets) {
        // The first two tests accept subclasses, while the comparison by class name matches
        // exactly that class, namespace included.
        if (qobject_cast<DrawnButton*>(w) || qobject_cast<DrawnSlider*>(w) ||
            w->metaObject()->className() == std::string("quorvi::ControlsView")) {
            ++drawn;
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
        }
    }
    // A lower bound, so that the test cannot pass because the filter matched hardly anything.
    EXPECT_GE(drawn, 12);
}

}  // namespace
}  // namespace quorvi
