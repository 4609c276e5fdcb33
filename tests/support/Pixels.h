#pragma once

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <string>

// Reading drawn controls back: render at device-pixel ratio 1 onto a transparent image, then look
// at single pixels. A pixel's alpha is how much of it was covered, its colour what covered it.
namespace quorvi::test {

inline QImage blankImage(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.setDevicePixelRatio(1.0);
    image.fill(Qt::transparent);
    return image;
}

// The widget and its children as drawn, without any window background.
inline QImage renderWidget(QWidget& widget) {
    QImage image = blankImage(widget.size());
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// What a draw function paints at this size.
inline QImage renderDrawing(QSize size, const std::function<void(QPainter&)>& draw) {
    QImage image = blankImage(size);
    QPainter painter(&image);
    draw(painter);
    return image;
}

inline std::string describe(const QColor& c) {
    return "rgba(" + std::to_string(c.red()) + ", " + std::to_string(c.green()) + ", " +
           std::to_string(c.blue()) + ", " + std::to_string(c.alpha()) + ")";
}

// The pixel is covered (at least minCoverage of it) in this colour, within a tolerance per
// component for antialiasing.
inline ::testing::AssertionResult inkAt(const QImage& image, int x, int y, const QColor& color,
                                        double minCoverage = 0.95, int tolerance = 6) {
    const QColor got = image.pixelColor(x, y);
    const bool covered = got.alphaF() >= minCoverage;
    const bool sameColour = std::abs(got.red() - color.red()) <= tolerance &&
                            std::abs(got.green() - color.green()) <= tolerance &&
                            std::abs(got.blue() - color.blue()) <= tolerance;
    if (covered && sameColour) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << describe(got) << ", expected "
           << describe(color) << " covering at least " << minCoverage;
}

// Nothing (or next to nothing) was drawn on the pixel.
inline ::testing::AssertionResult clearAt(const QImage& image, int x, int y) {
    const QColor got = image.pixelColor(x, y);
    if (got.alphaF() <= 0.08) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << describe(got) << ", expected clear";
}

// The widget's font resolved to an installed family, so text is drawn with real glyphs.
inline ::testing::AssertionResult fontResolved(const QWidget& widget) {
    const QString family = QFontInfo(widget.font()).family();
    if (!family.isEmpty() && QFontDatabase::families().contains(family)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "no installed font family for the widget (got '" << family.toStdString() << "')";
}

}  // namespace quorvi::test
