#include "controls/PlayerWindow.h"

#include <QMouseEvent>
#include <QWindow>

namespace quorvi {
namespace {

constexpr int kResizeMargin = 6;

}  // namespace

PlayerWindow::PlayerWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    // Whatever a caller or an interface file asks for, the window has no frame; the PlayerView
    // inside draws the body, and the corners outside it stay see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Quorvi"));
}

Qt::Edges PlayerWindow::resizeEdgesAt(QPoint point) const {
    // The top stays a handle for moving: the title sits there.
    Qt::Edges edges;
    if (point.y() >= height() - kResizeMargin) {
        edges |= Qt::BottomEdge;
    }
    if (point.x() < kResizeMargin) {
        edges |= Qt::LeftEdge;
    } else if (point.x() >= width() - kResizeMargin) {
        edges |= Qt::RightEdge;
    }
    return edges;
}

void PlayerWindow::updateCursor(QPoint point) {
    const Qt::Edges edges = resizeEdgesAt(point);
    if (edges == (Qt::BottomEdge | Qt::RightEdge)) {
        setCursor(Qt::SizeFDiagCursor);
    } else if (edges == (Qt::BottomEdge | Qt::LeftEdge)) {
        setCursor(Qt::SizeBDiagCursor);
    } else if (edges & Qt::BottomEdge) {
        setCursor(Qt::SizeVerCursor);
    } else if (edges) {
        setCursor(Qt::SizeHorCursor);
    } else {
        unsetCursor();
    }
}

void PlayerWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    _pressGlobal = event->globalPosition().toPoint();
    _startGeometry = geometry();
    _edges = resizeEdgesAt(event->position().toPoint());
    if (_edges) {
        // Resized here rather than by the window system, so the resize is known to be the
        // listener's for as long as the button is held.
        _gesture = Gesture::resize;
        return;
    }
    // The window system moves the window where it can (the only way on Wayland); otherwise the
    // window follows the pointer itself.
    if (windowHandle() && windowHandle()->startSystemMove()) {
        _gesture = Gesture::none;
        return;
    }
    _gesture = Gesture::move;
}

void PlayerWindow::mouseMoveEvent(QMouseEvent* event) {
    const QPoint delta = event->globalPosition().toPoint() - _pressGlobal;
    switch (_gesture) {
        case Gesture::move:
            move(_startGeometry.topLeft() + delta);
            event->accept();
            return;
        case Gesture::resize: {
            QRect frame = _startGeometry;
            const QSize minimum = minimumSize().expandedTo({1, 1});
            if (_edges & Qt::BottomEdge) {
                frame.setHeight(std::max(minimum.height(), _startGeometry.height() + delta.y()));
            }
            if (_edges & Qt::RightEdge) {
                frame.setWidth(std::max(minimum.width(), _startGeometry.width() + delta.x()));
            }
            if (_edges & Qt::LeftEdge) {
                const int width = std::max(minimum.width(), _startGeometry.width() - delta.x());
                frame.setLeft(_startGeometry.right() + 1 - width);
            }
            setGeometry(frame);
            event->accept();
            emit resizedByUser(frame.size());
            return;
        }
        case Gesture::none:
            updateCursor(event->position().toPoint());
            QWidget::mouseMoveEvent(event);
            return;
    }
}

void PlayerWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && _gesture != Gesture::none) {
        _gesture = Gesture::none;
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void PlayerWindow::leaveEvent(QEvent* event) {
    if (_gesture == Gesture::none) {
        unsetCursor();
    }
    QWidget::leaveEvent(event);
}

}  // namespace quorvi
