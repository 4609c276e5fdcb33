#pragma once

#include <QApplication>
#include <QEnterEvent>
#include <QWidget>

// The pointer entering and leaving a widget, as the window system reports it (QTest has no
// helper for these, and they arrive whether or not the window is active).
namespace quorvi::test {

inline void pointerEnters(QWidget& widget) {
    const QPointF inside(widget.width() / 2.0, widget.height() / 2.0);
    QEnterEvent enter{inside, inside, QPointF(widget.mapToGlobal(inside))};
    QApplication::sendEvent(&widget, &enter);
}

inline void pointerLeaves(QWidget& widget) {
    QEvent leave{QEvent::Leave};
    QApplication::sendEvent(&widget, &leave);
}

}  // namespace quorvi::test
