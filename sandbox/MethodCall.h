#pragma once

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace quorvi::sandbox {

class SandboxServer;

// One request to a stand-in web method, with the sandbox that answers it.
struct MethodCall {
    const httplib::Request& request;
    SandboxServer& sandbox;

    // The first value of a query or form parameter, decoded.
    std::optional<std::string> param(const std::string& name) const {
        auto found = request.params.find(name);
        if (found == request.params.end()) {
            return std::nullopt;
        }
        return found->second;
    }
};

inline std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace quorvi::sandbox
