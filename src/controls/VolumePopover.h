#pragma once

#include <QWidget>

namespace quorvi {

// A small light panel that pops up beside the button that opened it (the volume button) and
// holds the volume slider. A click outside it closes it.
class VolumePopover : public QWidget {
    Q_OBJECT
public:
    explicit VolumePopover(QWidget* parent = nullptr);

    bool isShown() const { return isVisible(); }
    // Shows the popover beside the anchor, off its right (maximum-x) edge, vertically centred on
    // it; on the left edge instead when the right would leave the screen.
    void showRelativeTo(QWidget* anchor);

    // Where the popover goes for an anchor at this global rectangle on a screen with this
    // available area.
    static QPoint placement(const QRect& anchor, QSize popover, const QRect& screen);

    static void draw(QPainter& painter, QSizeF size);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Escape closes it, as it closes a menu.
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace quorvi
