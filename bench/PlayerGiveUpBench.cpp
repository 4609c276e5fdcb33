// How long the player takes to give up on a stream that never opens, with the bound the app has:
// one that trickles a byte a second (the sandbox's trickling stream) and a server that accepts the
// connection and never answers. Null audio output.
//
//   player_give_up_bench

#include <chrono>
#include <cstdio>
#include <string>

#include "SilentServer.h"
#include "base/RunLoop.h"
#include "player/MpvEngine.h"
#include "sandbox/SandboxServer.h"

namespace {

using namespace quorvi;
using Clock = std::chrono::steady_clock;

class FailureWatch : public MediaEngine::Listener {
public:
    void itemOpened(double) override { opened = true; }
    void itemFailed() override { failed = true; }
    void rateChanged(double) override {}
    void loadedRangeChanged() override {}
    void itemEnded() override {}
    bool opened = false;
    bool failed = false;
};

// Seconds from the open to the failure; negative when the stream opened or nothing came in time.
double timeToGiveUp(const std::string& address) {
    RunLoop loop;
    MpvEngine::Options options;
    options.audioOutput = "null";
    auto engine = MpvEngine::create(loop, options);
    if (!engine) {
        return -1;
    }
    FailureWatch watch;
    engine->setListener(&watch);
    const auto start = Clock::now();
    engine->open(address);
    const auto limit = options.openTimeout * 3;
    if (!loop.runUntil([&] { return watch.failed || watch.opened; }, limit) || !watch.failed) {
        return -1;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
    sandbox::SandboxServer server;
    quorvi::test::SilentServer silent;
    const double bound = std::chrono::duration<double>(MpvEngine::Options{}.openTimeout).count();
    std::printf("player_give_up_bench: the bound to open a stream is %.0f s\n", bound);
    const double trickling = timeToGiveUp(server.streamsBaseUrl() + "/audio/trickling.mp3");
    std::printf("time to give up on a trickling stream:         %.2f s\n", trickling);
    const double unanswered = timeToGiveUp(silent.baseUrl() + "/audio/tone-1s.wav");
    std::printf("time to give up on a server that never answers: %.2f s\n", unanswered);
    return trickling > 0 && unanswered > 0 ? 0 : 1;
}
