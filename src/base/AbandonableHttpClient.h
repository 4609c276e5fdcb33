#pragma once

#include <atomic>
#include <memory>

#include "base/HttpClient.h"

namespace quorvi {

// Wraps a client so that all its exchanges can be given up at once: after abandon(), the ones in
// flight end soon as Failure::abandoned and later ones are not started. For work on threads that
// must be joined promptly whatever the server does. The wrapped client must honour
// HttpLimits::abandon (CurlHttpClient does).
class AbandonableHttpClient final : public HttpClient {
public:
    explicit AbandonableHttpClient(std::shared_ptr<HttpClient> inner);

    HttpResponse get(const std::string& address, const HttpLimits& limits) override;
    HttpResponse postForm(const std::string& address, const std::string& form,
                          const HttpLimits& limits) override;

    // Callable from any thread; there is no way back.
    void abandon() { _abandoned = true; }
    bool abandoned() const { return _abandoned; }

private:
    HttpLimits withFlag(const HttpLimits& limits) const;

    const std::shared_ptr<HttpClient> _inner;
    std::atomic<bool> _abandoned{false};
};

}  // namespace quorvi
