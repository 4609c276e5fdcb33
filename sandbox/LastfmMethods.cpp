#include "sandbox/LastfmMethods.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "sandbox/Covers.h"
#include "sandbox/SandboxServer.h"

namespace quorvi::sandbox {
namespace {

using nlohmann::json;

// Last.fm's error codes, as its API documents them.
constexpr int kInvalidMethod = 3;
constexpr int kInvalidToken = 4;
constexpr int kInvalidParameters = 6;
constexpr int kInvalidSession = 9;
constexpr int kInvalidApiKey = 10;
constexpr int kInvalidSignature = 13;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

// Last.fm's rule, written here on its own so that a fault in the client's signing shows: every
// parameter but format, callback and api_sig, ordered by name, as name then value, then the
// secret; the MD5 of that in lowercase hexadecimal.
std::string expectedSignature(const std::multimap<std::string, std::string>& params,
                              const std::string& secret) {
    std::vector<std::pair<std::string, std::string>> signed_;
    for (const auto& [name, value] : params) {
        if (name != "format" && name != "callback" && name != "api_sig") {
            signed_.emplace_back(name, value);
        }
    }
    std::stable_sort(signed_.begin(), signed_.end(),
                     [](const auto& a, const auto& b) { return lower(a.first) < lower(b.first); });
    std::string text;
    for (const auto& [name, value] : signed_) {
        text += name + value;
    }
    return md5Hex(text + secret);
}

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
    std::map<std::string, std::string> all() const {
        std::map<std::string, std::string> params;
        for (const auto& [name, value] : request.params) {
            params.emplace(name, value);
        }
        return params;
    }
};

struct Answer {
    json body;
    int status = 200;
};

Answer failure(int code, const std::string& message) {
    // Last.fm sends its errors with an error status: 403 for refused credentials, 400 otherwise.
    const bool refused = code == kInvalidToken || code == kInvalidSession ||
                         code == kInvalidApiKey || code == kInvalidSignature;
    return {json{{"error", code}, {"message", message}, {"links", json::array()}},
            refused ? 403 : 400};
}

std::optional<Answer> requireParams(const Call& call, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (!call.param(name) || call.param(name)->empty()) {
            return failure(kInvalidParameters,
                           std::string("Invalid parameters - Your request is missing the ") + name +
                               " parameter");
        }
    }
    return std::nullopt;
}

std::optional<Answer> checkSession(const Call& call) {
    const std::string key = call.param("sk").value_or("");
    const bool known = call.sandbox.state().with(
        [&](const SandboxData& data) { return data.lastfmSessions.count(key) > 0; });
    if (!known) {
        return failure(kInvalidSession, "Invalid session key - Please re-authenticate");
    }
    return std::nullopt;
}

Answer authGetSession(const Call& call) {
    if (auto missing = requireParams(call, {"token"})) {
        return *missing;
    }
    const std::string token = *call.param("token");
    auto session = call.sandbox.state().with([&](SandboxData& data) -> std::optional<json> {
        if (data.lastfmTokens.erase(token) == 0) {
            return std::nullopt;
        }
        // A session key of the same form as Last.fm's: 32 hexadecimal digits.
        const std::string key = md5Hex(token + std::to_string(data.lastfmSessions.size()));
        data.lastfmSessions[key] = data.lastfmUserName;
        return json{{"name", data.lastfmUserName}, {"key", key}, {"subscriber", 0}};
    });
    if (!session) {
        return failure(kInvalidToken, "Invalid authentication token supplied");
    }
    return {json{{"session", *session}}};
}

Answer trackUpdateNowPlaying(const Call& call) {
    if (auto missing = requireParams(call, {"artist", "track", "sk"})) {
        return *missing;
    }
    if (auto refused = checkSession(call)) {
        return *refused;
    }
    call.sandbox.state().with([&](SandboxData& data) {
        data.lastfmNowPlaying.push_back(call.all());
        return 0;
    });
    auto text = [](const std::string& value) { return json{{"corrected", "0"}, {"#text", value}}; };
    return {json{{"nowplaying",
                  {{"track", text(*call.param("track"))},
                   {"artist", text(*call.param("artist"))},
                   {"album", text("")},
                   {"albumArtist", text("")},
                   {"ignoredMessage", {{"code", "0"}, {"#text", ""}}}}}}};
}

Answer trackScrobble(const Call& call) {
    if (auto missing = requireParams(call, {"artist", "track", "timestamp", "sk"})) {
        return *missing;
    }
    if (auto refused = checkSession(call)) {
        return *refused;
    }
    call.sandbox.state().with([&](SandboxData& data) {
        data.lastfmScrobbles.push_back(call.all());
        return 0;
    });
    auto text = [](const std::string& value) { return json{{"corrected", "0"}, {"#text", value}}; };
    return {json{{"scrobbles",
                  {{"@attr", {{"accepted", 1}, {"ignored", 0}}},
                   {"scrobble",
                    {{"track", text(*call.param("track"))},
                     {"artist", text(*call.param("artist"))},
                     {"timestamp", *call.param("timestamp")},
                     {"ignoredMessage", {{"code", "0"}, {"#text", ""}}}}}}}}};
}

// Finds the track among everything the sandbox knows, ignoring letter case (autocorrect).
Answer trackGetInfo(const Call& call) {
    if (auto missing = requireParams(call, {"artist", "track"})) {
        return *missing;
    }
    const std::string artist = lower(*call.param("artist"));
    const std::string title = lower(*call.param("track"));
    std::optional<json> item = call.sandbox.state().with([&](const SandboxData& data) {
        for (const json& candidate : data.catalogue) {
            if (lower(candidate.value("artist", "")) == artist &&
                lower(candidate.value("title", "")) == title) {
                return std::optional<json>(candidate);
            }
        }
        return std::optional<json>();
    });
    if (!item) {
        return failure(kInvalidParameters, "Track not found");
    }
    const std::string name = item->value("title", "");
    const std::string artistName = item->value("artist", "");
    return {json{{"track",
                  {{"name", name},
                   {"duration", std::to_string(item->value("duration", 0) * 1000)},
                   {"artist", {{"name", artistName}}},
                   {"album",
                    {{"artist", artistName},
                     {"title", name + " (Single)"},
                     {"image", coverImageList(call.sandbox.baseUrl(), artistName, name)}}}}}}};
}

struct Method {
    std::function<Answer(const Call&)> handler;
    bool isSigned;
    bool mustPost;
};

Answer dispatch(const Call& call) {
    static const std::map<std::string, Method> kMethods = {
        {"auth.getSession", {authGetSession, true, false}},
        {"track.updateNowPlaying", {trackUpdateNowPlaying, true, true}},
        {"track.scrobble", {trackScrobble, true, true}},
        {"track.getInfo", {trackGetInfo, false, false}},
    };
    auto method = kMethods.find(call.param("method").value_or(""));
    if (method == kMethods.end()) {
        return failure(kInvalidMethod, "Invalid Method - No method with that name in this package");
    }
    if (method->second.mustPost && call.request.method != "POST") {
        return failure(kInvalidMethod, "Invalid Method - This method must be called with POST");
    }
    const Options& options = call.sandbox.options();
    if (call.param("api_key") != options.lastfmApiKey) {
        return failure(kInvalidApiKey,
                       "Invalid API key - You must be granted a valid key by last.fm");
    }
    if (method->second.isSigned &&
        call.param("api_sig") !=
            expectedSignature(call.request.params, options.lastfmSharedSecret)) {
        return failure(kInvalidSignature, "Invalid method signature supplied");
    }
    return method->second.handler(call);
}

void answer(const httplib::Request& request, httplib::Response& response, SandboxServer& sandbox) {
    const Call call{request, sandbox};
    const std::string method = call.param("method").value_or("");
    auto canned = sandbox.state().with([&](const SandboxData& data) {
        auto found = data.lastfmCannedAnswers.find(method);
        return found == data.lastfmCannedAnswers.end() ? nullptr : found->second;
    });
    if (canned) {
        response.set_content(*canned, "application/json");
        return;
    }
    Answer result = dispatch(call);
    response.status = result.status;
    if (call.param("format") == "json") {
        response.set_content(result.body.dump(), "application/json");
    } else {
        // Without format=json Last.fm answers XML, which a JSON reader cannot take.
        response.set_content("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"" +
                                 std::string(result.status == 200 ? "ok" : "failed") + "\"/>\n",
                             "text/xml");
    }
}

}  // namespace

void registerLastfmMethods(httplib::Server& http, SandboxServer& sandbox) {
    auto handler = [&sandbox](const httplib::Request& request, httplib::Response& response) {
        answer(request, response, sandbox);
    };
    http.Get("/2.0/", handler);
    http.Post("/2.0/", handler);
}

}  // namespace quorvi::sandbox
