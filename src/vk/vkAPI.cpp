#include "vk/vkAPI.h"

#include "base/Log.h"
#include "base/LogMask.h"
#include "base/PercentEncoding.h"
#include "settings/Settings.h"

namespace quorvi {
namespace {

constexpr int kAuthorizationFailed = 5;
constexpr int kValidationRequired = 17;

// VK answers every method, errors included, with status 200: any other status is no answer.
bool isVkAnswer(const HttpResponse& response) {
    return response.successful();
}

// Only the track lists are large: every other answer gets the small cap.
std::size_t bodyLimit(const std::string& method) {
    return method == "audio.get" || method == "audio.search" ? kTrackListBodyLimit
                                                             : kSmallAnswerBodyLimit;
}

// Masks the value of every "access_token=" in an address.
std::string withoutTokenParameters(std::string text) {
    static constexpr std::string_view kName = "access_token=";
    for (std::size_t at = text.find(kName); at != std::string::npos;
         at = text.find(kName, at + kName.size())) {
        const std::size_t start = at + kName.size();
        const std::size_t end = text.find_first_of("&#", start);
        text.replace(start, (end == std::string::npos ? text.size() : end) - start, kLogMask);
    }
    return text;
}

// The body as it may be logged: VK echoes the request's parameters, the access token among them,
// in its error answers, and may carry one in an address. At most `budget` values are copied: the
// log keeps only the first kLogLineLimit bytes of a line and every value takes at least two of
// them, so a copy cut short still fills the line, and a huge answer is not copied whole.
Json masked(const Json& value, std::size_t& budget) {
    --budget;
    if (value.is_string()) {
        return withoutTokenParameters(value.get<std::string>());
    }
    if (value.is_array()) {
        Json copy = Json::array();
        for (auto element = value.begin(); element != value.end() && budget > 0; ++element) {
            copy.push_back(masked(*element, budget));
        }
        return copy;
    }
    if (value.is_object()) {
        const bool namesToken = stringMember(value, "key") == "access_token";
        Json copy = Json::object();
        for (auto element = value.begin(); element != value.end() && budget > 0; ++element) {
            if (element.key() == "access_token" || (namesToken && element.key() == "value")) {
                --budget;
                copy[element.key()] = kLogMask;
            } else {
                copy[element.key()] = masked(element.value(), budget);
            }
        }
        return copy;
    }
    return value;
}

}  // namespace

vkAPI::vkAPI(VkConfig config, Settings* settings, std::shared_ptr<HttpClient> http,
             std::shared_ptr<Browser> browser, PendingSignIns& signIns)
    : _config(std::move(config)),
      _settings(settings),
      _http(std::move(http)),
      _browser(std::move(browser)),
      _signIns(signIns) {}

std::optional<Json> vkAPI::requestVKAPI(const std::string& method, const Params& params) {
    return transfer(*_http, method, params);
}

std::optional<Json> vkAPI::transfer(HttpClient& http, const std::string& method,
                                    const Params& params) const {
    const std::string address = _config.methodEndpoint + method + "?" + formEncoded(params);
    HttpResponse response = http.get(address, {_config.requestTimeout, bodyLimit(method)});
    if (!isVkAnswer(response)) {
        return std::nullopt;
    }
    return parseJsonBody(std::move(response));
}

vkAPI::Params vkAPI::accountParams(Params params) {
    params["v"] = kApiVersion;
    addAccessToken(params);
    return params;
}

void vkAPI::addAccessToken(Params& params) {
    std::optional<std::string> token = _settings->settings()->token();
    if (!token) {
        logout();
        return;
    }
    params["access_token"] = *token;
}

std::optional<Json> vkAPI::audio_get() {
    return requestVKAPI("audio.get", accountParams({}));
}

vkAPI::Params vkAPI::searchParams(const std::string& query) {
    return {{"q", query}, {"auto_complete", "1"}, {"sort", "2"}, {"count", "150"}};
}

vkAPI::Params vkAPI::trackParams(std::int64_t owner_id, std::int64_t idTrack) {
    return {{"owner_id", std::to_string(owner_id)}, {"audio_id", std::to_string(idTrack)}};
}

std::optional<Json> vkAPI::audio_searchWithSearchQuery(const std::string& query) {
    return requestVKAPI("audio.search", accountParams(searchParams(query)));
}

bool vkAPI::changeList(const char* method, std::int64_t owner_id, std::int64_t idTrack) {
    return checkForErrorResponse(
        requestVKAPI(method, accountParams(trackParams(owner_id, idTrack))));
}

bool vkAPI::audio_addWithOwner_id(std::int64_t owner_id, std::int64_t idTrack) {
    return changeList("audio.add", owner_id, idTrack);
}

bool vkAPI::audio_deleteWithOwner_id(std::int64_t owner_id, std::int64_t idTrack) {
    return changeList("audio.delete", owner_id, idTrack);
}

std::optional<Json> vkAPI::users_get() {
    return requestVKAPI("users.get", profileParams());
}

vkAPI::Params vkAPI::profileParams() {
    const std::int64_t user_id = _settings->settings()->user_id();
    if (user_id == 0) {
        logout();
    }
    Params params{
        {"v", kApiVersion},
        {"user_ids", std::to_string(user_id)},
        {"fields", "photo_100"},
    };
    // VK answers no method without a token any more, a public profile included.
    if (std::optional<std::string> token = _settings->settings()->token()) {
        params["access_token"] = *token;
    }
    return params;
}

std::optional<std::vector<TrackItem>> vkAPI::ownTracks() {
    std::optional<Json> answer = audio_get();
    if (!checkForErrorResponse(answer)) {
        return std::nullopt;
    }
    return trackItems(std::move(*answer));
}

std::optional<std::vector<TrackItem>> vkAPI::foundTracks(const std::string& query) {
    std::optional<Json> answer = audio_searchWithSearchQuery(query);
    if (!checkForErrorResponse(answer)) {
        return std::nullopt;
    }
    return trackItems(std::move(*answer));
}

std::optional<std::int64_t> vkAPI::errorCode(const std::optional<Json>& body) {
    const Json* error = body && body->is_object() ? member(*body, "error") : nullptr;
    return error ? integerMember(*error, "error_code") : std::nullopt;
}

std::string vkAPI::errorMessage(const std::optional<Json>& body) const {
    const Json* error = body && body->is_object() ? member(*body, "error") : nullptr;
    if (!error || !error->is_object()) {
        return {};
    }
    return withoutSecrets(stringMember(*error, "error_msg").value_or(""),
                          {_settings->settings()->token().value_or("")});
}

bool vkAPI::checkForErrorResponse(const std::optional<Json>& body) {
    if (!body || !body->is_object()) {
        return false;
    }
    const Json* error = member(*body, "error");
    if (!error) {
        return true;
    }
    // The token expired or was revoked: it is of no more use, and the listener signs in again.
    if (integerMember(*error, "error_code") == kAuthorizationFailed &&
        _settings->settings()->token()) {
        const std::string message = errorMessage(body);
        log("VK refused the sign-in: " + message);
        if (vkAPIDelegate* delegate = _delegate) {
            delegate->signInRefused(message);
        }
        logout();
        return false;
    }
    if (integerMember(*error, "error_code") == kValidationRequired) {
        // The address comes from the network: only a secure web page goes to the browser.
        std::optional<std::string> redirect = stringMember(*error, "redirect_uri");
        if (redirect && isSecureWebAddress(*redirect)) {
            _browser->openURL(*redirect);
        }
        const std::optional<std::string> token = _settings->settings()->token();
        std::size_t budget = kLogLineLimit;
        log(withoutSecrets(jsonText(masked(*body, budget)), {token.value_or("")}));
    }
    return false;
}

}  // namespace quorvi
