#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/HttpClient.h"
#include "base/SerialWorker.h"

namespace quorvi {

class AbandonableHttpClient;

// Why a stream that mpv could not play failed, as its server answers a request of our own: mpv
// tells no HTTP status, and the cure differs.
enum class StreamTrouble {
    down,     // no answer: the network or the server is down, so the track waits and is tried again
    expired,  // refused or gone: the address may have expired, so a fresh one may play
    broken,   // the server answers, yet mpv could not play it: the track is skipped
};

// The trouble an answer to the probe tells. Connection failures and time-outs, and the gateway
// answers that say the server behind them is away (502, 503, 504), are down; 403, 404 and 410 are
// expired; any other answer, from a server that answers at all, is broken.
StreamTrouble troubleOf(const HttpResponse& answer);

// Asks a stream's server for the first byte of the stream, off the main thread, and hands the
// trouble its answer tells back on the main thread, in the order asked. Made, used and destroyed
// on the main thread; destroying it gives up the request under way and delivers nothing more.
class StreamProbe {
public:
    StreamProbe(std::shared_ptr<HttpClient> http, Scheduler& mainThread,
                std::chrono::milliseconds timeout);
    ~StreamProbe();
    StreamProbe(const StreamProbe&) = delete;
    StreamProbe& operator=(const StreamProbe&) = delete;

    void ask(const std::string& address, std::function<void(StreamTrouble)> done);

private:
    std::shared_ptr<AbandonableHttpClient> _http;
    std::chrono::milliseconds _timeout;
    SerialWorker _worker;
};

}  // namespace quorvi
