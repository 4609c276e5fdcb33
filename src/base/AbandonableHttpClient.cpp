/*
 * Passes requests to the wrapped client with this object's abandon flag put into their limits, and
 * answers them itself once the flag is set.
 */
#include "base/AbandonableHttpClient.h"

namespace quorvi {
namespace {

HttpResponse abandonedResponse() {
    HttpResponse response;
    response.failure = HttpResponse::Failure::abandoned;
    return response;
}

}  // namespace

AbandonableHttpClient::AbandonableHttpClient(std::shared_ptr<HttpClient> inner)
    : _inner(std::move(inner)) {}

HttpLimits AbandonableHttpClient::withFlag(const HttpLimits& limits) const {
    HttpLimits own = limits;
    // Replaces any flag the caller had set. The pointer leads into this object, which must
    // therefore outlive the exchange.
    own.abandon = &_abandoned;
    return own;
}

HttpResponse AbandonableHttpClient::get(const std::string& address, const HttpLimits& limits) {
    // A flag set just after this test still reaches the exchange through the pointer in its
    // limits.
    if (_abandoned) {
        return abandonedResponse();
    }
    return _inner->get(address, withFlag(limits));
}

HttpResponse AbandonableHttpClient::postForm(const std::string& address, const std::string& form,
                                             const HttpLimits& limits) {
    if (_abandoned) {
        return abandonedResponse();
    }
    return _inner->postForm(address, form, withFlag(limits));
}

}  // namespace quorvi
