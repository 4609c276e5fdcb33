/*
 * Splits a sign-in between two threads: the main client checks the callback and stores the result,
 * while a second client on the worker makes the blocking request. The worker hands back only the
 * parsed session.
 */
#include "lastfm/LastfmSessionCalls.h"

#include "base/AbandonableHttpClient.h"
#include "base/Browser.h"

namespace quorvi {
namespace {

// The worker's client never opens a page: authorising stays with the main client.
class NoBrowser final : public Browser {
public:
    void openURL(const std::string&) override {}
};

}  // namespace

LastfmSessionCalls::LastfmSessionCalls(LastfmAPI& lastfm, const LastfmConfig& config,
                                       Settings* settings, std::shared_ptr<HttpClient> http,
                                       Scheduler& mainThread)
    : _lastfm(lastfm),
      _http(std::make_shared<AbandonableHttpClient>(std::move(http))),
      _exchange(
          std::make_unique<LastfmAPI>(config, settings, _http, std::make_shared<NoBrowser>())),
      _worker(mainThread, "quorvi-lastfm-in") {}

LastfmSessionCalls::~LastfmSessionCalls() {
    // Runs before the members are destroyed. _worker is declared last and so goes first, while
    // _exchange and _http, which its task uses, still exist.
    _http->abandon();
}

void LastfmSessionCalls::signIn(std::string_view callback) {
    std::optional<std::string> token = _lastfm.acceptCallback(callback);
    if (!token) {
        return;
    }
    // Counted only for accepted callbacks, and counted down below even when no session came back.
    ++_outstanding;
    _worker.run(
        [this, token = std::move(*token)] {
            return LastfmAPI::sessionOf(_exchange->auth_getSession(token));
        },
        [this](std::optional<LastfmAPI::Session> session) {
            --_outstanding;
            if (session) {
                _lastfm.finishSession(std::move(*session));
            }
        });
}

}  // namespace quorvi
