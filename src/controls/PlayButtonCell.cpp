/*
 * Paints a playlist row's play button in layers: backdrop, album art if there is any, then the
 * glyph on top. The setters store the state and schedule a repaint, and paintEvent passes that
 * state to the static draw.
 */
#include "controls/PlayButtonCell.h"

#include <QPainter>

#include "controls/Palette.h"

namespace quorvi {

// The name matches the initial _pause of false; setPauseState returns early for an unchanged state
// and would not set it.
PlayButtonCell::PlayButtonCell(QWidget* parent) : DrawnButton({50, 50}, nameFor(false), parent) {}

QString PlayButtonCell::nameFor(bool pause) {
    return pause ? tr("Pause track") : tr("Play track");
}

void PlayButtonCell::setPauseState(bool pause) {
    if (_pause == pause) {
        return;
    }
    _pause = pause;
    setAccessibleName(nameFor(pause));
    update();
}

void PlayButtonCell::setImage(const QPixmap& image) {
    _image = image;
    update();
}

void PlayButtonCell::draw(QPainter& painter, QSizeF size, bool pause, const QPixmap& image) {
    const double w = size.width();
    const double h = size.height();
    const QRectF bounds(0, 0, w, h);
    draw::prepare(painter);
    painter.fillRect(bounds, palette::kRowBackdrop);

    if (!image.isNull()) {
        // The art covers the button, cropped to its shape rather than squeezed.
        const QSizeF art = image.deviceIndependentSize();
        // Art of 100 x 200 on a 50 x 50 button scales to 50 x 100, so sx and sy are 2 and the
        // source is the middle band (0, 50, 100, 100).
        const QSizeF cover = art.scaled(size, Qt::KeepAspectRatioByExpanding);
        const double sx = art.width() / cover.width();
        const double sy = art.height() / cover.height();
        const QRectF source(((cover.width() - w) / 2) * sx, ((cover.height() - h) / 2) * sy, w * sx,
                            h * sy);
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const qreal ratio = image.devicePixelRatio();
        // The source rectangle counts the pixmap's real pixels, hence the ratio: at 2, that band
        // becomes (0, 100, 200, 200).
        painter.drawPixmap(bounds, image, QRectF(source.topLeft() * ratio, source.size() * ratio));
        painter.restore();
    }

    // Both glyphs are laid out on the same 5 x 10 area around the centre, so switching does not
    // shift them.
    if (pause) {
        const QPen line = draw::pen(palette::kWhite, 2.0, Qt::FlatCap);
        draw::strokeLine(painter, {w / 2 - 2.5, h / 2 - 5}, {w / 2 - 2.5, h / 2 + 5}, line);
        draw::strokeLine(painter, {w / 2 + 2.5, h / 2 - 5}, {w / 2 + 2.5, h / 2 + 5}, line);
    } else {
        draw::fillPolygon(
            painter, {{w / 2 - 2.5, h / 2 - 5}, {w / 2 - 2.5, h / 2 + 5}, {w / 2 + 2.5, h / 2}},
            palette::kWhite);
    }
}

void PlayButtonCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter, size(), _pause, _image);
}

}  // namespace quorvi
