// AppController: keys routed to the playlist, and the media keys.
#include <QAbstractSpinBox>
#include <QApplication>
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

KeyPress::Key keyOf(int key) {
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return KeyPress::Key::returnKey;
        case Qt::Key_Down:
            return KeyPress::Key::down;
        case Qt::Key_Up:
            return KeyPress::Key::up;
        default:
            return KeyPress::Key::other;
    }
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
    const KeyPress press{
        .key = keyOf(event->key()),
        .command = event->modifiers().testFlag(Qt::ControlModifier),
        .textHasFocus = editsText(QApplication::focusWidget()),
        .rowSelected = table->selectedRow() >= 0,
        .menuOpen = QApplication::activePopupWidget() != nullptr,
    };
    switch (routeKey(press)) {
        case KeyRoute::letThrough:
            return true;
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
