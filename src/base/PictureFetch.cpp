/*
 * Fetches a picture through three checks in turn, on the address, the response status and the
 * bytes, and gives null at the first that fails.
 */
#include "base/PictureFetch.h"

namespace quorvi {

std::shared_ptr<const ImageData> fetchPicture(HttpClient& http, const std::string& address,
                                              std::chrono::milliseconds timeout) {
    if (!isWebAddress(address)) {
        return nullptr;
    }
    HttpResponse response = http.get(address, {timeout, kPictureBodyLimit});
    if (!response.successful()) {
        return nullptr;
    }
    // The body is copied, so the picture does not depend on the response's lifetime.
    auto bytes = std::make_shared<ImageData>(response.body.begin(), response.body.end());
    if (!isPictureData(*bytes)) {
        return nullptr;
    }
    return bytes;
}

}  // namespace quorvi
