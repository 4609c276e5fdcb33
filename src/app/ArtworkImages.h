#pragma once

#include <QIcon>
#include <QPixmap>
#include <memory>

#include "base/ImageData.h"

namespace quorvi {

// The album art decoded for a row's play button at its size; null for no image or bytes that are
// not a picture.
QPixmap rowImage(const std::shared_ptr<const ImageData>& image, QSize size, qreal devicePixelRatio);
// The album art as an icon; null for no image or bytes that are not a picture.
QIcon windowIcon(const std::shared_ptr<const ImageData>& image);

}  // namespace quorvi
