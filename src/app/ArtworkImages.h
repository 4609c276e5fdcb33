#pragma once

#include <cstddef>
#include <list>
#include <memory>

#include <QIcon>
#include <QPixmap>
#include <QSize>

#include "base/ImageData.h"

namespace quorvi {

// Album art from its encoded bytes to what the window shows. Pictures are decoded only at the size
// they are drawn: a cover never sits in memory as a full-size bitmap.
class ArtworkImages {
public:
    // How many row pictures are kept decoded: a screenful of rows and some to spare.
    static constexpr std::size_t kDefaultCapacity = 64;

    explicit ArtworkImages(std::size_t capacity = kDefaultCapacity) : _capacity(capacity) {}

    // The picture for a row's play button: `size` in device-independent pixels for a screen of
    // `ratio` device pixels each, scaled to cover it and cropped to it at the centre. Null for no
    // picture, bytes that do not decode or an empty size. The last pictures asked for are kept,
    // so rows made again while scrolling are not decoded again.
    QPixmap rowImage(const std::shared_ptr<const ImageData>& image, QSize size, qreal ratio);

    // The application's window icon made from the picture, at most kIconPixels on a side; a null
    // icon (so the standard one is used) when there is no picture or it does not decode.
    static constexpr int kIconPixels = 256;
    static QIcon windowIcon(const std::shared_ptr<const ImageData>& image);

    // The picture as it is worth keeping for the life of the process: a cover of more than
    // kCompactBytes in another format than JPEG (a photo sent as PNG is ten times the size) is
    // encoded again as JPEG when that is smaller and loses no transparency; anything else is
    // kept as it came.
    static constexpr std::size_t kCompactBytes = 40 * 1024;
    static std::shared_ptr<const ImageData> compacted(std::shared_ptr<const ImageData> image);

    // The art as it is kept, made off the main thread: a picture whose header says more than
    // kLargestSide pixels a side or kLargestArea in all is refused (null) before it is decoded; one
    // more than kKeptSide a side is scaled down to that; then it is compacted. What does not
    // decode is kept as it came: nothing draws it.
    static constexpr int kLargestSide = 4096;
    static constexpr qint64 kLargestArea = 16'000'000;
    static constexpr int kKeptSide = 1024;
    static std::shared_ptr<const ImageData> kept(std::shared_ptr<const ImageData> image);

    std::size_t cachedCount() const { return _rows.size(); }

private:
    struct Row {
        // Held, not only compared: an address is a key only while its bytes are alive.
        std::shared_ptr<const ImageData> image;
        QSize size;
        qreal ratio;
        QPixmap pixmap;
    };

    std::size_t _capacity;
    std::list<Row> _rows;  // most recently used first
};

}  // namespace quorvi
