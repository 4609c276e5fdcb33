#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
}

namespace quorvi::sandbox {

class SandboxServer;

// Last.fm's picture sizes, smallest first, as its image lists order them.
struct CoverSize {
    const char* name;
    int pixels;  // width and height
};
const std::vector<CoverSize>& coverSizes();

// Last.fm's image list for a track's album: one {"#text": address, "size": name} per size,
// smallest first. Each track gets a picture of its own, drawn from its artist and title.
nlohmann::json coverImageList(const std::string& baseUrl, const std::string& artist,
                              const std::string& title);

// The address of the listener's VK profile picture (100 by 100).
std::string avatarUrl(const std::string& baseUrl);

// The side of a huge cover: small as a file, a few hundred megabytes once decoded.
inline constexpr int kHugeCoverPixels = 5000;

// Serves /covers/<key>/<size>.png and the avatar, drawn on request; every cover is huge while the
// sandbox's switch says so.
void registerCovers(httplib::Server& http, SandboxServer& sandbox);

}  // namespace quorvi::sandbox
