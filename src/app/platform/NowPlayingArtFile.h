#pragma once

#include <filesystem>
#include <string>

#include "base/ImageData.h"

namespace quorvi {

// $XDG_CACHE_HOME/<dirName>, with ~/.cache when the variable is unset or relative: what can be
// fetched again. Empty when neither is known.
std::filesystem::path cacheFolderOf(const std::string& dirName);
// $XDG_STATE_HOME/<dirName>, with ~/.local/state when the variable is unset or relative: what
// must outlive a restart but is no setting (the scrobbles not yet sent). Empty when neither is
// known.
std::filesystem::path stateFolderOf(const std::string& dirName);

// The playing track's art as a file, for the desktop's media controls, which take a picture only
// by address. One file at a time: writing the next removes the one before.
class NowPlayingArtFile {
public:
    // The edge the written picture is scaled down to, at most: a media panel shows a thumbnail.
    static constexpr int kMaxEdge = 512;

    // The folder is made when first written to; what an earlier run left in it is removed.
    explicit NowPlayingArtFile(std::filesystem::path folder);
    ~NowPlayingArtFile();
    NowPlayingArtFile(const NowPlayingArtFile&) = delete;
    NowPlayingArtFile& operator=(const NowPlayingArtFile&) = delete;

    // $XDG_CACHE_HOME/<dirName>/art, with ~/.cache when the variable is unset or relative; empty
    // when neither is known.
    static std::filesystem::path defaultFolder(const std::string& dirName);

    // Writes the picture under this name (no extension: the format gives it) and returns its path;
    // empty when the bytes are no picture or the file cannot be written. Only what decodes as a
    // picture is written, encoded anew: the bytes came from a server and go to the desktop's
    // image decoder.
    std::string write(const ImageData& image, const std::string& name);
    // Removes the file written last.
    void clear();

private:
    std::filesystem::path _folder;
    std::filesystem::path _written;
};

}  // namespace quorvi
