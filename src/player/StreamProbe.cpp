#include "player/StreamProbe.h"

#include <algorithm>

#include "base/AbandonableHttpClient.h"

namespace quorvi {
namespace {

// Enough for the byte asked for and a short error page; a server that ignores the range and
// sends the whole stream is cut off here, its status kept.
constexpr std::size_t kProbeBodyLimit = 4096;

}  // namespace

StreamTrouble troubleOf(const HttpResponse& answer) {
    using Failure = HttpResponse::Failure;
    switch (answer.failure) {
        case Failure::connection:
        case Failure::timeout:
        case Failure::abandoned:
            return StreamTrouble::down;
        case Failure::badAddress:
            return StreamTrouble::broken;
        case Failure::none:
        case Failure::tooLarge:
            break;
    }
    switch (answer.status) {
        case 403:
        case 404:
        case 410:
            return StreamTrouble::expired;
        case 502:
        case 503:
        case 504:
            return StreamTrouble::down;
        default:
            return StreamTrouble::broken;
    }
}

StreamProbe::StreamProbe(std::shared_ptr<HttpClient> http, Scheduler& mainThread,
                         std::chrono::milliseconds timeout)
    : _http(std::make_shared<AbandonableHttpClient>(std::move(http))),
      _timeout(timeout),
      _worker(mainThread, "quorvi-probe") {}

StreamProbe::~StreamProbe() {
    _http->abandon();
}

void StreamProbe::ask(const std::string& address, std::function<void(StreamTrouble)> done) {
    _worker.run(
        [http = _http, address, timeout = _timeout] {
            HttpLimits limits{timeout, kProbeBodyLimit};
            limits.range = "0-0";
            return troubleOf(http->get(address, limits));
        },
        std::move(done));
}

}  // namespace quorvi
