#pragma once

#include <QWidget>

class QPropertyAnimation;

namespace quorvi {

// A playlist row's cell: it paints the row's background, marks a selected row with a blue block
// at its origin, and slides sideways (and back) to uncover the buttons its row view holds beneath
// it. It is its row view's last child, so it lies on top of them.
class TableCellView : public QWidget {
    Q_OBJECT
public:
    explicit TableCellView(QWidget* parent = nullptr);

    // The template identifier the cell was made from ("MainCell").
    QString identifier() const { return _identifier; }
    void setIdentifier(const QString& identifier) { _identifier = identifier; }

    // Set by the row view's selection pass; consumed (cleared) by the next draw. No redraw.
    bool select() const { return _select; }
    void setSelect(bool select) { _select = select; }

    // Slides the cell left by the distance, or back when it is already slid aside. Animated.
    void slideCell(double distance);

    bool isEnd() const { return _isEnd; }
    bool isSliding() const;
    QRectF startFrame() const { return _startFrame; }
    QRectF endFrame() const { return _endFrame; }

    // Back to rest, for a cell that is handed out again for another row.
    void prepareForReuse();

    // Paints what the cell itself draws: the background, and the selection block when `select`
    // (the paint event then clears `select`).
    static void draw(QPainter& painter, QSizeF size, bool select);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void resetFrames();

    QString _identifier;
    QRectF _startFrame;
    QRectF _endFrame;
    bool _isEnd = false;
    bool _start = false;
    double _slideValue = 0;
    bool _select = false;
    QPropertyAnimation* _slide;
};

}  // namespace quorvi
