#pragma once

#include <QWidget>

namespace quorvi {

// The player's main window: no title bar or frame, transparent around the rounded body that its
// PlayerView draws. Dragging its background moves it through the window system's own move (so it
// works on X11 and Wayland); dragging its bottom or side edges resizes it. It becomes active and
// takes keys like any window.
class PlayerWindow : public QWidget {
    Q_OBJECT
public:
    explicit PlayerWindow(QWidget* parent = nullptr);

    // True while the listener resizes the window with the mouse.
    bool inLiveResize() const { return _gesture == Gesture::resize; }

    // The edges a press at this point (window coordinates) would resize, none for a move.
    Qt::Edges resizeEdgesAt(QPoint point) const;

signals:
    // The listener resized the window by dragging an edge (not the program).
    void resizedByUser(QSize size);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    enum class Gesture { none, move, resize };

    void updateCursor(QPoint point);

    Gesture _gesture = Gesture::none;
    Qt::Edges _edges;
    QPoint _pressGlobal;
    QRect _startGeometry;
};

}  // namespace quorvi
