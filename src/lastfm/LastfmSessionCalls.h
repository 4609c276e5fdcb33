#pragma once

#include <memory>
#include <string_view>

#include "base/SerialWorker.h"
#include "lastfm/LastfmAPI.h"

namespace quorvi {

class AbandonableHttpClient;

// Last.fm's authorisation callback without holding up the main thread: the main client takes the
// callback (or refuses it) at once, the token is exchanged for a session on a worker of its own,
// and the main client stores the session and tells its delegate when the answer comes.
//
// Made, used and destroyed on the main thread. Destroying it abandons the exchange under way and
// never finishes it.
class LastfmSessionCalls {
public:
    LastfmSessionCalls(LastfmAPI& lastfm, const LastfmConfig& config, Settings* settings,
                       std::shared_ptr<HttpClient> http, Scheduler& mainThread);
    ~LastfmSessionCalls();
    LastfmSessionCalls(const LastfmSessionCalls&) = delete;
    LastfmSessionCalls& operator=(const LastfmSessionCalls&) = delete;

    void signIn(std::string_view callback);
    // Exchanges asked for whose answer has not come back yet.
    int outstanding() const { return _outstanding; }

private:
    LastfmAPI& _lastfm;
    std::shared_ptr<AbandonableHttpClient> _http;
    // The worker's own client: it only signs and sends.
    std::unique_ptr<LastfmAPI> _exchange;
    int _outstanding = 0;
    SerialWorker _worker;
};

}  // namespace quorvi
