// How long the player takes to give up on a stream that never opens, with the bound the app has:
// one that trickles a byte a second (the sandbox's trickling stream) and a server that accepts the
// connection and never answers. Null audio output.
//
//   player_give_up_bench
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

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

// A port on 127.0.0.1 whose connections the kernel completes and nobody answers.
class SilentPort {
public:
    SilentPort() {
        _socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(_socket, 16);
        socklen_t length = sizeof address;
        ::getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
    }
    ~SilentPort() { ::close(_socket); }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(_port); }

private:
    int _socket = -1;
    int _port = 0;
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
    SilentPort silent;
    const double bound = std::chrono::duration<double>(MpvEngine::Options{}.openTimeout).count();
    std::printf("player_give_up_bench: the bound to open a stream is %.0f s\n", bound);
    const double trickling = timeToGiveUp(server.baseUrl() + "/audio/trickling.mp3");
    std::printf("time to give up on a trickling stream:         %.2f s\n", trickling);
    const double unanswered = timeToGiveUp(silent.baseUrl() + "/audio/tone-1s.wav");
    std::printf("time to give up on a server that never answers: %.2f s\n", unanswered);
    return trickling > 0 && unanswered > 0 ? 0 : 1;
}
