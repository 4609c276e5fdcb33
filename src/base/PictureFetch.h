#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "base/HttpClient.h"
#include "base/ImageData.h"

namespace quorvi {

// Fetches a picture whose address came from the network (an avatar, album art). Only http and
// https addresses are fetched, within the time-out and kPictureBodyLimit; an error status, or
// bytes that are not a picture, give no image (null).
std::shared_ptr<const ImageData> fetchPicture(HttpClient& http, const std::string& address,
                                              std::chrono::milliseconds timeout);

}  // namespace quorvi
