// What a day of listening costs in album art: a thousand played tracks, each with a photo-like
// 300x300 cover (the size Last.fm's "extralarge" gives), stored through the artwork map as encoded
// bytes, with the row pictures' cache full. Prints the process's resident-memory growth per track
// (after malloc_trim, so freed pages do not count) for JPEG covers and for PNG ones (what the
// sandbox serves), beside what a full-size decoded picture per track costs. Also times a row
// picture's decode, a cached one and a lookup in the map.
// Target: at most 40 KB per track for JPEG covers.
//
//   artwork_memory_bench [tracks]
#include <malloc.h>
#include <unistd.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/ArtworkImages.h"
#include "app/rules/ArtworkMap.h"
#include "vk/TrackItem.h"

namespace {

using namespace quorvi;

constexpr int kCoverPixels = 300;
constexpr QSize kRowButton(50, 50);
// Row pictures are kept at the ratio of a high-density screen: the costlier case.
constexpr qreal kRowRatio = 2.0;

double residentKilobytes() {
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024.0);
}

TrackItem track(int i) {
    return Json{{"id", 456000000 + i},
                {"owner_id", 100500},
                {"artist", "Artist number " + std::to_string(i % 700)},
                {"title", "A title of middling length, track " + std::to_string(i)},
                {"duration", 120 + i % 300},
                {"url", "https://cs1-42v4.vkuseraudio.net/p7/0123456789ab.mp3?extra=" +
                            std::to_string(1000000007LL * (i + 1))},
                {"lyrics_id", 9000000 + i},
                {"genre_id", 18}};
}

// Something like a photograph: soft gradients and lights, a few shapes with soft edges, and the
// grain of a sensor, so the encoders meet the detail real covers have.
QImage photoLikeCover(int seed) {
    std::mt19937 random(static_cast<std::uint32_t>(seed) * 2654435761u + 1);
    auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    auto colour = [&](int alpha = 255) {
        return QColor::fromHsvF(uniform(0, 1), uniform(0.2, 0.9), uniform(0.2, 1.0), alpha / 255.0);
    };

    QImage image(kCoverPixels, kCoverPixels, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(uniform(0, 300), 0, uniform(0, 300), 300);
        sky.setColorAt(0, colour());
        sky.setColorAt(uniform(0.3, 0.7), colour());
        sky.setColorAt(1, colour());
        painter.fillRect(image.rect(), sky);
        for (int i = 0; i < 5; ++i) {
            const QPointF centre(uniform(0, 300), uniform(0, 300));
            QRadialGradient light(centre, uniform(40, 160));
            light.setColorAt(0, colour(uniform(80, 200)));
            light.setColorAt(1, QColor(0, 0, 0, 0));
            painter.fillRect(image.rect(), light);
        }
        for (int i = 0; i < 4; ++i) {
            QPainterPath shape;
            shape.moveTo(uniform(0, 300), uniform(0, 300));
            for (int k = 0; k < 3; ++k) {
                shape.cubicTo(uniform(0, 300), uniform(0, 300), uniform(0, 300), uniform(0, 300),
                              uniform(0, 300), uniform(0, 300));
            }
            QLinearGradient fill(uniform(0, 300), uniform(0, 300), uniform(0, 300),
                                 uniform(0, 300));
            fill.setColorAt(0, colour(uniform(120, 230)));
            fill.setColorAt(1, colour(uniform(60, 200)));
            painter.fillPath(shape, fill);
        }
    }
    std::normal_distribution<double> grain(0, 5);
    for (int y = 0; y < kCoverPixels; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kCoverPixels; ++x) {
            const int shift = static_cast<int>(grain(random));
            auto channel = [&](int value) { return std::clamp(value + shift, 0, 255); };
            line[x] =
                qRgb(channel(qRed(line[x])), channel(qGreen(line[x])), channel(qBlue(line[x])));
        }
    }
    return image;
}

std::shared_ptr<const ImageData> encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return std::make_shared<const ImageData>(bytes.begin(), bytes.end());
}

void measureStore(const char* format, int tracks) {
    const double before = residentKilobytes();
    auto map = std::make_unique<ArtworkMap>();
    auto rows = std::make_unique<ArtworkImages>();
    for (int i = 0; i < tracks; ++i) {
        // As the player keeps them: big covers in other formats than JPEG encoded again.
        map->store(track(i), ArtworkImages::compacted(encode(photoLikeCover(i), format)));
    }
    // The rows on screen and the ones scrolled past lately: the row cache full.
    for (int i = 0; i < tracks; ++i) {
        rows->rowImage(map->find(track(i)), kRowButton, kRowRatio);
    }
    const double after = residentKilobytes();
    std::printf(
        "artwork_memory %-4s: %d tracks, %.1f KB encoded per cover, %zu row pictures kept; "
        "RSS +%.1f MB, %.1f KB per track\n",
        format, tracks, map->bytes() / 1024.0 / map->size(), rows->cachedCount(),
        (after - before) / 1024.0, (after - before) / tracks);
}

// What keeping every cover decoded at full size cost: a pixmap per played track.
void measureDecoded(int tracks) {
    std::vector<std::shared_ptr<const ImageData>> covers;
    for (int i = 0; i < tracks; ++i) {
        covers.push_back(encode(photoLikeCover(i), "JPEG"));
    }
    const double before = residentKilobytes();
    std::vector<QPixmap> decoded;
    for (const auto& cover : covers) {
        QImage image;
        image.loadFromData(cover->data(), static_cast<int>(cover->size()));
        decoded.push_back(QPixmap::fromImage(std::move(image)));
    }
    const double after = residentKilobytes();
    std::printf(
        "artwork_memory full-size decoded (the old way): %d tracks, RSS +%.1f MB, %.1f KB per "
        "track, so %.0f MB for a thousand\n",
        tracks, (after - before) / 1024.0, (after - before) / tracks,
        (after - before) / tracks * 1000 / 1024.0);
}

void measureTimes(int tracks) {
    ArtworkMap map;
    std::vector<TrackItem> copies;
    for (int i = 0; i < tracks; ++i) {
        map.store(track(i), encode(photoLikeCover(i), "JPEG"));
        copies.push_back(Json::parse(track(i).dump()));  // as a reloaded list holds them
    }

    QElapsedTimer timer;
    timer.start();
    std::size_t found = 0;
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        for (const TrackItem& copy : copies) {
            found += map.find(copy) != nullptr;
        }
    }
    const double findMicros = timer.nsecsElapsed() / 1000.0 / (kRounds * tracks);

    ArtworkImages rows;
    timer.restart();
    for (const TrackItem& copy : copies) {
        rows.rowImage(map.find(copy), kRowButton, kRowRatio);
    }
    const double decodeMillis = timer.nsecsElapsed() / 1e6 / tracks;

    timer.restart();
    const int kept = static_cast<int>(rows.cachedCount());
    for (int round = 0; round < kRounds; ++round) {
        for (int i = tracks - kept; i < tracks; ++i) {
            rows.rowImage(map.find(copies[i]), kRowButton, kRowRatio);
        }
    }
    const double cachedMicros = timer.nsecsElapsed() / 1000.0 / (kRounds * kept);

    std::printf(
        "artwork_memory times: map lookup %.2f us (%zu found), row picture decoded %.2f ms, "
        "kept %.2f us (lookup included)\n",
        findMicros, found / kRounds, decodeMillis, cachedMicros);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    const int tracks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;

    // Image plugins load at their first use: not part of what a cover costs.
    for (const char* format : {"JPEG", "PNG"}) {
        ArtworkImages rows;
        rows.rowImage(encode(photoLikeCover(0), format), kRowButton, kRowRatio);
    }

    measureStore("JPEG", tracks);
    measureStore("PNG", tracks);
    measureDecoded(std::min(tracks, 200));
    measureTimes(tracks);
    return 0;
}
