#include "sandbox/VkMethods.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <optional>
#include <string>

#include "sandbox/SandboxServer.h"

namespace quorvi::sandbox {
namespace {

using nlohmann::json;

// VK's error codes, as its API documents them.
constexpr int kUnknownMethod = 3;
constexpr int kAuthorizationFailed = 5;
constexpr int kInvalidRequest = 8;
constexpr int kAccessDenied = 15;
constexpr int kValidationRequired = 17;
constexpr int kInvalidParameter = 100;
constexpr int kInvalidUserId = 113;

struct Call {
    const httplib::Request& request;
    SandboxServer& sandbox;

    std::optional<std::string> param(const std::string& name) const {
        auto found = request.params.find(name);
        if (found == request.params.end()) {
            return std::nullopt;
        }
        return found->second;
    }
};

// What a method answers: the "response" member, or an error code and message.
struct Answer {
    json response;
    int errorCode = 0;
    std::string errorMessage;
};

Answer success(json response) {
    return {std::move(response), 0, {}};
}

Answer failure(int code, std::string message) {
    return {json(), code, std::move(message)};
}

std::optional<std::int64_t> integer(const std::optional<std::string>& text) {
    if (!text || text->empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size()) {
        return std::nullopt;
    }
    return value;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool sameTrack(const json& item, std::int64_t ownerId, std::int64_t audioId) {
    return item.value("owner_id", std::int64_t{0}) == ownerId &&
           item.value("id", std::int64_t{0}) == audioId;
}

// Methods that act for the listener need one of the tokens the sign-in page issued.
std::optional<Answer> checkToken(const Call& call) {
    std::optional<std::string> token = call.param("access_token");
    if (!token) {
        return failure(kAuthorizationFailed, "User authorization failed: no access_token passed.");
    }
    const bool known = call.sandbox.state().with(
        [&](const SandboxData& data) { return data.vkTokens.count(*token) > 0; });
    if (!known) {
        return failure(kAuthorizationFailed,
                       "User authorization failed: invalid access_token (4).");
    }
    return std::nullopt;
}

Answer audioGet(const Call& call) {
    if (auto denied = checkToken(call)) {
        return *denied;
    }
    json library = call.sandbox.state().with([](const SandboxData& data) { return data.library; });
    return success(json{{"count", library.size()}, {"items", std::move(library)}});
}

Answer audioSearch(const Call& call) {
    if (auto denied = checkToken(call)) {
        return *denied;
    }
    std::optional<std::string> query = call.param("q");
    if (!query) {
        return failure(kInvalidParameter,
                       "One of the parameters specified was missing or invalid: q is undefined");
    }
    const std::size_t count = static_cast<std::size_t>(
        std::clamp<std::int64_t>(integer(call.param("count")).value_or(30), 0, 300));
    const std::string wanted = lower(*query);
    json catalogue =
        call.sandbox.state().with([](const SandboxData& data) { return data.catalogue; });
    json found = json::array();
    std::size_t total = 0;
    for (json& item : catalogue) {
        const std::string text =
            lower(item.value("artist", std::string()) + " " + item.value("title", std::string()));
        if (text.find(wanted) == std::string::npos) {
            continue;
        }
        ++total;
        if (found.size() < count) {
            found.push_back(std::move(item));
        }
    }
    return success(json{{"count", total}, {"items", std::move(found)}});
}

std::optional<Answer> readTrackIds(const Call& call, std::int64_t& ownerId, std::int64_t& audioId) {
    auto owner = integer(call.param("owner_id"));
    auto audio = integer(call.param("audio_id"));
    if (!owner || !audio) {
        return failure(kInvalidParameter,
                       "One of the parameters specified was missing or invalid: owner_id and "
                       "audio_id must be integers");
    }
    ownerId = *owner;
    audioId = *audio;
    return std::nullopt;
}

Answer audioAdd(const Call& call) {
    if (auto denied = checkToken(call)) {
        return *denied;
    }
    std::int64_t ownerId = 0, audioId = 0;
    if (auto invalid = readTrackIds(call, ownerId, audioId)) {
        return *invalid;
    }
    return call.sandbox.state().with([&](SandboxData& data) {
        auto match = [&](const json& item) { return sameTrack(item, ownerId, audioId); };
        auto source = std::find_if(data.catalogue.begin(), data.catalogue.end(), match);
        if (source == data.catalogue.end()) {
            return failure(kInvalidParameter,
                           "One of the parameters specified was missing or invalid: no such audio");
        }
        // Newly added tracks come first in the listener's list, as on VK.
        if (std::none_of(data.library.begin(), data.library.end(), match)) {
            data.library.insert(data.library.begin(), *source);
        }
        return success(json(audioId));
    });
}

Answer audioDelete(const Call& call) {
    if (auto denied = checkToken(call)) {
        return *denied;
    }
    std::int64_t ownerId = 0, audioId = 0;
    if (auto invalid = readTrackIds(call, ownerId, audioId)) {
        return *invalid;
    }
    return call.sandbox.state().with([&](SandboxData& data) {
        auto found = std::find_if(data.library.begin(), data.library.end(), [&](const json& item) {
            return sameTrack(item, ownerId, audioId);
        });
        if (found == data.library.end()) {
            return failure(kAccessDenied, "Access denied: the audio is not in the list");
        }
        data.library.erase(found);
        return success(json(1));
    });
}

// Needs no token: a profile is public.
Answer usersGet(const Call& call) {
    std::optional<std::int64_t> wanted = integer(call.param("user_ids"));
    const bool withPhoto = call.param("fields").value_or("").find("photo_100") != std::string::npos;
    return call.sandbox.state().with([&](const SandboxData& data) {
        if (!wanted || *wanted != data.userId) {
            return failure(kInvalidUserId, "Invalid user id");
        }
        json user{
            {"id", data.userId}, {"first_name", data.firstName}, {"last_name", data.lastName}};
        if (withPhoto) {
            user["photo_100"] = data.photo100;
        }
        return success(json::array({user}));
    });
}

json requestParams(const httplib::Request& request, const std::string& method) {
    json params = json::array({{{"key", "method"}, {"value", method}}});
    for (const auto& [name, value] : request.params) {
        params.push_back({{"key", name}, {"value", value}});
    }
    return params;
}

void answer(const httplib::Request& request, httplib::Response& response, SandboxServer& sandbox) {
    const std::string method = request.matches[1];
    auto canned = sandbox.state().with([&](const SandboxData& data) {
        auto found = data.vkCannedAnswers.find(method);
        return found == data.vkCannedAnswers.end() ? nullptr : found->second;
    });
    if (canned) {
        response.set_content(*canned, "application/json; charset=utf-8");
        return;
    }
    auto redirect = sandbox.state().with([](SandboxData& data) {
        std::optional<std::string> address;
        address.swap(data.vkValidationRedirect);
        return address;
    });

    Answer result;
    static const std::map<std::string, std::function<Answer(const Call&)>> kMethods = {
        {"audio.get", audioGet},       {"audio.search", audioSearch}, {"audio.add", audioAdd},
        {"audio.delete", audioDelete}, {"users.get", usersGet},
    };
    const Call call{request, sandbox};
    auto handler = kMethods.find(method);
    if (redirect) {
        result = failure(kValidationRequired,
                         "Validation required: please open redirect_uri in browser");
    } else if (handler == kMethods.end()) {
        result = failure(kUnknownMethod, "Unknown method passed");
    } else if (!call.param("v")) {
        result = failure(kInvalidRequest, "Invalid request: v (version) is required");
    } else {
        result = handler->second(call);
    }

    json body;
    if (result.errorCode == 0) {
        body = {{"response", std::move(result.response)}};
    } else {
        json error{{"error_code", result.errorCode},
                   {"error_msg", result.errorMessage},
                   {"request_params", requestParams(request, method)}};
        if (redirect) {
            error["redirect_uri"] = *redirect;
        }
        body = {{"error", std::move(error)}};
    }
    // VK answers errors too with status 200.
    response.set_content(body.dump(), "application/json; charset=utf-8");
}

}  // namespace

void registerVkMethods(httplib::Server& http, SandboxServer& sandbox) {
    auto handler = [&sandbox](const httplib::Request& request, httplib::Response& response) {
        answer(request, response, sandbox);
    };
    http.Get("/method/([^/]+)", handler);
    http.Post("/method/([^/]+)", handler);
}

}  // namespace quorvi::sandbox
