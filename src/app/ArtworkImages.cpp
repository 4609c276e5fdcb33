/*
 * Turns encoded album art into row pictures, a window icon and the bytes worth keeping. Each
 * picture drawn or scaled down goes through decode, which sets the scaling before reading when the
 * size is known and scales afterwards when it is not. The kept step looks at the size first, then
 * either hands the original bytes to compacted or encodes a scaled picture itself. Only rowImage
 * uses the object's state, a list ordered by last use; the other methods are static.
 */
#include "app/ArtworkImages.h"

#include <algorithm>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include "base/Log.h"

namespace quorvi {
namespace {

constexpr int kJpegQuality = 90;

enum class Fit {
    cover,   // fill the box, cropped to it at the centre
    inside,  // within the box, never enlarged
};

QRect centred(QSize inner, QSize outer) {
    return QRect(QPoint((outer.width() - inner.width()) / 2, (outer.height() - inner.height()) / 2),
                 inner);
}

// Decodes the picture straight at the size it is wanted: the reader scales while it decodes where
// the format allows (JPEG does), so a big picture is never held whole.
QImage decode(const ImageData& bytes, QSize box, Fit fit) {
    // Wraps the bytes without copying them, so they must outlive the buffer and the reader; the
    // decoded image has its own pixels.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);

    const QSize full = reader.size();
    if (full.isValid() && !full.isEmpty()) {
        if (fit == Fit::cover) {
            const QSize scaled = full.scaled(box, Qt::KeepAspectRatioByExpanding);
            reader.setScaledSize(scaled);
            // The clip is in scaled coordinates: a 1600x800 picture for a 100x100 box is scaled to
            // 200x100 and clipped from x = 50.
            reader.setScaledClipRect(centred(box, scaled));
        } else if (full.width() > box.width() || full.height() > box.height()) {
            // A very thin picture could round to no height: 3000x2 in a 1024 box gives 1024x0,
            // raised here to 1024x1.
            reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatio).expandedTo({1, 1}));
        }
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    // A format that could not tell its size before decoding is scaled now.
    if (fit == Fit::cover && image.size() != box) {
        image = image.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        image = image.copy(centred(box, image.size()));
    } else if (fit == Fit::inside &&
               (image.width() > box.width() || image.height() > box.height())) {
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

}  // namespace

QPixmap ArtworkImages::rowImage(const std::shared_ptr<const ImageData>& image, QSize size,
                                qreal ratio) {
    // Written as a negation so that a NaN ratio is turned away too.
    if (!image || image->empty() || size.isEmpty() || !(ratio > 0)) {
        return {};
    }
    // Pictures are matched by pointer, not by content: equal bytes in another buffer are decoded
    // again.
    auto cached = std::find_if(_rows.begin(), _rows.end(), [&](const Row& row) {
        return row.image == image && row.size == size && row.ratio == ratio;
    });
    if (cached != _rows.end()) {
        // Splicing moves the node without copying it, so the iterator is still valid for the
        // return.
        _rows.splice(_rows.begin(), _rows, cached);
        return cached->pixmap;
    }

    // A 30x30 row picture at ratio 1.5 is decoded at 45x45 pixels; the ratio set on the pixmap
    // makes it draw at 30x30 again.
    const QSize pixels(qRound(size.width() * ratio), qRound(size.height() * ratio));
    QPixmap pixmap;
    if (!pixels.isEmpty()) {
        QImage decoded = decode(*image, pixels, Fit::cover);
        if (!decoded.isNull()) {
            pixmap = QPixmap::fromImage(std::move(decoded));
            pixmap.setDevicePixelRatio(ratio);
        }
    }
    // Bytes that do not decode are remembered too, so they are not tried again at every row.
    if (_capacity > 0) {
        _rows.push_front({image, size, ratio, pixmap});
        // One row goes in at a time, so dropping one from the back is enough to keep to the
        // capacity.
        if (_rows.size() > _capacity) {
            _rows.pop_back();
        }
    }
    return pixmap;
}

QIcon ArtworkImages::windowIcon(const std::shared_ptr<const ImageData>& image) {
    if (!image || image->empty()) {
        return {};
    }
    QImage decoded = decode(*image, {kIconPixels, kIconPixels}, Fit::inside);
    if (decoded.isNull()) {
        return {};
    }
    return QIcon(QPixmap::fromImage(std::move(decoded)));
}

std::shared_ptr<const ImageData> ArtworkImages::kept(std::shared_ptr<const ImageData> image) {
    if (!image || image->empty()) {
        return image;
    }
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(image->data()),
                                              static_cast<qsizetype>(image->size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    const QSize full = QImageReader(&buffer).size();
    // Both limits count: 4096x4096 passes the side limit, but its 16,777,216 pixels exceed the
    // area limit.
    if (full.width() > kLargestSide || full.height() > kLargestSide ||
        qint64(full.width()) * full.height() > kLargestArea) {
        log("Album art of " + std::to_string(full.width()) + "x" + std::to_string(full.height()) +
            " pixels is too large: not shown");
        return nullptr;
    }
    if (full.width() <= kKeptSide && full.height() <= kKeptSide) {
        return compacted(std::move(image));
    }
    const QImage scaled = decode(*image, {kKeptSide, kKeptSide}, Fit::inside);
    if (scaled.isNull()) {
        return image;
    }
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    // JPEG has no transparency, so a picture with an alpha channel is written as PNG.
    const bool saved = scaled.hasAlphaChannel() ? scaled.save(&out, "PNG")
                                                : scaled.save(&out, "JPEG", kJpegQuality);
    if (!saved) {
        return image;
    }
    return std::make_shared<const ImageData>(bytes.begin(), bytes.end());
}

std::shared_ptr<const ImageData> ArtworkImages::compacted(std::shared_ptr<const ImageData> image) {
    // The length is tested before the first three bytes are read.
    const bool jpeg = image && image->size() >= 3 && (*image)[0] == 0xFF && (*image)[1] == 0xD8 &&
                      (*image)[2] == 0xFF;
    if (!image || jpeg || image->size() <= kCompactBytes) {
        return image;
    }
    QImage decoded;
    // The test is for an alpha channel, not for transparent pixels: an opaque picture that carries
    // one is also kept as it came.
    if (!decoded.loadFromData(image->data(), static_cast<int>(image->size())) ||
        decoded.hasAlphaChannel()) {
        return image;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A result of equal size is no gain, so the original stays.
    if (!decoded.save(&buffer, "JPEG", kJpegQuality) ||
        static_cast<std::size_t>(bytes.size()) >= image->size()) {
        return image;
    }
    return std::make_shared<const ImageData>(bytes.begin(), bytes.end());
}

}  // namespace quorvi
