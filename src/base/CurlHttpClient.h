#pragma once

#include "base/HttpClient.h"

namespace quorvi {

// HttpClient over libcurl. Each exchange uses its own handle, so threads never share one. TLS
// certificates and host names are always verified; only http and https are spoken, redirects
// included.
class CurlHttpClient final : public HttpClient {
public:
    // libcurl is set up at the first exchange (curl_global_init, which starts its TLS library).
    // This does it ahead, on another thread, so that a start can do its other work meanwhile.
    static void preload();

    HttpResponse get(const std::string& address, const HttpLimits& limits) override;
    HttpResponse postForm(const std::string& address, const std::string& form,
                          const HttpLimits& limits) override;

private:
    HttpResponse perform(const std::string& address, const std::string* form,
                         const HttpLimits& limits);
};

}  // namespace quorvi
