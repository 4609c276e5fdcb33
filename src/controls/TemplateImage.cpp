#include "controls/TemplateImage.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include "base/Log.h"

// Outside any namespace, as Qt's macro requires.
static void initQuorviResources() {
    Q_INIT_RESOURCE(quorvi);
}

namespace quorvi {

void initResources() {
    static const bool once = (initQuorviResources(), true);
    (void)once;
}

QPixmap templatePixmap(const QString& name, QSize size, const QColor& tint,
                       qreal devicePixelRatio) {
    initResources();
    const QString key = QStringLiteral("quorvi-template:%1:%2x%3:%4:%5")
                            .arg(name)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(tint.rgba())
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        return cached;
    }

    QSvgRenderer renderer(QStringLiteral(":/images/%1.svg").arg(name));
    if (!renderer.isValid()) {
        log("No template image " + name.toStdString());
        return {};
    }
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        // Keep the shape's coverage, take the colour from the tint.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint);
    }
    image.setDevicePixelRatio(devicePixelRatio);
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

namespace {

// Draws the template when first shown, at the size and pixel ratio it is shown at: an icon made
// while the window is built costs nothing until then.
class TemplateIconEngine : public QIconEngine {
public:
    TemplateIconEngine(QString name, QSize size, QColor tint)
        : _name(std::move(name)), _size(size), _tint(tint) {}

    // What a list of sizes is asked of it (a tray item's host takes the icon that way): its own
    // size, and that doubled for dense screens.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {_size, _size * 2}; }

    // The size is in device pixels.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        QPixmap pixmap = templatePixmap(_name, (QSizeF(size) / scale).toSize(), _tint, scale);
        // Disabled and selected looks come from the style, as for an icon made of pixmaps.
        if (!pixmap.isNull() && (mode == QIcon::Disabled || mode == QIcon::Selected)) {
            QStyleOption option;
            option.palette = QApplication::palette();
            const QPixmap generated =
                QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
            if (!generated.isNull()) {
                pixmap = generated;
            }
        }
        return pixmap;
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }
    QIconEngine* clone() const override { return new TemplateIconEngine(*this); }
    QString key() const override { return QStringLiteral("quorvi-template"); }

private:
    QString _name;
    QSize _size;
    QColor _tint;
};

}  // namespace

QIcon templateIcon(const QString& name, QSize size, const QColor& tint) {
    initResources();
    if (!QFile::exists(QStringLiteral(":/images/%1.svg").arg(name))) {
        log("No template image " + name.toStdString());
        return {};
    }
    return QIcon(new TemplateIconEngine(name, size, tint));
}

}  // namespace quorvi
