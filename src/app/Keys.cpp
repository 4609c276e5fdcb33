// AppController: keys routed to the playlist, and the media keys.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWindow>

#include "app/AppController.h"
#include "app/MainWindow.h"
#include "app/rules/KeyRouting.h"
#include "app/rules/MediaKeyEvent.h"
#include "base/Log.h"
#include "controls/PlayButtonCell.h"
#include "controls/TableCellView.h"
#include "controls/Tags.h"

namespace quorvi {
namespace {

bool editsText(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget);
}

KeyPress::Key routedKey(const QKeyEvent& event) {
    switch (event.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return KeyPress::Key::returnKey;
        case Qt::Key_Down:
            return KeyPress::Key::down;
        case Qt::Key_Up:
            return KeyPress::Key::up;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return KeyPress::Key::page;
        case Qt::Key_Space:
            return KeyPress::Key::space;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return KeyPress::Key::tab;
        case Qt::Key_Menu:
            return KeyPress::Key::menu;
        case Qt::Key_F10:
            return event.modifiers().testFlag(Qt::ShiftModifier) ? KeyPress::Key::menu
                                                                 : KeyPress::Key::other;
        default:
            return KeyPress::Key::other;
    }
}

// Whether the focused control uses the key itself: a button is pressed with Space or Return, a
// slider moves with the arrows, Page, Home and End, a list box opens and walks with them.
bool focusTakes(const QWidget* focus, int key) {
    const bool press = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool move = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up ||
                      key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
                      key == Qt::Key_Home || key == Qt::Key_End;
    if (qobject_cast<const QAbstractSlider*>(focus)) {
        return move;
    }
    if (qobject_cast<const QComboBox*>(focus)) {
        return move || key == Qt::Key_Space;
    }
    if (qobject_cast<const QAbstractButton*>(focus)) {
        return press;
    }
    return false;
}

}  // namespace

// Every key press of the application's windows passes here first: a window gets a key before
// the widget with the focus, once per press.
bool AppController::KeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWindowType()) {
        return !_controller.localMonitorKeydownEvents(static_cast<QKeyEvent*>(event));
    }
    return false;
}

void AppController::installKeyMonitor() {
    qApp->installEventFilter(&_keyMonitor);
}

bool AppController::localMonitorKeydownEvents(QKeyEvent* event) {
    // A key may be the play to come; most plays come some keys or a pointer move later.
    _PC->player().getReady();
    TableView* table = outlets().tableview;
    const QWidget* focus = QApplication::focusWidget();
    const KeyPress press{
        .key = routedKey(*event),
        .command = event->modifiers().testFlag(Qt::ControlModifier),
        .textHasFocus = editsText(focus),
        .rowSelected = table->selectedRow() >= 0,
        .menuOpen = QApplication::activePopupWidget() != nullptr,
        .focusTakesKey = focus && focusTakes(focus, event->key()),
    };
    // The transport shows while the pointer rests on the strip; for the keyboard, while Tab walks
    // the window's controls.
    if (press.key == KeyPress::Key::tab && !press.command &&
        QApplication::activeWindow() == &_window && !press.menuOpen) {
        isHovered(true);
        if (_window.focusFirstControl(event->key() == Qt::Key_Tab)) {
            return false;
        }
    }
    switch (routeKey(press)) {
        case KeyRoute::letThrough:
            return true;
        case KeyRoute::playPause:
            play(nullptr);
            return false;
        case KeyRoute::openMainMenu:
            _window.showMainMenu();
            return false;
        case KeyRoute::toTable:
            table->keyDown(event);
            return false;
        case KeyRoute::toTableAndLetThrough:
            table->keyDown(event);
            return true;
        case KeyRoute::playSelectedRow:
            if (TableCellView* cell = table->cellViewAtRow(table->selectedRow())) {
                if (auto* play = taggedView<PlayButtonCell>(cell, Tag::Cell::play)) {
                    play->click();
                }
            }
            return false;
    }
    return true;
}

void AppController::mediaKeyTap(std::uint64_t data) {
    const MediaKeyAction action = mediaKeyAction(data);
    switch (action.command) {
        case MediaKeyAction::Command::none:
            break;
        case MediaKeyAction::Command::play:
            play(nullptr);
            break;
        case MediaKeyAction::Command::next:
            next(nullptr);
            break;
        case MediaKeyAction::Command::previous:
            previous(nullptr);
            break;
    }
    if (action.logLine) {
        log(*action.logLine);
    }
}

}  // namespace quorvi
