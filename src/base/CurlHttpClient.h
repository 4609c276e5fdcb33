#pragma once

#include "base/HttpClient.h"

namespace quorvi {

// HttpClient over libcurl. Each exchange uses its own handle, so threads never share one. TLS
// certificates and host names are always verified; only http and https are spoken, redirects
// included.
class CurlHttpClient final : public HttpClient {
public:
    CurlHttpClient();

    HttpResponse get(const std::string& address, const HttpLimits& limits) override;
    HttpResponse postForm(const std::string& address, const std::string& form,
                          const HttpLimits& limits) override;

private:
    HttpResponse perform(const std::string& address, const std::string* form,
                         const HttpLimits& limits);
};

}  // namespace quorvi
