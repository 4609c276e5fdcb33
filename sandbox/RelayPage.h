#pragma once

#include <string_view>

namespace quorvi::sandbox {

// The files of web/auth/, built in when the sandbox is compiled.
extern const std::string_view kRelayPageHtml;    // index.html
extern const std::string_view kRelayPageScript;  // relay.js

}  // namespace quorvi::sandbox
