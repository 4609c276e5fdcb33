/*
 * Answers /method/<name>, by GET or form POST, with JSON shaped like VK's, reading and changing
 * the sandbox's shared state. answer() first handles what bypasses the methods (a cut connection,
 * a canned body), then goes through the refusals in a fixed order and only at the end calls the
 * method's function from a table. Those functions return an Answer, which answer() alone turns
 * into a "response" or "error" body. Each one checks the token before anything else, against the
 * tokens held in the state.
 */
#include "sandbox/VkMethods.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "sandbox/FormPosts.h"
#include "sandbox/Library.h"
#include "sandbox/MethodCall.h"
#include "sandbox/SandboxServer.h"

namespace quorvi::sandbox {
namespace {

using nlohmann::json;

// VK's error codes, as its API documents them.
constexpr int kUnknownMethod = 3;
constexpr int kAuthorizationFailed = 5;
constexpr int kTooManyRequests = 6;
constexpr int kInvalidRequest = 8;
constexpr int kCaptchaNeeded = 14;
constexpr int kAccessDenied = 15;
constexpr int kValidationRequired = 17;
constexpr int kInvalidParameter = 100;
constexpr int kInvalidUserId = 113;

using Call = MethodCall;

// What a method answers: the "response" member, or an error code and message.
struct Answer {
    // Sent only while errorCode is 0; with any other code it is ignored and the message goes out
    // instead.
    json response;
    int errorCode = 0;
    std::string errorMessage;
    std::string captchaImage = {};  // with error 14: the picture to solve
};

Answer success(json response) {
    return {std::move(response), 0, {}};
}

Answer failure(int code, std::string message) {
    return {json(), code, std::move(message)};
}

// VK has refused versions below 5.81 since 2021, with these words.
constexpr int kOldestVersion[] = {5, 81};
constexpr const char* kVersionTooOld =
    "Invalid request: versions below 5.81 are deprecated. Version param should be passed as "
    "\"v\". \"version\" param is invalid and not supported. For more information go to "
    "https://vk.com/dev/constant_version_updates";

// "major.minor" read as two numbers; none for anything else.
std::optional<std::pair<int, int>> version(const std::string& text) {
    int major = 0, minor = 0;
    const char* end = text.data() + text.size();
    auto [dot, error] = std::from_chars(text.data(), end, major);
    // The order of these tests matters: *dot may be read only once dot is known not to be the end.
    if (error != std::errc() || dot == end || *dot != '.') {
        return std::nullopt;
    }
    auto [last, error2] = std::from_chars(dot + 1, end, minor);
    // Digits must run to the end of the text, so "5.131" gives 5 and 131 while "5.131.1" and "5."
    // give none.
    if (error2 != std::errc() || last != end) {
        return std::nullopt;
    }
    return std::pair{major, minor};
}

// Compares the parts as whole numbers, not as a decimal: 5.131 is newer than 5.81, and 5.9 is
// older. Text that isn't a version counts as too old.
bool versionTooOld(const std::string& text) {
    std::optional<std::pair<int, int>> asked = version(text);
    return !asked || *asked < std::pair{kOldestVersion[0], kOldestVersion[1]};
}

// None for a missing or empty parameter, for trailing characters such as "12a" and for a number
// past 64 bits. A minus sign is accepted, so negative ids get through.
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

// Both ids must agree, as the audio id alone isn't taken to identify a track. A missing one reads
// as 0 instead of throwing.
bool sameTrack(const json& item, std::int64_t ownerId, std::int64_t audioId) {
    return item.value("owner_id", std::int64_t{0}) == ownerId &&
           item.value("id", std::int64_t{0}) == audioId;
}

// Methods that act for the listener need one of the tokens the sign-in page issued.
std::optional<Answer> checkToken(const Call& call) {
    // A value returned here is the refusal to pass on; none means the call may go ahead.
    std::optional<std::string> token = call.param("access_token");
    if (!token) {
        return failure(kAuthorizationFailed, "User authorization failed: no access_token passed.");
    }
    // Looked up at every call, so clearing vkTokens makes all tokens issued until then fail from
    // the next check on.
    const bool known = call.sandbox.state().with(
        [&](const SandboxData& data) { return data.vkTokens.count(*token) > 0; });
    if (!known) {
        return failure(kAuthorizationFailed,
                       "User authorization failed: invalid access_token (4).");
    }
    return std::nullopt;
}

// The tracks with their stream addresses as VK hands them out now: signed to expire when the
// sandbox is told so.
json handedOut(json tracks, SandboxServer& sandbox) {
    // Works on the caller's own copy, so the stored tracks keep their plain addresses and each
    // call counts the time afresh: handed out at second 1000 with 60 set, an address gets 1060.
    // With 0 the tracks pass through unchanged.
    const int seconds = sandbox.state().with(
        [](const SandboxData& data) { return data.faults.streamsExpireSeconds; });
    if (seconds > 0) {
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        for (json& track : tracks) {
            track = withExpiry(std::move(track), now + seconds);
        }
    }
    return tracks;
}

Answer audioGet(const Call& call) {
    if (auto denied = checkToken(call)) {
        return *denied;
    }
    // Copied out first, because handedOut enters the state itself.
    json library = call.sandbox.state().with([](const SandboxData& data) { return data.library; });
    // Taken before the move below, after which the library can no longer be counted.
    const std::size_t count = library.size();
    return success(json{{"count", count}, {"items", handedOut(std::move(library), call.sandbox)}});
}

Answer audioSearch(const Call& call) {
    if (auto denied = checkToken(call)) {
        return *denied;
    }
    std::optional<std::string> query = call.param("q");
    // Only a missing q is refused. An empty one is found in any text and so matches the whole
    // catalogue.
    if (!query) {
        return failure(kInvalidParameter,
                       "One of the parameters specified was missing or invalid: q is undefined");
    }
    // At most 300 tracks and 30 by default: "500" gives 300, "-4" gives 0, and "abc" isn't a
    // number and gives 30.
    const std::size_t count = static_cast<std::size_t>(
        std::clamp<std::int64_t>(integer(call.param("count")).value_or(30), 0, 300));
    const std::string wanted = lowerCase(*query);
    json catalogue =
        call.sandbox.state().with([](const SandboxData& data) { return data.catalogue; });
    json found = json::array();
    std::size_t total = 0;
    for (json& item : catalogue) {
        // Artist and title are searched as one text, so a query may run across both, but its words
        // must stand in that order.
        const std::string text = lowerCase(item.value("artist", std::string()) + " " +
                                           item.value("title", std::string()));
        if (text.find(wanted) == std::string::npos) {
            continue;
        }
        // Counts each match, also those beyond `count`, so the answer tells the caller how many
        // there are in all.
        ++total;
        if (found.size() < count) {
            // Moving is fine here, since the catalogue is this call's own copy.
            found.push_back(std::move(item));
        }
    }
    return success(json{{"count", total}, {"items", handedOut(std::move(found), call.sandbox)}});
}

// A change to the listener's list needs a token and the track's two ids.
std::optional<Answer> readTrackChange(const Call& call, std::int64_t& ownerId,
                                      std::int64_t& audioId) {
    // ownerId and audioId are written only on success; after a refusal they keep the caller's
    // values.
    if (auto denied = checkToken(call)) {
        return denied;
    }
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
    std::int64_t ownerId = 0, audioId = 0;
    if (auto refused = readTrackChange(call, ownerId, audioId)) {
        return *refused;
    }
    // Looking up and inserting share one callback, so the list that was checked is the list that
    // is changed.
    return call.sandbox.state().with([&](SandboxData& data) {
        auto match = [&](const json& item) { return sameTrack(item, ownerId, audioId); };
        auto source = std::find_if(data.catalogue.begin(), data.catalogue.end(), match);
        if (source == data.catalogue.end()) {
            return failure(kInvalidParameter,
                           "One of the parameters specified was missing or invalid: no such audio");
        }
        // Newly added tracks come first in the listener's list, as on VK.
        if (std::none_of(data.library.begin(), data.library.end(), match)) {
            // A track already in the list isn't added twice, yet the call still succeeds. The copy
            // keeps the catalogue's ids, which is how audio.delete finds it again.
            data.library.insert(data.library.begin(), *source);
        }
        return success(json(audioId));
    });
}

Answer audioDelete(const Call& call) {
    std::int64_t ownerId = 0, audioId = 0;
    if (auto refused = readTrackChange(call, ownerId, audioId)) {
        return *refused;
    }
    return call.sandbox.state().with([&](SandboxData& data) {
        auto found = std::find_if(data.library.begin(), data.library.end(), [&](const json& item) {
            return sameTrack(item, ownerId, audioId);
        });
        // Must come before erase, which may not be given the end iterator. Deleting the same track
        // twice therefore fails the second time with error 15.
        if (found == data.library.end()) {
            return failure(kAccessDenied, "Access denied: the audio is not in the list");
        }
        data.library.erase(found);
        return success(json(1));
    });
}

// Like every method of VK's current versions, even a public profile needs a token.
Answer usersGet(const Call& call) {
    if (auto denied = checkToken(call)) {
        return *denied;
    }
    // Read as a single id: a missing value or a list such as "1,2" isn't an integer and ends in
    // error 113.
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
        // An array even for one user, as VK answers this method.
        return success(json::array({user}));
    });
}

// The method comes from the path and isn't among the request's parameters, so it is put in by
// hand.
json requestParams(const httplib::Request& request, const std::string& method) {
    json params = json::array({{{"key", "method"}, {"value", method}}});
    for (const auto& [name, value] : request.params) {
        params.push_back({{"key", name}, {"value", value}});
    }
    return params;
}

// A fault the switches ask of this call, if any: error 6 or 14 once, or the tokens revoked once
// the calls before it are made.
std::optional<Answer> switchedFault(SandboxServer& sandbox, const std::string& base) {
    return sandbox.state().with([&](SandboxData& data) -> std::optional<Answer> {
        Faults& faults = data.faults;
        // -1 means no revoking is pending. With 1 set, the first call lowers it to 0 and goes
        // through; the second clears the tokens and, as this runs before the method, already fails
        // with error 5. Going back to -1 lets tokens issued afterwards live.
        if (faults.vkCallsBeforeRevoke == 0) {
            data.vkTokens.clear();
            faults.vkCallsBeforeRevoke = -1;
        } else if (faults.vkCallsBeforeRevoke > 0) {
            --faults.vkCallsBeforeRevoke;
        }
        // Each flag is cleared as it is used. With both set, this call gets error 6 and the next
        // one error 14. The revoke count above goes down even for a call answered this way.
        if (faults.vkTooManyRequestsOnce) {
            faults.vkTooManyRequestsOnce = false;
            return failure(kTooManyRequests, "Too many requests per second");
        }
        if (faults.vkCaptchaOnce) {
            faults.vkCaptchaOnce = false;
            Answer captcha = failure(kCaptchaNeeded, "Captcha needed");
            // The sid is the same number answer() sends as captcha_sid.
            captcha.captchaImage = base + "/captcha.php?sid=239633676097&s=1";
            return captcha;
        }
        return std::nullopt;
    });
}

void answer(const httplib::Request& request, httplib::Response& response, SandboxServer& sandbox) {
    // The part of the path caught by the group in the route's pattern.
    const std::string method = request.matches[1];
    const bool down =
        sandbox.state().with([](const SandboxData& data) { return data.faults.vkDown; });
    // Being down is tested first, so such a call is cut off without waiting. A false from hold
    // ends the call the same way.
    if (down || !sandbox.hold(Service::vk)) {
        return cutShort(response);
    }
    auto canned = sandbox.state().with([&](const SandboxData& data) {
        auto found = data.vkCannedAnswers.find(method);
        return found == data.vkCannedAnswers.end() ? nullptr : found->second;
    });
    // A canned body goes out as it stands, before the token or version is looked at, and uses up
    // none of the one-time faults below.
    if (canned) {
        response.set_content(*canned, "application/json; charset=utf-8");
        return;
    }
    auto redirect = sandbox.state().with([](SandboxData& data) {
        std::optional<std::string> address;
        // Swapping with an empty value takes the address and clears it in one step, so a single
        // call gets the validation error.
        address.swap(data.vkValidationRedirect);
        return address;
    });

    Answer result;
    // Built once, at the first call that gets this far. A new method needs an entry here, or it is
    // answered with error 3.
    static const std::map<std::string, std::function<Answer(const Call&)>> kMethods = {
        {"audio.get", audioGet},       {"audio.search", audioSearch}, {"audio.add", audioAdd},
        {"audio.delete", audioDelete}, {"users.get", usersGet},
    };
    const Call call{request, sandbox};
    auto handler = kMethods.find(method);
    std::optional<Answer> fault;
    // The first refusal that applies wins. switchedFault stands last because it changes state: a
    // call with an unknown method or a bad version neither uses up a one-time fault nor counts
    // towards the revoking.
    if (redirect) {
        result = failure(kValidationRequired,
                         "Validation required: please open redirect_uri in browser");
    } else if (handler == kMethods.end()) {
        result = failure(kUnknownMethod, "Unknown method passed");
    } else if (!call.param("v")) {
        result = failure(kInvalidRequest, "Invalid request: v (version) is required");
    } else if (versionTooOld(*call.param("v"))) {
        result = failure(kInvalidRequest, kVersionTooOld);
    } else if ((fault = switchedFault(sandbox, sandbox.baseUrl()))) {
        result = *fault;
    } else {
        // The handler is known to exist here, as the end iterator was dealt with above.
        result = handler->second(call);
    }

    json body;
    if (result.errorCode == 0) {
        body = {{"response", std::move(result.response)}};
    } else {
        json error{{"error_code", result.errorCode},
                   {"error_msg", result.errorMessage},
                   {"request_params", requestParams(request, method)}};
        // Goes with error 17 alone, since a taken redirect always leads to that branch.
        if (redirect) {
            error["redirect_uri"] = *redirect;
        }
        if (!result.captchaImage.empty()) {
            error["captcha_sid"] = "239633676097";
            error["captcha_img"] = result.captchaImage;
        }
        body = {{"error", std::move(error)}};
    }
    // VK answers errors too with status 200.
    response.set_content(body.dump(), "application/json; charset=utf-8");
}

}  // namespace

// The handler keeps a reference to the sandbox, which must therefore outlive the server's use of
// these routes.
void registerVkMethods(httplib::Server& http, SandboxServer& sandbox) {
    auto handler = [&sandbox](const httplib::Request& request, httplib::Response& response) {
        answer(request, response, sandbox);
    };
    // The group takes one path segment: /method/audio.get gives "audio.get", and a further slash
    // doesn't match.
    http.Get("/method/([^/]+)", handler);
    postForms(http, "/method/([^/]+)", handler);
}

}  // namespace quorvi::sandbox
