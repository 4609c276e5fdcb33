#pragma once

#include <memory>
#include <vector>

#include "app/MainMenus.h"
#include "controls/PlayerWindow.h"

class QLabel;
class QLineEdit;

namespace Ui {
class MainWindow;
class VolumePopover;
}  // namespace Ui

namespace quorvi {

class ControlsView;
class SearchView;
class StatusLineView;
class TextField;
class TableView;
class Volume;
class VolumePopover;

// What the controller reaches in the interface files. Not owned: the window's view and menu
// hierarchy owns them.
struct MainWindowOutlets {
    QWidget* contentView = nullptr;  // the rounded body; the sign-in gate covers it
    ControlsView* Controls0 = nullptr;
    QWidget* Controls1 = nullptr;
    QWidget* Controls2 = nullptr;
    QWidget* BottomControls0 = nullptr;
    QWidget* BottomControls1 = nullptr;
    QWidget* lockView = nullptr;
    QLabel* lockNotice = nullptr;  // why signing in cannot start; hidden until it cannot
    Volume* volume = nullptr;
    VolumePopover* popoverVolume = nullptr;
    QLineEdit* searchField = nullptr;
    SearchView* searchView = nullptr;  // its panel height is the search panel's 0 / 30 constraint
    TableView* tableview = nullptr;
    StatusLineView* statusLine = nullptr;  // above the table in the full window
    TextField* statusField = nullptr;      // in the artist line's place in the strip
    QMenu* controlsMenu = nullptr;
    QMenu* statusMenu = nullptr;
    QMenu* dockMenu = nullptr;
    QMenu* viewMenu = nullptr;
    QMenu* editMenu = nullptr;
    QMenu* windowMenu = nullptr;
};

// The player's main window, loaded from resources/MainWindow.ui, with the volume popover
// (resources/VolumePopover.ui) and the menus. It shows the track's title and the time row; the
// controller swaps in the transport controls on hover and shows the sign-in gate when needed.
class MainWindow : public PlayerWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    const MainWindowOutlets& outlets() const { return _outlets; }
    const MainMenus& menus() const { return _menus; }
    // The main menu, at the window's top-left corner: for the Menu key and Shift+F10.
    void showMainMenu();
    // Tab with no control of the window focused starts at the first control (Shift+Tab at the
    // last); false when a control has the focus and Tab goes on from it.
    bool focusFirstControl(bool forward);
    // What the strip's rows (the title and the time row) grew by to hold the text of a desktop
    // font larger than the default; 0 at the default.
    int stripGrowth() const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The controls the keyboard reaches, in Tab's order.
    void orderForTheKeyboard();
    std::vector<QWidget*> _keyboardOrder;
    // The title and time rows grow where their text at the desktop's font would not fit.
    void growFramesForText();
    int _designedControlsHeight = 0;
    int _designedTimeRowHeight = 0;
    QSize _designedTimeButton;

    std::unique_ptr<Ui::MainWindow> _ui;
    std::unique_ptr<Ui::VolumePopover> _popoverUi;
    MainMenus _menus;
    MainWindowOutlets _outlets;
};

}  // namespace quorvi
