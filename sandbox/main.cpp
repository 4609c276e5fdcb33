// quorvi-sandbox: the stand-in VK and Last.fm services on 127.0.0.1, for the demo and for trying
// Quorvi without accounts. Runs until interrupted.
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "base/BuildConfig.h"
#include "base/Log.h"
#include "sandbox/SandboxServer.h"

namespace {

constexpr const char* kUsage =
    "usage: quorvi-sandbox [--port N] [--request-log FILE] [--library-size COUNT]\n"
    "                      [--lastfm-session KEY]\n"
    "  --port N              N = 0: any free port\n"
    "  --library-size COUNT  the listener's list is COUNT generated tracks (1 to 1000000)\n"
    "  --lastfm-session KEY  a Last.fm session the listener already holds\n";

bool parsePort(std::string_view text, int& port) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != text.npos) {
        return false;
    }
    port = std::stoi(std::string(text));
    return port <= 65535;
}

// A million tracks answer some 250 MB: far past any listener's list.
bool parseLibrarySize(std::string_view text, std::size_t& size) {
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != text.npos) {
        return false;
    }
    size = std::stoul(std::string(text));
    return size >= 1 && size <= 1'000'000;
}

}  // namespace

int main(int argc, char** argv) {
    quorvi::sandbox::Options options;
    options.port = QUORVI_SANDBOX_PORT;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--port" && i + 1 < argc && parsePort(argv[i + 1], options.port)) {
            ++i;
        } else if (arg == "--library-size" && i + 1 < argc &&
                   parseLibrarySize(argv[i + 1], options.librarySize)) {
            ++i;
        } else if (arg == "--lastfm-session" && i + 1 < argc && *argv[i + 1]) {
            options.lastfmSession = argv[++i];
        } else if (arg == "--request-log" && i + 1 < argc) {
            options.requestLog = argv[++i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    const auto& config = quorvi::buildConfig();
    options.vkAppId = config.vkAppId;
    options.lastfmApiKey = config.lastfmApiKey;
    options.lastfmSharedSecret = config.lastfmSharedSecret;

    // Wait for the end signal on this thread; the server's threads never see it.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    try {
        quorvi::sandbox::SandboxServer server(options);
        // The one line a script reads to learn the address (the port may have been chosen freely).
        std::printf("quorvi-sandbox listening on %s\n", server.baseUrl().c_str());
        std::fflush(stdout);
        int received = 0;
        sigwait(&endSignals, &received);
        quorvi::log("quorvi-sandbox stopping");
    } catch (const std::exception& error) {
        quorvi::log(std::string("quorvi-sandbox: ") + error.what());
        return 1;
    }
    return 0;
}
