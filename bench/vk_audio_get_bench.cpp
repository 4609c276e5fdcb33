// audio.get of a 10,000-track list from the sandbox: from the request to the list of TrackItems.
// The answer is serialised once beforehand, so the sandbox's own work is not what is measured.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/BuildConfig.h"
#include "base/CurlHttpClient.h"
#include "sandbox/SandboxServer.h"
#include "settings/Settings.h"
#include "vk/TrackItem.h"
#include "vk/vkAPI.h"

namespace {

constexpr int kTracks = 10000;
// An odd count, so that index kRounds / 2, here 15, is the true median of the sorted times, with
// 15 values on either side.
constexpr int kRounds = 31;

// Stands in where the client requires a browser and drops each address, so a run cannot open a
// page on the machine.
class NoBrowser : public quorvi::Browser {
public:
    void openURL(const std::string&) override {}
};

std::string tenThousandTracks(const std::string& baseUrl) {
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < kTracks; ++i) {
        // Ids run from 500000 to 509999, so no two tracks share one, while artists repeat every
        // 700 tracks and durations run from 120 to 419. The extra parameter makes each address
        // differ although they all name the same tone.
        items.push_back({{"id", 500000 + i},
                         {"owner_id", 100500},
                         {"artist", "Artist number " + std::to_string(i % 700)},
                         {"title", "A title of middling length, track " + std::to_string(i)},
                         {"duration", 120 + i % 300},
                         {"url", baseUrl + "/audio/tone-200s.wav?extra=" + std::to_string(i)},
                         {"lyrics_id", 9000000 + i},
                         {"genre_id", 18}});
    }
    return nlohmann::json{{"response", {{"count", kTracks}, {"items", items}}}}.dump();
}

}  // namespace

int main() {
    quorvi::sandbox::SandboxServer server;
    const auto body = std::make_shared<const std::string>(tenThousandTracks(server.baseUrl()));
    server.state().with([&](quorvi::sandbox::SandboxData& data) {
        data.vkCannedAnswers["audio.get"] = body;
        return 0;
    });

    // mkdtemp writes the chosen name over the X's, so this must be a writable array, and the same
    // array then names the folder to remove at the end.
    char folder[] = "/tmp/quorvi-bench-XXXXXX";
    quorvi::Settings settings(
        {mkdtemp(folder) + std::string("/defaults"), nullptr, "0123456789abcdef0123456789abcdef"});
    settings.settings()->setToken(server.state().issueVkToken());
    quorvi::VkConfig config = quorvi::VkConfig::fromBuild(quorvi::buildConfig());
    // Set before the client is built from config, so that requests go to the local sandbox and not
    // to the endpoint the build is configured with.
    config.methodEndpoint = server.baseUrl() + "/method/";
    quorvi::vkAPI vk(config, &settings, std::make_shared<quorvi::CurlHttpClient>(),
                     std::make_shared<NoBrowser>());

    std::vector<double> milliseconds;
    std::size_t tracks = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The time covers the request, the check and the conversion. The list from trackItems is a
        // temporary that dies at the end of its statement, so freeing it is timed too. The check
        // must come before the answer is dereferenced and moved from.
        const auto start = std::chrono::steady_clock::now();
        std::optional<quorvi::Json> answer = vk.audio_get();
        if (!vk.checkForErrorResponse(answer)) {
            std::fprintf(stderr, "audio.get failed\n");
            return 1;
        }
        tracks = quorvi::trackItems(std::move(*answer)).size();
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    // The report needs this order: it takes the minimum from the front, the maximum from the back
    // and the median from the middle.
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf(
        "vk_audio_get: %zu tracks, %.1f MB answer, median %.1f ms (min %.1f, max %.1f) "
        "over %d rounds\n",
        tracks, body->size() / 1e6, milliseconds[kRounds / 2], milliseconds.front(),
        milliseconds.back(), kRounds);
    std::filesystem::remove_all(folder);
    return 0;
}
