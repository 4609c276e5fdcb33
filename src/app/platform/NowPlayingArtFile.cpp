/*
 * Decodes picture bytes, shrinks them if needed and encodes them into a single file whose path is
 * returned. _written remembers that file: write() reuses or replaces it, and clear() and the
 * destructor delete it. An empty folder path, which the folder functions return when no base is
 * known, turns writing off. Construction deletes the whole folder, so nothing else may be kept
 * there.
 */
#include "app/platform/NowPlayingArtFile.h"

#include <QImage>
#include <QSaveFile>
#include <cstdlib>
#include <system_error>

namespace quorvi {

namespace fs = std::filesystem;

NowPlayingArtFile::NowPlayingArtFile(fs::path folder) : _folder(std::move(folder)) {
    std::error_code ignored;
    if (!_folder.empty()) {
        fs::remove_all(_folder, ignored);
    }
}

NowPlayingArtFile::~NowPlayingArtFile() {
    clear();
}

fs::path cacheFolderOf(const std::string& dirName) {
    fs::path base;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && fs::path(xdg).is_absolute()) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && fs::path(home).is_absolute()) {
        base = fs::path(home) / ".cache";
    } else {
        return {};
    }
    return base / dirName;
}

fs::path stateFolderOf(const std::string& dirName) {
    fs::path base;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && fs::path(xdg).is_absolute()) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && fs::path(home).is_absolute()) {
        base = fs::path(home) / ".local" / "state";
    } else {
        return {};
    }
    return base / dirName;
}

fs::path NowPlayingArtFile::defaultFolder(const std::string& dirName) {
    const fs::path cache = cacheFolderOf(dirName);
    return cache.empty() ? cache : cache / "art";
}

std::string NowPlayingArtFile::write(const ImageData& image, const std::string& name) {
    // A slash in the name would place the file outside the folder itself.
    if (_folder.empty() || name.empty() || name.find('/') != std::string::npos) {
        return {};
    }
    QImage picture;
    if (!picture.loadFromData(image.data(), static_cast<int>(image.size())) || picture.isNull()) {
        return {};
    }
    if (picture.width() > kMaxEdge || picture.height() > kMaxEdge) {
        // The longer edge becomes 512: 1024x512 turns into 512x256. Smaller pictures are not
        // enlarged.
        picture = picture.scaled(kMaxEdge, kMaxEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // JPEG cannot hold transparency, so pictures with an alpha channel become PNG.
    const bool alpha = picture.hasAlphaChannel();
    const fs::path path = _folder / (name + (alpha ? ".png" : ".jpg"));
    // The contents are not compared, so a name must stand for one picture.
    if (path == _written && fs::exists(path)) {
        return path.string();
    }
    std::error_code error;
    fs::create_directories(_folder, error);
    if (error) {
        return {};
    }
    // Written whole or not at all: the desktop may read it the moment it hears of it.
    QSaveFile file(QString::fromStdString(path.string()));
    constexpr int kQuality = 90;
    if (!file.open(QIODevice::WriteOnly) ||
        !picture.save(&file, alpha ? "PNG" : "JPEG", alpha ? -1 : kQuality) || !file.commit()) {
        return {};
    }
    // Removed only after the new file is committed: a failed write keeps the previous one.
    if (!_written.empty() && _written != path) {
        fs::remove(_written, error);
    }
    _written = path;
    return path.string();
}

void NowPlayingArtFile::clear() {
    if (!_written.empty()) {
        std::error_code ignored;
        fs::remove(_written, ignored);
        _written.clear();
    }
}

}  // namespace quorvi
