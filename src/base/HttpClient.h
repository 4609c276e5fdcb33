#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvi {

// The largest picture the clients accept: anything bigger is a failed fetch, never a huge
// allocation. The caps of JSON answers are in Json.h.
inline constexpr std::size_t kPictureBodyLimit = 16u << 20;

// Bounds of one exchange.
struct HttpLimits {
    std::chrono::milliseconds timeout;  // for the whole exchange, connection included
    std::size_t maxBodyBytes;
    // When set, the exchange ends as Failure::abandoned soon after the flag turns true (within
    // about a second while it waits on the network), and does not begin once it is true. Lets
    // work that may be waiting on a silent server be given up without waiting for the time-out.
    const std::atomic<bool>* abandon = nullptr;
    // When not empty, only these bytes are asked for, as a Range header's value without its unit
    // ("0-0": the first byte). A server may still send the whole body.
    std::string range = {};
};

// The outcome of one exchange: a status and the whole body, or why there is none.
struct HttpResponse {
    enum class Failure {
        none,
        badAddress,  // not an http or https address
        connection,  // no connection, TLS refused, broken transfer
        timeout,
        tooLarge,   // the body passed HttpLimits::maxBodyBytes
        abandoned,  // HttpLimits::abandon turned true
    };

    Failure failure = Failure::none;
    // Set when received, and for tooLarge: the server answered, with more than was wanted.
    long status = 0;
    std::string body;

    bool received() const { return failure == Failure::none; }
    bool successful() const { return received() && status >= 200 && status < 300; }
};

// Synchronous web loading. Implementations are safe to call from several threads at once.
class HttpClient {
public:
    virtual ~HttpClient() = default;

    virtual HttpResponse get(const std::string& address, const HttpLimits& limits) = 0;
    // A POST whose body is form text (application/x-www-form-urlencoded).
    virtual HttpResponse postForm(const std::string& address, const std::string& form,
                                  const HttpLimits& limits) = 0;
};

// True for an address whose scheme is http or https (in any letter case) and that names a host.
bool isWebAddress(std::string_view address);
// True for an https address that names a host.
bool isSecureWebAddress(std::string_view address);

}  // namespace quorvi
