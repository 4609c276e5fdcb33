#include "sandbox/Audio.h"

#include <httplib.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <thread>
#include <utility>

#include "sandbox/ByteRange.h"
#include "sandbox/Hls.h"
#include "sandbox/SandboxServer.h"
#include "sandbox/ToneCodecs.h"
#include "sandbox/ToneWave.h"

namespace quorvi::sandbox {
namespace {

using Bytes = std::shared_ptr<const std::string>;

// What a generated track is under its name; none for a name the shelf does not make.
struct Tone {
    int seconds = 0;
    std::string format;  // "wav", "mp3" or "ogg"
};

std::optional<Tone> toneNamed(const std::string& name) {
    static const std::regex pattern(R"(tone-([1-9][0-9]{0,3})s\.(wav|mp3|ogg))");
    std::smatch match;
    if (!std::regex_match(name, match, pattern)) {
        return std::nullopt;
    }
    const int seconds = std::stoi(match[1]);
    if (seconds > kLongestTone) {
        return std::nullopt;
    }
    return Tone{seconds, match[2]};
}

const char* contentType(const std::string& name) {
    if (name.ends_with(".mp3")) {
        return "audio/mpeg";
    }
    if (name.ends_with(".ogg")) {
        return "audio/ogg";
    }
    return "audio/wav";
}

// Generates each track once, on first demand, and shares its bytes between requests.
class AudioShelf {
public:
    Bytes find(const std::string& name) {
        std::lock_guard lock(_mutex);
        if (auto found = _files.find(name); found != _files.end()) {
            return found->second;
        }
        Bytes bytes;
        if (name == kNotAudio) {
            bytes = std::make_shared<const std::string>(notAudio());
        } else if (auto tone = toneNamed(name)) {
            bytes = std::make_shared<const std::string>(
                tone->format == "mp3"   ? toneMp3(tone->seconds)
                : tone->format == "ogg" ? toneOgg(tone->seconds)
                                        : toneWav(tone->seconds));
        }
        if (bytes) {
            _files.emplace(name, bytes);
        }
        return bytes;
    }

    // The tone cut for HLS; none past kLongestTone.
    std::shared_ptr<const HlsTone> hls(int seconds) {
        if (seconds < 1 || seconds > kLongestTone) {
            return nullptr;
        }
        std::lock_guard lock(_mutex);
        auto& tone = _hls[seconds];
        if (!tone) {
            tone = std::make_shared<const HlsTone>(hlsTone(seconds));
        }
        return tone;
    }

private:
    // Text under an audio content type, as a misconfigured server might send.
    static std::string notAudio() {
        std::string page = "<!doctype html><title>Not audio</title>\n";
        while (page.size() < 4096) {
            page += "<p>These bytes are a web page, not a sound.</p>\n";
        }
        return page;
    }

    std::mutex _mutex;
    std::map<std::string, Bytes> _files;
    std::map<int, std::shared_ptr<const HlsTone>> _hls;
};

// Whether a transfer begun at `outagesAtStart` may go on: not once the streams' port has been
// taken away since, nor while the sandbox stops.
class Transfer {
public:
    explicit Transfer(SandboxServer& sandbox)
        : _sandbox(sandbox),
          _outagesAtStart(
              sandbox.state().with([](const SandboxData& data) { return data.streamsOutages; })) {}

    bool goesOn() const {
        return _sandbox.state().with([this](const SandboxData& data) {
            return !data.stopping && data.streamsOutages == _outagesAtStart;
        });
    }

private:
    SandboxServer& _sandbox;
    int _outagesAtStart;
};

// Sends `bytes` from `offset`, a chunk at a time, as long as the transfer goes on.
void provide(httplib::Response& response, const Bytes& bytes, std::size_t offset,
             std::size_t length, const char* type, SandboxServer& sandbox) {
    response.set_content_provider(length, type,
                                  [bytes, offset, transfer = Transfer(sandbox)](
                                      std::size_t at, std::size_t wanted, httplib::DataSink& sink) {
                                      constexpr std::size_t kChunk = 64 * 1024;
                                      return transfer.goesOn() &&
                                             sink.write(bytes->data() + offset + at,
                                                        std::min(wanted, kChunk));
                                  });
}

void serve(const httplib::Request& request, httplib::Response& response, const Bytes& bytes,
           const char* type, SandboxServer& sandbox) {
    const auto range = resolveByteRange(request.get_header_value("Range"), bytes->size());
    // The server library would cut the body again by the Range it parsed itself, and it reports
    // ranges past the end wrongly: the range is answered here, once.
    const_cast<httplib::Request&>(request).ranges.clear();

    response.set_header("Accept-Ranges", "bytes");
    std::size_t offset = 0;
    std::size_t length = bytes->size();
    switch (range.kind) {
        case ByteRange::Kind::Whole:
            response.status = 200;
            break;
        case ByteRange::Kind::Partial:
            response.status = 206;
            offset = range.offset;
            length = range.length;
            response.set_header("Content-Range", "bytes " + std::to_string(offset) + "-" +
                                                     std::to_string(offset + length - 1) + "/" +
                                                     std::to_string(bytes->size()));
            break;
        case ByteRange::Kind::Unsatisfiable:
            response.status = 416;
            response.set_header("Content-Range", "bytes */" + std::to_string(bytes->size()));
            return;
    }
    provide(response, bytes, offset, length, type, sandbox);
}

// The whole file whatever was asked, with no word of ranges: a player can read it only from the
// start, and cannot look at its end for the length.
void serveWithoutRanges(const httplib::Request& request, httplib::Response& response,
                        const Bytes& bytes, const char* type, SandboxServer& sandbox) {
    const_cast<httplib::Request&>(request).ranges.clear();
    response.status = 200;
    provide(response, bytes, 0, bytes->size(), type, sandbox);
}

// A server that answers at once and then sends the body a byte a second: a player reading it never
// has enough to start. It gives up when the player hangs up, or after a while so that a stopping
// server is not held.
void trickle(httplib::Response& response, const Bytes& bytes, SandboxServer& sandbox) {
    constexpr std::size_t kMostBytes = 60;
    auto byteBySecond = [bytes, sent = std::size_t{0}, transfer = Transfer(sandbox)](
                            std::size_t at, std::size_t, httplib::DataSink& sink) mutable {
        if (sent > 0) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        if (sent == kMostBytes || !sink.is_writable() || !transfer.goesOn()) {
            return false;
        }
        ++sent;
        return sink.write(bytes->data() + at, 1);
    };
    response.status = 200;
    response.set_content_provider(bytes->size(), contentType(kTricklingAudio),
                                  std::move(byteBySecond));
}

// What every stream goes through first: the hold, and the address's expiry. False when the
// request has had its answer.
bool admit(const httplib::Request& request, httplib::Response& response, SandboxServer& sandbox) {
    if (!sandbox.hold(Service::streams)) {
        cutShort(response);
        return false;
    }
    if (request.has_param("expires")) {
        const std::string expires = request.get_param_value("expires");
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        std::int64_t at = 0;
        auto [end, error] = std::from_chars(expires.data(), expires.data() + expires.size(), at);
        if (error != std::errc() || end != expires.data() + expires.size() || at < now) {
            response.status = 403;
            response.set_content("This address has expired\n", "text/plain");
            return false;
        }
    }
    return true;
}

void notFound(httplib::Response& response) {
    response.status = 404;
    response.set_content("No such track\n", "text/plain");
}

}  // namespace

const std::vector<AudioFile>& audioFiles() {
    static const std::vector<AudioFile> files{
        {"tone-1s.wav", 1},   {"tone-2s.wav", 2},     {"tone-3s.wav", 3},
        {"tone-31s.wav", 31}, {"tone-200s.wav", 200}, {"tone-500s.wav", 500},
    };
    return files;
}

void registerAudio(httplib::Server& http, SandboxServer& sandbox) {
    auto shelf = std::make_shared<AudioShelf>();
    http.Get(R"(/audio/([^/]+))",
             [shelf, &sandbox](const httplib::Request& request, httplib::Response& response) {
                 if (!admit(request, response, sandbox)) {
                     return;
                 }
                 const std::string name = request.matches[1];
                 if (name == kTricklingAudio) {
                     trickle(response, shelf->find("tone-200s.mp3"), sandbox);
                     return;
                 }
                 auto bytes = shelf->find(name);
                 if (!bytes) {
                     return notFound(response);
                 }
                 serve(request, response, bytes, contentType(name), sandbox);
             });
    http.Get(R"(/unranged/(tone-[0-9]+s\.(?:wav|mp3|ogg)))",
             [shelf, &sandbox](const httplib::Request& request, httplib::Response& response) {
                 if (!admit(request, response, sandbox)) {
                     return;
                 }
                 const std::string name = request.matches[1];
                 auto bytes = shelf->find(name);
                 if (!bytes) {
                     return notFound(response);
                 }
                 serveWithoutRanges(request, response, bytes, contentType(name), sandbox);
             });
    http.Get(R"(/hls/tone-([1-9][0-9]{0,3})s/index\.m3u8)",
             [shelf, &sandbox](const httplib::Request& request, httplib::Response& response) {
                 if (!admit(request, response, sandbox)) {
                     return;
                 }
                 auto tone = shelf->hls(std::stoi(request.matches[1]));
                 if (!tone) {
                     return notFound(response);
                 }
                 response.set_content(tone->playlist, "application/vnd.apple.mpegurl");
             });
    http.Get(R"(/hls/tone-([1-9][0-9]{0,3})s/seg-([0-9]{1,4})\.mp3)",
             [shelf, &sandbox](const httplib::Request& request, httplib::Response& response) {
                 if (!admit(request, response, sandbox)) {
                     return;
                 }
                 auto tone = shelf->hls(std::stoi(request.matches[1]));
                 const auto index = static_cast<std::size_t>(std::stoul(request.matches[2]));
                 if (!tone || index >= tone->segments.size()) {
                     return notFound(response);
                 }
                 serve(request, response,
                       std::shared_ptr<const std::string>(tone, &tone->segments[index]),
                       "audio/mpeg", sandbox);
             });
}

}  // namespace quorvi::sandbox
