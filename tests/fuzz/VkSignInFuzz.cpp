// The VK sign-in text the relay page hands over: read into name=value pairs, then into the
// identity that may be stored.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "vk/vkAPI.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::map<std::string, std::string> result = quorvi::vkAPI::parseStringURL(text);
    for (const auto& [name, value] : result) {
        // The split uses up both separators, so neither may remain in a name or a value.
        QUORVI_FUZZ_CHECK(name.find_first_of("&=") == std::string::npos);
        QUORVI_FUZZ_CHECK(value.find_first_of("&=") == std::string::npos);
    }
    const std::optional<quorvi::vkAPI::SignInIdentity> identity =
        quorvi::vkAPI::signInIdentity(result);
    if (identity) {
        QUORVI_FUZZ_CHECK(!identity->access_token.empty());
        QUORVI_FUZZ_CHECK(identity->access_token == result.at("access_token"));
        QUORVI_FUZZ_CHECK(identity->user_id >= 1);
        const std::string& written = result.at("user_id");
        // to_string writes no leading zeros, so they are dropped from the received text before
        // comparing: "007" becomes "7" and must match the id 7. A sign, a space or trailing text
        // would stay in digits and break the equality.
        const std::string digits = written.substr(written.find_first_not_of('0'));
        QUORVI_FUZZ_CHECK(std::to_string(identity->user_id) == digits);
    }
    return 0;
}
