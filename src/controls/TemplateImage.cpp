#include "controls/TemplateImage.h"

#include <QFile>
#include <QPainter>
#include <QPixmapCache>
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

QIcon templateIcon(const QString& name, QSize size, const QColor& tint) {
    QIcon icon;
    for (qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap = templatePixmap(name, size, tint, ratio);
        if (!pixmap.isNull()) {
            icon.addPixmap(pixmap);
        }
    }
    return icon;
}

}  // namespace quorvi
