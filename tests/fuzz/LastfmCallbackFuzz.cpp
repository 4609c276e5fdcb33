// The Last.fm sign-in callback text: read as a query for its token.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "lastfm/LastfmAPI.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> token = quorvi::LastfmAPI::callbackToken(text);
    if (token) {
        QUORVI_FUZZ_CHECK(text.front() == '?');
        QUORVI_FUZZ_CHECK(!token->empty());
        QUORVI_FUZZ_CHECK(token->find_first_of("&#=") == std::string::npos);
        // The token must be a raw slice of the query, with nothing decoded and nothing taken from
        // after '#'. Without a '#', find returns npos and substr keeps the whole text.
        QUORVI_FUZZ_CHECK(text.substr(0, text.find('#')).find("token=" + *token) !=
                          std::string_view::npos);
    }
    return 0;
}
