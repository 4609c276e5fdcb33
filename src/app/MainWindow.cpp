#include "app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <algorithm>

#include "controls/PlaylistTemplates.h"
#include "controls/RelativeFonts.h"
#include "controls/TableView.h"
#include "controls/TemplateImage.h"
#include "controls/ViewFitting.h"
#include "ui_MainWindow.h"
#include "ui_VolumePopover.h"

namespace quorvi {
namespace {

// The widest time the time display shows for a track under an hour.
const QString kWidestTime = QStringLiteral("-59:59");

// The search field's clear button, drawn from our own image: the toolkit's own would scan the
// icon theme and load every image plugin on the way to the first window. Emptying the field sends
// its action, as deleting the text does.
void addClearButton(QLineEdit* field) {
    constexpr QSize kGlyph(16, 16);
    const QColor tint(150, 150, 150);
    QAction* clear = field->addAction(templateIcon(QStringLiteral("clearTemplate"), kGlyph, tint),
                                      QLineEdit::TrailingPosition);
    clear->setText(QCoreApplication::translate("MainWindow", "Clear search"));
    clear->setObjectName(QStringLiteral("clearSearchItem"));
    clear->setVisible(false);
    QObject::connect(clear, &QAction::triggered, field, &QLineEdit::clear);
    QObject::connect(field, &QLineEdit::textChanged, clear,
                     [clear](const QString& text) { clear->setVisible(!text.isEmpty()); });
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : PlayerWindow(parent),
      _ui(std::make_unique<Ui::MainWindow>()),
      _popoverUi(std::make_unique<Ui::VolumePopover>()) {
    initResources();
    _ui->setupUi(this);

    registerPlaylistTemplates(*_ui->tableview);
    // The rows stop short of the body's rounded bottom corners.
    _ui->tableview->setContentInsets({0, 0, 0, 8});

    auto* popover = new VolumePopover(this);
    _popoverUi->setupUi(popover);
    _ui->showVolumeButton->setPopup(popover);

    _menus = makeMainMenus(this);
    addActions(_menus.shortcutItems());
    connect(_menus.quitItem, &QAction::triggered, qApp, &QApplication::quit);

    _outlets = MainWindowOutlets{
        .contentView = _ui->contentView,
        .Controls0 = _ui->Controls0,
        .Controls1 = _ui->Controls1,
        .Controls2 = _ui->Controls2,
        .BottomControls0 = _ui->BottomControls0,
        .BottomControls1 = _ui->BottomControls1,
        .lockView = _ui->lockView,
        .lockNotice = _ui->lockNotice,
        .volume = _popoverUi->volume,
        .popoverVolume = popover,
        .searchField = _ui->searchField,
        .searchView = _ui->searchView,
        .tableview = _ui->tableview,
        .statusLine = _ui->statusLine,
        .statusField = _ui->statusField,
        .controlsMenu = _menus.controlsMenu,
        .statusMenu = _menus.statusMenu,
        .dockMenu = _menus.dockMenu,
        .viewMenu = _menus.viewMenu,
        .editMenu = _menus.editMenu,
        .windowMenu = _menus.windowMenu,
    };

    addClearButton(_ui->searchField);
    orderForTheKeyboard();
    // What a screen reader calls the groups of controls.
    _ui->Controls1->setAccessibleName(tr("Now playing"));
    _ui->Controls2->setAccessibleName(tr("Transport"));
    _ui->BottomControls1->setAccessibleName(tr("Time and volume"));
    // Nothing on screen says where the menu is.
    setToolTip(tr("Right-click for the menu (or press the Menu key or Shift+F10)"));

    // The resting look: the track's title over the time row; the transport controls and the
    // sign-in gate wait for the controller.
    fitIntoContainer(_ui->Controls0, _ui->Controls1);
    fitIntoContainer(_ui->BottomControls0, _ui->BottomControls1);
    removeFromContainer(_ui->Controls2);

    _designedControlsHeight = _ui->Controls0->maximumHeight();
    _designedTimeRowHeight = _ui->BottomControls0->maximumHeight();
    _designedTimeButton = _ui->timeButton->maximumSize();
    followApplicationFont(this, [this] { growFramesForText(); });
}

void MainWindow::growFramesForText() {
    // The track's two lines between their margins: the title over the artist, or over the status
    // that takes the artist's place.
    const QMargins margins = _ui->trackInfoLayout->contentsMargins();
    const int lines = _ui->titleField->fontMetrics().height() + _ui->trackInfoLayout->spacing() +
                      std::max(_ui->artistField->fontMetrics().height(),
                               _ui->statusField->fontMetrics().height());
    _ui->Controls0->setFixedHeight(
        lengthToHold(_designedControlsHeight, margins.top() + lines + margins.bottom()));

    // The time row grows by what the time display grows by.
    const QFontMetrics time = _ui->timeButton->fontMetrics();
    const QSize button(
        lengthToHold(_designedTimeButton.width(), time.horizontalAdvance(kWidestTime)),
        lengthToHold(_designedTimeButton.height(), time.height()));
    _ui->timeButton->setFixedSize(button);
    _ui->BottomControls0->setFixedHeight(_designedTimeRowHeight + button.height() -
                                         _designedTimeButton.height());
}

int MainWindow::stripGrowth() const {
    return _ui->Controls0->maximumHeight() - _designedControlsHeight +
           _ui->BottomControls0->maximumHeight() - _designedTimeRowHeight;
}

MainWindow::~MainWindow() = default;

// The transport first, as the strip shows it, then the search and the list, the time row and the
// volume; the window's close button last, where a Space meant for play cannot reach it by one Tab
// too many. Tab only: a click leaves the focus where it was, so the arrows still walk the playlist.
void MainWindow::orderForTheKeyboard() {
    _keyboardOrder = {
        _ui->rewindButton,  _ui->playButton,       _ui->ffwdButton,       _ui->shuffleButton,
        _ui->repeatButton,  _ui->showSearchButton, _ui->searchField,      _ui->tableview,
        _ui->runtimeSlider, _ui->timeButton,       _ui->showVolumeButton, _ui->showPlaylistButton,
        _ui->closeButton,
    };
    QWidget* before = nullptr;
    for (QWidget* control : _keyboardOrder) {
        if (control->focusPolicy() == Qt::NoFocus) {
            control->setFocusPolicy(Qt::TabFocus);
        }
        if (before) {
            setTabOrder(before, control);
        }
        before = control;
    }
}

bool MainWindow::focusFirstControl(bool forward) {
    const QWidget* focus = QApplication::focusWidget();
    if (focus && focus->window() == this &&
        std::find(_keyboardOrder.begin(), _keyboardOrder.end(), focus) != _keyboardOrder.end()) {
        return false;
    }
    auto first = [&](auto begin, auto end) {
        for (auto control = begin; control != end; ++control) {
            if ((*control)->isVisibleTo(this) && (*control)->isEnabled()) {
                (*control)->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
        return false;
    };
    return forward ? first(_keyboardOrder.begin(), _keyboardOrder.end())
                   : first(_keyboardOrder.rbegin(), _keyboardOrder.rend());
}

void MainWindow::showMainMenu() {
    _menus.appMenu->popup(mapToGlobal(QPoint(0, 0)));
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Keyboard) {
        showMainMenu();
    } else {
        _menus.appMenu->popup(event->globalPos());
    }
    event->accept();
}

}  // namespace quorvi
