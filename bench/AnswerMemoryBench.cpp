// Peak memory of one VK track-list answer, from the request to the list of TrackItems, for the
// answers that cost the most within the caps and for two that pass them. Each answer is read in a
// child process of its own, which reports its peak resident size (VmHWM: ru_maxrss would start
// from the parent's size, which the spawn carries over); the sandbox that serves the answer stays
// in the parent, so its copy of the body is not counted.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/BuildConfig.h"
#include "base/CurlHttpClient.h"
#include "base/Json.h"
#include "sandbox/SandboxServer.h"
#include "settings/Settings.h"
#include "vk/TrackItem.h"
#include "vk/vkAPI.h"

extern char** environ;

namespace {

class NoBrowser : public quorvi::Browser {
public:
    void openURL(const std::string&) override {}
};

// The list answer with these items (the text between the brackets).
std::string listAnswer(const std::string& items) {
    return R"({"response":{"count":0,"items":[)" + items + "]}}";
}

// Comma-joined copies of an element made from its index, as many as fit in `bytes` and `count`.
std::string elements(std::size_t bytes, std::size_t count,
                     const std::function<std::string(std::size_t)>& element) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        std::string next = (i ? "," : "") + element(i);
        if (text.size() + next.size() > bytes) {
            break;
        }
        text += next;
    }
    return text;
}

std::string track(std::size_t i, const std::string& baseUrl) {
    const std::string n = std::to_string(i);
    return R"({"id":)" + std::to_string(500000 + i) + R"(,"owner_id":100500,"artist":"Artist )" +
           n + R"(","title":"A title of middling length, track )" + n +
           R"(","duration":180,"url":")" + baseUrl + "/audio/tone-200s.wav?extra=" + n +
           R"(","lyrics_id":9000000,"genre_id":18})";
}

// A member name that keeps every member of one object distinct.
std::string key(std::size_t i) {
    char text[16];
    std::snprintf(text, sizeof text, "\"%07zu\"", i);
    return text;
}

struct Case {
    const char* name;
    std::string body;
};

std::vector<Case> cases(const std::string& baseUrl) {
    using quorvi::kJsonElementLimit;
    using quorvi::kTrackListBodyLimit;
    // Room for the envelope around the items.
    const std::size_t room = kTrackListBodyLimit - 256;
    const std::size_t count = kJsonElementLimit - 16;
    // An element counts once for its comma and once more when it opens an array or object.
    auto counted = [&](const char* element) {
        return element[0] == '{' || element[0] == '[' ? count / 2 : count;
    };
    auto nothingBut = [&](const char* element) {
        return elements(room, counted(element), [&](std::size_t) { return std::string(element); });
    };
    auto membersOf = [&](const char* value) {
        return "{" +
               elements(room, counted(value), [&](std::size_t i) { return key(i) + ":" + value; }) +
               "}";
    };
    return {
        {"an empty list", listAnswer("")},
        {"10,000 tracks",
         listAnswer(elements(room, 10000, [&](std::size_t i) { return track(i, baseUrl); }))},
        {"one title filling the cap", listAnswer(R"({"title":")" + std::string(room, 't') + "\"}")},
        {"ill-formed UTF-8 filling the cap",
         listAnswer(R"({"title":")" + std::string(room, '\xff') + "\"}")},
        {"zeros up to the element cap", listAnswer(nothingBut("0"))},
        {"empty strings up to the element cap", listAnswer(nothingBut("\"\""))},
        {"empty objects up to the element cap", listAnswer(nothingBut("{}"))},
        {"empty arrays up to the element cap", listAnswer(nothingBut("[]"))},
        {"members of empty strings up to the element cap", listAnswer(membersOf("\"\""))},
        {"members of empty objects up to the element cap", listAnswer(membersOf("{}"))},
        {"error 17 with members of empty strings up to the element cap",
         R"({"error":{"error_code":17,"redirect_uri":"https://vk.example/","request_params":)" +
             membersOf("\"\"") + "}}"},
        {"60 MiB of empty objects (past the byte cap)",
         listAnswer(elements(60u << 20, SIZE_MAX, [](std::size_t) { return "{}"; }))},
        {"16 MiB of zeros (past the element cap)",
         listAnswer(elements(room, SIZE_MAX, [](std::size_t) { return "0"; }))},
    };
}

// This process's peak resident size in KiB, as the kernel keeps it.
std::string peakResidentKiB() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    long kib = -1;
    while (status && std::fgets(line, sizeof line, status)) {
        std::sscanf(line, "VmHWM: %ld kB", &kib);
    }
    if (status) {
        std::fclose(status);
    }
    return std::to_string(kib);
}

constexpr int kAccepted = 0;
constexpr int kRefused = 10;

// The child: one audio.get through vkAPI, as the app makes it; exits kAccepted when it brought a
// list, kRefused when not.
int readAnswer(const std::string& baseUrl) {
    char folder[] = "/tmp/quorvi-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        return 2;
    }
    bool accepted = false;
    {
        quorvi::Settings settings(
            {folder + std::string("/defaults"), nullptr, "0123456789abcdef0123456789abcdef"});
        settings.settings()->setToken("bench-token");
        quorvi::VkConfig config = quorvi::VkConfig::fromBuild(quorvi::buildConfig());
        config.methodEndpoint = baseUrl + "/method/";
        quorvi::vkAPI vk(config, &settings, std::make_shared<quorvi::CurlHttpClient>(),
                         std::make_shared<NoBrowser>());
        std::optional<quorvi::Json> answer = vk.audio_get();
        if (vk.checkForErrorResponse(answer)) {
            accepted = true;
            quorvi::trackItems(std::move(*answer));
        }
    }
    std::filesystem::remove_all(folder);
    std::printf("%s\n", peakResidentKiB().c_str());
    return accepted ? kAccepted : kRefused;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--child") {
        return readAnswer(argv[2]);
    }
    quorvi::sandbox::SandboxServer server;

    double worst = 0;
    std::string worstName;
    for (Case& c : cases(server.baseUrl())) {
        const double megabytes = c.body.size() / 1048576.0;
        server.state().with([&](quorvi::sandbox::SandboxData& data) {
            data.vkCannedAnswers["audio.get"] =
                std::make_shared<const std::string>(std::move(c.body));
            return 0;
        });
        std::string self = "/proc/self/exe", flag = "--child", base = server.baseUrl();
        char* args[] = {self.data(), flag.data(), base.data(), nullptr};
        int report[2];
        if (pipe(report) != 0) {
            std::perror("pipe");
            return 1;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, report[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, report[0]);
        // The child's log lines (an error answer's) would only clutter the figures.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, args, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(report[1]);
        if (spawned != 0) {
            std::fprintf(stderr, "answer_memory: cannot start a child\n");
            return 1;
        }
        char text[64] = {};
        std::size_t got = 0;
        for (ssize_t n; got < sizeof text - 1 &&
                        (n = read(report[0], text + got, sizeof text - 1 - got)) > 0;) {
            got += static_cast<std::size_t>(n);
        }
        close(report[0]);
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            (WEXITSTATUS(status) != kAccepted && WEXITSTATUS(status) != kRefused) ||
            std::atol(text) <= 0) {
            std::fprintf(stderr, "answer_memory: the child reading \"%s\" failed\n", c.name);
            return 1;
        }
        const double peak = std::atol(text) / 1024.0;
        std::printf("answer_memory: %-60s %5.1f MiB answer, %s, peak %6.1f MiB\n", c.name,
                    megabytes, WEXITSTATUS(status) == kAccepted ? "read   " : "refused", peak);
        if (peak > worst) {
            worst = peak;
            worstName = c.name;
        }
    }
    std::printf("answer_memory: peak memory for the worst answer: %.1f MiB (%s)\n", worst,
                worstName.c_str());
    return 0;
}
