// vkAPI: signing in and out, and reading the sign-in result.
#include <limits>

#include "base/Log.h"
#include "base/PictureFetch.h"
#include "settings/Settings.h"
#include "vk/vkAPI.h"

namespace quorvi {
namespace {

// A VK user id written as VK writes it: decimal digits only, from 1 to the largest 64-bit integer.
// Anything else (a sign, blanks, trailing text, 0, too many digits) is no user id: read leniently
// it would be stored as 0 or as some other listener, and a user id of 0 makes the profile request
// sign the listener out in the middle of signing in.
std::optional<std::int64_t> plainUserId(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const unsigned digit = static_cast<unsigned>(c - '0');
        if (value > (kMax - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    if (value == 0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string_view::npos;
         at = text.find(separator, start)) {
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace

std::string vkAPI::authorizeAddress(const std::string& state) const {
    // The relay page goes in as it is: VK compares it with the address registered for the app.
    return _config.authorizePage + "?client_id=" + _config.appId +
           "&scope=audio,offline&redirect_uri=" + _config.relayPage + "&v=" + kApiVersion +
           "&response_type=token&state=" + state;
}

void vkAPI::login() {
    log("Login");
    std::optional<std::string> state = _signIns.beginVk();
    if (!state) {
        log("VK sign-in not started: no random state could be made");
        return;
    }
    _browser->openURL(authorizeAddress(*state));
}

void vkAPI::signup() {
    log("Singup");
    _browser->openURL(_config.webSite);
}

void vkAPI::logout() {
    log("Logut");
    ++_generation;
    std::shared_ptr<SettingsC> s = _settings->settings();
    s->setToken(std::nullopt);
    s->setUser_id(0);
    s->setFirst_name(std::nullopt);
    s->setLast_name(std::nullopt);
    s->setAvatar(nullptr);
    _settings->saveSettings();
    if (vkAPIDelegate* delegate = _delegate) {
        delegate->beginAuthVK();
    }
}

std::map<std::string, std::string> vkAPI::parseStringURL(std::string_view text) {
    std::map<std::string, std::string> table;
    for (std::string_view piece : split(text, '&')) {
        std::vector<std::string_view> parts = split(piece, '=');
        if (parts.size() < 2) {
            continue;
        }
        table[std::string(parts[0])] = std::string(parts[1]);
    }
    return table;
}

std::optional<vkAPI::SignInIdentity> vkAPI::signInIdentity(
    const std::map<std::string, std::string>& result) {
    auto token = result.find("access_token");
    auto user_id = result.find("user_id");
    if (token == result.end() || user_id == result.end() || token->second.empty()) {
        return std::nullopt;
    }
    std::optional<std::int64_t> id = plainUserId(user_id->second);
    if (!id) {
        return std::nullopt;
    }
    return SignInIdentity{token->second, *id};
}

void vkAPI::parseAccessTokenAndUserIdFormString(std::string_view text) {
    if (std::optional<Params> params = acceptSignIn(text)) {
        finishSignIn(fetchProfile(*_http, *params));
    }
}

std::optional<vkAPI::Params> vkAPI::acceptSignIn(std::string_view text) {
    const std::map<std::string, std::string> result = parseStringURL(text);
    const std::optional<SignInIdentity> identity = signInIdentity(result);
    if (!identity) {
        return std::nullopt;
    }
    // Any web page can open our scheme: a return is ours only with the state of a sign-in started
    // here, used once. What it carries is not logged.
    auto state = result.find("state");
    if (state == result.end() || !_signIns.finishVk(state->second)) {
        log("VK sign-in refused: it was not started by Quorvi");
        if (vkAPIDelegate* delegate = _delegate) {
            delegate->signInReturnRefused();
        }
        return std::nullopt;
    }
    ++_generation;
    std::shared_ptr<SettingsC> s = _settings->settings();
    s->setToken(identity->access_token);
    s->setUser_id(identity->user_id);
    _settings->saveSettings();
    return profileParams();
}

vkAPI::Profile vkAPI::fetchProfile(HttpClient& http, const Params& params) const {
    Profile profile;
    std::optional<std::string> photo;
    if (std::optional<Json> answer = transfer(http, "users.get", params)) {
        const Json* users = member(*answer, "response");
        if (users && users->is_array() && !users->empty()) {
            const Json& user = users->front();
            profile.first_name = stringMember(user, "first_name");
            profile.last_name = stringMember(user, "last_name");
            photo = stringMember(user, "photo_100");
        }
    }
    if (photo) {
        profile.avatar = fetchPicture(http, *photo, _config.pictureTimeout);
    }
    return profile;
}

void vkAPI::finishSignIn(Profile profile) {
    // The record to fill is the current one, whatever replaced it while the profile was fetched.
    std::shared_ptr<SettingsC> s = _settings->settings();
    s->setFirst_name(std::move(profile.first_name));
    s->setLast_name(std::move(profile.last_name));
    s->setAvatar(std::move(profile.avatar));
    _settings->saveSettings();
    if (vkAPIDelegate* delegate = _delegate) {
        delegate->finishAuthVK();
    }
}

}  // namespace quorvi
