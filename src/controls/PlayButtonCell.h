#pragma once

#include <QPixmap>

#include "controls/DrawnButton.h"

namespace quorvi {

// The play/pause button of a playlist row: the track's album art (or the dark row backdrop) under
// a small white play or pause glyph.
class PlayButtonCell : public DrawnButton {
    Q_OBJECT
public:
    explicit PlayButtonCell(QWidget* parent = nullptr);

    // True while this row's track plays.
    bool pause() const { return _pause; }
    void setPauseState(bool pause);
    // What a screen reader calls the button: "Play track", or "Pause track" while it plays.
    static QString nameFor(bool pause);

    // The album art, or a null pixmap for none.
    const QPixmap& image() const { return _image; }
    void setImage(const QPixmap& image);

    static void draw(QPainter& painter, QSizeF size, bool pause, const QPixmap& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _pause = false;
    QPixmap _image;
};

}  // namespace quorvi
