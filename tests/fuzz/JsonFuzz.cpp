// The JSON readers: any bytes as an answer from VK or Last.fm, parsed, read member by member,
// checked for an error and taken as a track list, the way the clients read their answers; and the
// log line made of the bytes and of the parsed answer.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/Utf8.h"
#include "settings/Settings.h"
#include "vk/TrackItem.h"
#include "vk/vkAPI.h"

namespace {

// Answers every request with the input at hand.
class InputAnswers : public quorvi::HttpClient {
public:
    quorvi::HttpResponse get(const std::string&, const quorvi::HttpLimits&) override {
        return {quorvi::HttpResponse::Failure::none, 200, body};
    }
    quorvi::HttpResponse postForm(const std::string& address, const std::string&,
                                  const quorvi::HttpLimits& limits) override {
        return get(address, limits);
    }
    std::string body;
};

class NoBrowser : public quorvi::Browser {
public:
    void openURL(const std::string&) override {}
};

// A signed-in vkAPI whose every answer is the input; its settings live in a folder made once.
struct World {
    World() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quorvi-fuzz-XXXXXX").string();
        QUORVI_FUZZ_CHECK(mkdtemp(pattern.data()));
        folder = pattern;
        settings = std::make_unique<quorvi::Settings>(quorvi::Settings::Options{
            folder / "defaults", nullptr, "0123456789abcdef0123456789abcdef"});
        settings->settings()->setToken("fuzz-token");
        vk = std::make_unique<quorvi::vkAPI>(quorvi::VkConfig{}, settings.get(), http,
                                             std::make_shared<NoBrowser>());
    }
    ~World() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
    std::shared_ptr<InputAnswers> http = std::make_shared<InputAnswers>();
    std::unique_ptr<quorvi::Settings> settings;
    std::unique_ptr<quorvi::vkAPI> vk;
};

void checkLogLine(std::string_view text) {
    const std::string line = quorvi::logLine(text);
    QUORVI_FUZZ_CHECK(line.size() <= quorvi::kLogLineLimit + quorvi::kLogCutMark.size());
    QUORVI_FUZZ_CHECK(quorvi::isValidUtf8(line));
    for (const unsigned char c : line) {
        QUORVI_FUZZ_CHECK(c >= 0x20 && c != 0x7F);
    }
}

void readMembers(const quorvi::Json& value) {
    for (const char* name : {"response", "items", "error", "error_code", "redirect_uri", "id",
                             "owner_id", "artist", "title", "duration", "url", "session", "key",
                             "name", "track", "album", "image", "#text", "photo_100"}) {
        (void)quorvi::member(value, name);
        (void)quorvi::stringMember(value, name);
        (void)quorvi::integerMember(value, name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkLogLine(text);

    std::optional<quorvi::Json> value = quorvi::parseJson(text);
    if (value) {
        readMembers(*value);
        const std::string shown = quorvi::jsonText(*value);
        QUORVI_FUZZ_CHECK(quorvi::isValidUtf8(shown));
        // What is logged of an answer parses again.
        QUORVI_FUZZ_CHECK(quorvi::parseJson(shown));
        checkLogLine(shown);
        for (const quorvi::TrackItem& track : quorvi::trackItems(*value)) {
            readMembers(track);
        }
    }

    // The same bytes down the client's own path: request, error check (which may log a masked
    // copy), track list.
    world.http->body = text;
    std::optional<quorvi::Json> answer = world.vk->audio_get();
    QUORVI_FUZZ_CHECK(answer.has_value() == value.has_value());
    if (world.vk->checkForErrorResponse(answer)) {
        (void)quorvi::trackItems(std::move(*answer));
    }
    return 0;
}
