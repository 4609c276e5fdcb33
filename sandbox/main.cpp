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
#include "sandbox/Control.h"
#include "sandbox/SandboxServer.h"
#include "sandbox/Switches.h"

namespace {

// Only the fixed options are listed here; usage() prints the text of switchUsage() straight after
// it, so the part on switches has to stay last.
constexpr const char* kUsage =
    "usage: quorvi-sandbox [--port N] [--request-log FILE] [--library-size COUNT]\n"
    "                      [--lastfm-session KEY] [SWITCH...]\n"
    "  --port N                      VK and the pages on N, Last.fm on N+1, the streams on N+2\n"
    "                                (N = 0: any free ports; default: $QUORVI_SANDBOX_PORT when\n"
    "                                set, else the demo's port)\n"
    "  --request-log FILE            append every request to FILE\n"
    "  --library-size COUNT          the listener's list is COUNT generated tracks (1 to 1000000)\n"
    "  --lastfm-session KEY          a Last.fm session the listener already holds\n"
    "\n"
    "Switches, also set while it runs: POST /_control/<switch> with the value as the body\n"
    "(on or off for those without one), e.g. curl --data 2 http://127.0.0.1:N/_control/vk-hold.\n"
    "GET /_control/switches, /_control/scrobbles and /_control/now-playing read back.\n";

// The number is stored before the range check, so after a false return the caller must not use
// port.
bool parsePort(std::string_view text, int& port) {
    // Digits only, so a sign or a space is refused, and at most five of them, so std::stoi cannot
    // overflow or throw.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != text.npos) {
        return false;
    }
    port = std::stoi(std::string(text));
    // 65533 still fits, with Last.fm on 65534 and the streams on 65535; 0 passes too and asks for
    // free ports.
    return port <= 65533;  // the streams take the port two above
}

// A million tracks answer some 250 MB: far past any listener's list.
bool parseLibrarySize(std::string_view text, std::size_t& size) {
    // Seven digits are just enough for 1000000; a larger number such as 9999999 gets through here
    // and is refused by the range check below.
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != text.npos) {
        return false;
    }
    size = std::stoul(std::string(text));
    return size >= 1 && size <= 1'000'000;
}

int usage(std::FILE* to, int status) {
    std::fputs(kUsage, to);
    std::fputs(quorvi::sandbox::switchUsage().c_str(), to);
    return status;
}

}  // namespace

// The port comes from the build's default, then the environment, then --port, each overriding the
// one before. Exit status is 2 for bad arguments or a bad environment port, 1 when an exception
// ends the run, and 0 after a signal or --help.
int main(int argc, char** argv) {
    quorvi::sandbox::Options options;
    options.port = QUORVI_SANDBOX_PORT;
    // Walks run side by side, each with a sandbox of its own.
    if (const char* port = std::getenv("QUORVI_SANDBOX_PORT"); port && *port) {
        // Checked before the arguments are read, so a bad value ends the run even when --port is
        // given.
        if (!parsePort(port, options.port)) {
            std::fprintf(stderr, "quorvi-sandbox: QUORVI_SANDBOX_PORT is not a port: %s\n", port);
            return 2;
        }
    }
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        const std::string name(arg.starts_with("--") ? arg.substr(2) : std::string_view());
        if (arg == "--help" || arg == "-h") {
            return usage(stdout, 0);
        } else if (arg == "--port" && i + 1 < argc && parsePort(argv[i + 1], options.port)) {
            ++i;
        } else if (arg == "--library-size" && i + 1 < argc &&
                   parseLibrarySize(argv[i + 1], options.librarySize)) {
            ++i;
        } else if (arg == "--lastfm-session" && i + 1 < argc && *argv[i + 1]) {
            options.lastfmSession = argv[++i];
        } else if (arg == "--request-log" && i + 1 < argc) {
            options.requestLog = argv[++i];
        } else if (quorvi::sandbox::isSwitch(name)) {
            // A valued switch takes the next argument whatever it looks like, even one that starts
            // with dashes; a switch without a value is recorded as "on".
            const bool valued = quorvi::sandbox::switchTakesValue(name);
            if (valued && i + 1 >= argc) {
                return usage(stderr, 2);
            }
            options.switches.emplace_back(name, valued ? argv[++i] : "on");
        } else {
            return usage(stderr, 2);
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
    // New threads inherit this mask, so it must be set before the server is constructed; sigwait
    // below also needs the signals blocked.
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    try {
        quorvi::sandbox::SandboxServer server(options);
        // The line a script reads to learn the address (the port may have been chosen freely).
        std::printf("quorvi-sandbox listening on %s\n", server.baseUrl().c_str());
        std::printf("quorvi-sandbox: Last.fm on %s, streams on %s, control at %s%s\n",
                    server.lastfmBaseUrl().c_str(), server.streamsBaseUrl().c_str(),
                    server.baseUrl().c_str(), quorvi::sandbox::kControlPath);
        // Into a pipe or file stdout is fully buffered, so without the flush a waiting script
        // would not see the address while sigwait blocks.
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
