/*
 * Feeds pictures made on the spot to ArtworkImages and looks at what comes back: row pixmaps,
 * window icons, and bytes recoded, scaled or refused for keeping. The helpers draw a QImage and
 * run it through Qt's own writers into shared ImageData, so no picture files are needed. Row
 * pictures come from an ArtworkImages object, because it holds the cache that one of the tests
 * watches; icons and kept bytes come from static calls. QPixmap needs a QGuiApplication, so the
 * test program must have one before these tests run.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/ArtworkImages.h"

namespace quorvi {
namespace {

// A wide picture in three bands, red, green and blue: a cover crop of it at the centre is green
// all over, a squeezed one is not.
QImage threeBands(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int third = size.width() / 3;
    painter.fillRect(0, 0, third, size.height(), Qt::red);
    painter.fillRect(third, 0, third, size.height(), Qt::green);
    // The last band takes the remainder, so a width that does not divide by three leaves no column
    // unpainted: 100 gives 33, 33 and 34. A new QImage starts with undefined pixels.
    painter.fillRect(2 * third, 0, size.width() - 2 * third, size.height(), Qt::blue);
    return image;
}

std::shared_ptr<const ImageData> encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, 90)) << format;
    return std::make_shared<const ImageData>(bytes.begin(), bytes.end());
}

std::shared_ptr<const ImageData> bytesOf(const std::string& text) {
    return std::make_shared<const ImageData>(text.begin(), text.end());
}

// Qt::green is 0, 255, 0. The slack lets JPEG's small colour errors through, while pure red or
// blue still fails.
bool greenish(const QColor& c) {
    return c.green() > 200 && c.red() < 60 && c.blue() < 60;
}

// The size is in device-independent pixels and the ratio multiplies it: {40, 30} at 1.5 asks for
// 60 by 45 real pixels.
struct RowCase {
    const char* format;
    QSize size;
    qreal ratio;
};

// googletest finds this by argument-dependent lookup and prints it when a case fails, in place of
// the struct's raw bytes.
void PrintTo(const RowCase& c, std::ostream* out) {
    *out << c.format << " " << c.size.width() << "x" << c.size.height() << " @" << c.ratio;
}

class RowImageOf : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowImageOf, AnEncodedPictureIsTheAskedSizeCroppedAtTheCentre) {
    const RowCase& c = GetParam();
    ArtworkImages images;
    // For 50x50 at ratio 1 the source shrinks by six to 250x50, and the middle 50 columns, 100 to
    // 149, lie inside the green band of about 83 to 167. A squeezed picture would have red left
    // corners and blue right ones.
    const QPixmap pixmap =
        images.rowImage(encoded(threeBands({1500, 300}), c.format), c.size, c.ratio);
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_EQ(pixmap.deviceIndependentSize().toSize(), c.size);
    EXPECT_EQ(pixmap.devicePixelRatio(), c.ratio);
    EXPECT_EQ(pixmap.size(), (QSizeF(c.size) * c.ratio).toSize());

    // Corners inset by a little, since JPEG blurs colours across a few pixels.
    const QImage pixels = pixmap.toImage();
    const int inset = 4;
    for (QPoint p : {QPoint(inset, inset), QPoint(pixels.width() - 1 - inset, inset),
                     QPoint(inset, pixels.height() - 1 - inset),
                     QPoint(pixels.width() - 1 - inset, pixels.height() - 1 - inset)}) {
        EXPECT_TRUE(greenish(pixels.pixelColor(p)))
            << p.x() << "," << p.y() << " is " << pixels.pixelColor(p).name().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(ArtworkImages, RowImageOf,
                         ::testing::Values(RowCase{"JPEG", {50, 50}, 1.0},
                                           RowCase{"PNG", {50, 50}, 1.0},
                                           RowCase{"JPEG", {50, 50}, 2.0},
                                           RowCase{"PNG", {40, 30}, 1.5}),
                         [](const auto& info) {
                             return std::string(info.param.format) + "_" +
                                    std::to_string(info.param.size.width()) + "x" +
                                    std::to_string(info.param.size.height()) + "_at" +
                                    std::to_string(static_cast<int>(info.param.ratio * 10));
                         });

TEST(ArtworkImages, NoPictureGivesANullPixmapAndANullIcon) {
    ArtworkImages images;
    const auto good = encoded(threeBands({90, 30}), "PNG");
    const std::vector<std::pair<std::string, std::shared_ptr<const ImageData>>> bad = {
        {"none", nullptr},
        {"empty", bytesOf("")},
        {"an error page", bytesOf("<html><body>502 Bad Gateway</body></html>")},
        {"a PNG signature and nothing after", bytesOf("\x89PNG\r\n\x1a\n")},
    };
    for (const auto& [what, bytes] : bad) {
        EXPECT_TRUE(images.rowImage(bytes, {50, 50}, 1.0).isNull()) << what;
        EXPECT_TRUE(ArtworkImages::windowIcon(bytes).isNull()) << what;
    }
    // A zero width or a zero ratio leaves no pixels to fill. The last check asks for the same
    // bytes at a proper size, which shows that the two nulls came from the request and not from
    // the picture.
    EXPECT_TRUE(images.rowImage(good, {0, 50}, 1.0).isNull());
    EXPECT_TRUE(images.rowImage(good, {50, 50}, 0.0).isNull());
    EXPECT_FALSE(images.rowImage(good, {50, 50}, 1.0).isNull());
}

TEST(ArtworkImages, TheWindowIconKeepsTheProportionsAndIsNeverLargerThanItsBound) {
    // 1200x600 is fitted by its longer side: 1200 becomes 256 and 600 becomes 128. The second icon
    // is already within the bound and is not enlarged. Comparing the whole list also proves that
    // each icon holds a single size.
    const QIcon big = ArtworkImages::windowIcon(encoded(threeBands({1200, 600}), "JPEG"));
    ASSERT_FALSE(big.isNull());
    EXPECT_EQ(big.availableSizes(), QList<QSize>{QSize(256, 128)});

    const QIcon small = ArtworkImages::windowIcon(encoded(threeBands({90, 30}), "PNG"));
    EXPECT_EQ(small.availableSizes(), QList<QSize>{QSize(90, 30)});
}

TEST(ArtworkImages, RowPicturesAreDecodedOnceWhileKeptAndTheKeptOnesAreBounded) {
    ArtworkImages images(4);
    std::vector<std::shared_ptr<const ImageData>> covers;
    for (int i = 0; i < 6; ++i) {
        covers.push_back(encoded(threeBands({30 + 3 * i, 30}), "PNG"));
    }
    // Copies of one QPixmap share a cacheKey and a newly made one gets another, so an equal key
    // means the picture came from the cache.
    auto key = [&](int i) { return images.rowImage(covers[i], {20, 20}, 1.0).cacheKey(); };

    const qint64 first = key(0);
    EXPECT_EQ(key(0), first) << "asked again, decoded again";
    std::vector<qint64> keys(6);
    for (int i = 1; i < 4; ++i) {
        keys[i] = key(i);
    }
    EXPECT_EQ(images.cachedCount(), 4u);
    // This lookup also makes cover 0 the most recently used. Without it, cover 0 would be the
    // first to go when cover 4 comes in.
    EXPECT_EQ(key(0), first) << "four are kept";

    // Two more push out the two least recently used, covers 1 and 2.
    key(4);
    key(5);
    EXPECT_EQ(images.cachedCount(), 4u);
    EXPECT_EQ(key(3), keys[3]);
    EXPECT_EQ(key(0), first);
    EXPECT_NE(key(1), keys[1]);
    EXPECT_EQ(images.cachedCount(), 4u);

    // Another size or ratio is another picture.
    EXPECT_NE(images.rowImage(covers[0], {20, 20}, 2.0).cacheKey(), first);
    EXPECT_NE(images.rowImage(covers[0], {21, 20}, 1.0).cacheKey(), first);
}

}  // namespace
}  // namespace quorvi

namespace quorvi {
namespace {

// Grain on a gradient: what a photograph does to PNG's compression.
QImage grainy(QSize size, bool transparent) {
    QImage image(size, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    std::uint32_t seed = 12345;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // A fixed seed and unsigned arithmetic that wraps give the same grain on every run, so
            // the encoded sizes compared below do not vary.
            seed = seed * 1664525u + 1013904223u;
            // The top five bits, so 0 to 31. Added to 128 below, they give an alpha of 128 to 159,
            // see-through at every pixel.
            const int noise = static_cast<int>(seed >> 27);
            image.setPixel(x, y,
                           qRgba((x + noise) % 256, (y + noise) % 256, (x + y) % 256,
                                 transparent ? 128 + noise : 255));
        }
    }
    return image;
}

TEST(ArtworkImages, BigCoversOfOtherFormatsAreKeptAsJpegAndTheRestAsTheyCame) {
    const auto photoPng = encoded(grainy({300, 300}, false), "PNG");
    // Must hold for the test to mean anything: a PNG under the limit could come back unchanged for
    // its size alone.
    ASSERT_GT(photoPng->size(), ArtworkImages::kCompactBytes);
    const auto kept = ArtworkImages::compacted(photoPng);
    EXPECT_LT(kept->size(), photoPng->size() / 2);
    EXPECT_EQ(QImage::fromData(QByteArray(reinterpret_cast<const char*>(kept->data()),
                                          static_cast<qsizetype>(kept->size())),
                               "JPEG")
                  .size(),
              QSize(300, 300));

    // Kept as they came: a JPEG, a small PNG, one with transparency, no picture.
    const auto jpeg = encoded(grainy({300, 300}, false), "JPEG");
    const auto small = encoded(threeBands({60, 60}), "PNG");
    const auto seeThrough = encoded(grainy({300, 300}, true), "PNG");
    // As above, the size must be over the limit, so that transparency is what keeps this one a
    // PNG.
    ASSERT_GT(seeThrough->size(), ArtworkImages::kCompactBytes);
    for (const auto& same : {jpeg, small, seeThrough}) {
        // Compares the pointers, not the bytes: the very same object has to come back, with no
        // copy made.
        EXPECT_EQ(ArtworkImages::compacted(same), same);
    }
    EXPECT_EQ(ArtworkImages::compacted(nullptr), nullptr);
    const auto junk = bytesOf(std::string(100000, 'x'));
    EXPECT_EQ(ArtworkImages::compacted(junk), junk);
}

// The bytes are dereferenced, so a null pointer must be ruled out by the caller first. No format
// is named, so Qt works it out from the data.
QSize sizeOf(const std::shared_ptr<const ImageData>& bytes) {
    return QImage::fromData(QByteArray(reinterpret_cast<const char*>(bytes->data()),
                                       static_cast<qsizetype>(bytes->size())))
        .size();
}

// Huge pictures are refused from their header, before any decoding: a PNG of one colour is a few
// kilobytes however many pixels it claims. Big ones are kept at a size worth drawing.
TEST(ArtworkImages, ArtIsRefusedOverTheBoundAndScaledDownOverTheKeptSize) {
    struct Case {
        QSize size;
        QSize kept;  // invalid: refused
    };
    // 4097x16 is small in area and fails on its side alone. Over the kept size the longer side
    // becomes 1024 and the other follows, rounded down: 600 * 1024 / 1500 is 409.6, kept as 409.
    const Case cases[] = {
        {{5000, 5000}, {}},          {{4097, 16}, {}},           {{16, 4097}, {}},
        {{4096, 4096}, {}},  // within each side, but over the area
        {{2048, 1024}, {1024, 512}}, {{600, 1500}, {409, 1024}}, {{300, 300}, {300, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1x%2").arg(c.size.width()).arg(c.size.height()).toStdString());
        // One bit a pixel keeps even the 5000x5000 source near 3 MB in memory, where 32 bits would
        // take 100 MB.
        QImage plain(c.size, QImage::Format_Mono);
        plain.fill(1);
        const auto kept = ArtworkImages::kept(encoded(plain, "PNG"));
        if (!c.kept.isValid()) {
            EXPECT_EQ(kept, nullptr);
        } else {
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(sizeOf(kept), c.kept);
        }
    }
    EXPECT_EQ(ArtworkImages::kept(nullptr), nullptr);
    const auto junk = bytesOf(std::string(100, 'x'));
    EXPECT_EQ(ArtworkImages::kept(junk), junk);
}

}  // namespace
}  // namespace quorvi
