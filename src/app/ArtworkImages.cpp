#include "app/ArtworkImages.h"

#include <QBuffer>
#include <QImageReader>

namespace quorvi {
namespace {

QImage decode(const ImageData& bytes, QSize size) {
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    if (size.isValid()) {
        reader.setScaledSize(size);
    }
    return reader.read();
}

}  // namespace

QPixmap rowImage(const std::shared_ptr<const ImageData>& image, QSize size, qreal ratio) {
    if (!image) {
        return {};
    }
    QPixmap pixmap = QPixmap::fromImage(decode(*image, size * ratio));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QIcon windowIcon(const std::shared_ptr<const ImageData>& image) {
    if (!image) {
        return {};
    }
    QImage decoded = decode(*image, {});
    return decoded.isNull() ? QIcon() : QIcon(QPixmap::fromImage(decoded));
}

}  // namespace quorvi
