#include "sandbox/Audio.h"

#include <httplib.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <thread>
#include <utility>

#include "sandbox/ByteRange.h"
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
};

void serve(const httplib::Request& request, httplib::Response& response, const Bytes& bytes,
           const char* type) {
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
    response.set_content_provider(
        length, type, [bytes, offset](std::size_t at, std::size_t wanted, httplib::DataSink& sink) {
            constexpr std::size_t kChunk = 64 * 1024;
            return sink.write(bytes->data() + offset + at, std::min(wanted, kChunk));
        });
}

// A server that answers at once and then sends the body a byte a second: a player reading it never
// has enough to start. It gives up when the player hangs up, or after a while so that a stopping
// server is not held.
void trickle(httplib::Response& response, const Bytes& bytes) {
    constexpr std::size_t kMostBytes = 60;
    auto byteBySecond = [bytes, sent = std::size_t{0}](std::size_t at, std::size_t,
                                                       httplib::DataSink& sink) mutable {
        if (sent > 0) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        if (sent == kMostBytes || !sink.is_writable()) {
            return false;
        }
        ++sent;
        return sink.write(bytes->data() + at, 1);
    };
    response.status = 200;
    response.set_content_provider(bytes->size(), contentType(kTricklingAudio),
                                  std::move(byteBySecond));
}

}  // namespace

const std::vector<AudioFile>& audioFiles() {
    static const std::vector<AudioFile> files{
        {"tone-1s.wav", 1},   {"tone-2s.wav", 2},     {"tone-3s.wav", 3},
        {"tone-31s.wav", 31}, {"tone-200s.wav", 200}, {"tone-500s.wav", 500},
    };
    return files;
}

void registerAudio(httplib::Server& http) {
    auto shelf = std::make_shared<AudioShelf>();
    http.Get(R"(/audio/([^/]+))",
             [shelf](const httplib::Request& request, httplib::Response& response) {
                 const std::string name = request.matches[1];
                 if (name == kTricklingAudio) {
                     trickle(response, shelf->find("tone-200s.mp3"));
                     return;
                 }
                 auto bytes = shelf->find(name);
                 if (!bytes) {
                     response.status = 404;
                     response.set_content("No such track\n", "text/plain");
                     return;
                 }
                 serve(request, response, bytes, contentType(name));
             });
}

}  // namespace quorvi::sandbox
