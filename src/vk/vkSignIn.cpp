// vkAPI: signing in and out, and reading the sign-in result.
#include <cctype>
#include <limits>

#include "base/Log.h"
#include "base/PictureFetch.h"
#include "settings/Settings.h"
#include "vk/vkAPI.h"

namespace quorvi {
namespace {

// The leading decimal number of the text, an optional sign allowed after leading blanks; 0 when
// there are no digits. Too large a number stops at the nearest limit.
std::int64_t leadingInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max();
    const std::uint64_t limit = negative ? kMax + 1 : kMax;
    std::uint64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    if (negative) {
        return value == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                 : -static_cast<std::int64_t>(value);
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

std::string vkAPI::authorizeAddress() const {
    // The relay page goes in as it is: VK compares it with the address registered for the app.
    return _config.authorizePage + "?client_id=" + _config.appId +
           "&scope=audio,offline&redirect_uri=" + _config.relayPage + "&v=5.2&response_type=token";
}

void vkAPI::login() {
    log("Login");
    _browser->openURL(authorizeAddress());
}

void vkAPI::signup() {
    log("Singup");
    _browser->openURL(_config.webSite);
}

void vkAPI::logout() {
    log("Logut");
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

void vkAPI::parseAccessTokenAndUserIdFormString(std::string_view text) {
    const std::map<std::string, std::string> result = parseStringURL(text);
    auto token = result.find("access_token");
    auto user_id = result.find("user_id");
    if (token == result.end() || user_id == result.end()) {
        return;
    }
    std::shared_ptr<SettingsC> s = _settings->settings();
    s->setToken(token->second);
    s->setUser_id(leadingInteger(user_id->second));
    _settings->saveSettings();

    std::optional<std::string> first_name, last_name, photo;
    if (std::optional<Json> answer = users_get()) {
        const Json* users = member(*answer, "response");
        if (users && users->is_array() && !users->empty()) {
            const Json& user = users->front();
            first_name = stringMember(user, "first_name");
            last_name = stringMember(user, "last_name");
            photo = stringMember(user, "photo_100");
        }
    }
    std::shared_ptr<const ImageData> avatar =
        photo ? fetchPicture(*_http, *photo, _config.pictureTimeout) : nullptr;

    // users_get may have signed out (a user id of 0): the record to fill is the current one.
    s = _settings->settings();
    s->setFirst_name(first_name);
    s->setLast_name(last_name);
    s->setAvatar(std::move(avatar));
    _settings->saveSettings();
    if (vkAPIDelegate* delegate = _delegate) {
        delegate->finishAuthVK();
    }
}

}  // namespace quorvi
