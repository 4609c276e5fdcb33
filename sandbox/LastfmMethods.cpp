/*
 * Answers the Last.fm calls the sandbox imitates and keeps what they send in the shared
 * SandboxData. A request enters through answer, which first applies the switches that override
 * normal behaviour, then passes it to dispatch; that checks the method, verb, API key and
 * signature before running a handler. Handlers check their parameters and session before they
 * change any state, and return an Answer that answer turns into the HTTP response. A session key
 * made by authGetSession is what the now-playing and scrobble calls must present as sk.
 */
#include "sandbox/LastfmMethods.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/Covers.h"
#include "sandbox/FormPosts.h"
#include "sandbox/MethodCall.h"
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
constexpr int kTemporaryError = 16;
// The ignoredMessage code of a scrobble past the account's daily limit.
constexpr int kDailyLimitIgnored = 5;
// Last.fm takes at most this many scrobbles in one call.
constexpr int kMostScrobbles = 50;

// Two lowercase digits per byte, so the 16 bytes of an MD5 give 32 characters; pair has room for
// the two and the terminator.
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
    // The multimap is already in byte order, which puts capitals before small letters; this orders
    // names without regard to case and leaves equal names in their earlier order. Comparison is by
    // character, not by number: artist[10] comes before artist[1], because 0 sorts before the
    // closing bracket.
    std::stable_sort(signed_.begin(), signed_.end(), [](const auto& a, const auto& b) {
        return lowerCase(a.first) < lowerCase(b.first);
    });
    std::string text;
    // Nothing separates the parts: a=1 and b=2 with the secret xyz are hashed as a1b2xyz.
    for (const auto& [name, value] : signed_) {
        text += name + value;
    }
    return md5Hex(text + secret);
}

using Call = MethodCall;

// Every parameter of the call, the first value of each.
std::map<std::string, std::string> allParams(const Call& call) {
    std::map<std::string, std::string> params;
    for (const auto& [name, value] : call.request.params) {
        // emplace leaves an existing name alone, so later repeats are dropped here, whereas
        // expectedSignature covers every repeat.
        params.emplace(name, value);
    }
    return params;
}

// What a handler returns: the JSON to send and its HTTP status. A handler that gives only a body
// answers 200.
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

// Returns the failure for the first name that is absent or empty, or nothing when the call may go
// on. Callers rely on it to dereference call.param for these names without another test.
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

// Returns a failure for an unknown session key, and for every key while the lastfmSessionInvalid
// switch is on. The sessions themselves stay in place, so they work again once the switch is off.
std::optional<Answer> checkSession(const Call& call) {
    const std::string key = call.param("sk").value_or("");
    const bool known = call.sandbox.state().with([&](const SandboxData& data) {
        return !data.faults.lastfmSessionInvalid && data.lastfmSessions.count(key) > 0;
    });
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
        // erase reports how many entries it removed, so one step both checks the token and spends
        // it; a second call with the same token gets error 4.
        if (data.lastfmTokens.erase(token) == 0) {
            return std::nullopt;
        }
        // A session key of the same form as Last.fm's: 32 hexadecimal digits.
        const std::string key = md5Hex(token + std::to_string(data.lastfmSessions.size()));
        // The user name stored under the key is what take later reads as the scrobble's account.
        data.lastfmSessions[key] = data.lastfmUserName;
        return json{{"name", data.lastfmUserName}, {"key", key}, {"subscriber", 0}};
    });
    if (!session) {
        return failure(kInvalidToken, "Invalid authentication token supplied");
    }
    return {json{{"session", *session}}};
}

Answer trackUpdateNowPlaying(const Call& call) {
    // The parameters come before the session, so a call without sk gets error 6 and one with an
    // unknown sk gets error 9. Only a call that passes both is recorded.
    if (auto missing = requireParams(call, {"artist", "track", "sk"})) {
        return *missing;
    }
    if (auto refused = checkSession(call)) {
        return *refused;
    }
    call.sandbox.state().with([&](SandboxData& data) {
        data.lastfmNowPlaying.push_back(allParams(call));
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

// The scrobbles of a call, a batch of "artist[0]", "track[0]", ... (Quorvi sends no other form),
// each with its parameters named without the index. None when one lacks what it needs.
std::optional<std::vector<std::map<std::string, std::string>>> scrobblesOf(const Call& call) {
    std::vector<std::map<std::string, std::string>> scrobbles;
    const std::map<std::string, std::string> all = allParams(call);
    // Indexes must run from 0 without a gap: the first missing artist ends the batch, so artist[0]
    // and artist[2] alone make one scrobble. Nothing from index 50 on is read.
    for (int i = 0; i < kMostScrobbles; ++i) {
        const std::string index = "[" + std::to_string(i) + "]";
        if (!call.param("artist" + index)) {
            break;
        }
        std::map<std::string, std::string> one;
        for (const auto& [name, value] : all) {
            // The opening bracket is part of the match, so [1] does not also pick up track[11].
            // For index 1, track[1] is stored as track.
            if (name.ends_with(index)) {
                one[name.substr(0, name.size() - index.size())] = value;
            } else if (name.find('[') == std::string::npos) {
                // Names without an index, such as sk, are shared by every scrobble of the batch;
                // take needs sk there. A plain artist sorts before artist[0] in the map, so the
                // indexed value overwrites it.
                one[name] = value;
            }
        }
        scrobbles.push_back(std::move(one));
    }
    for (const auto& one : scrobbles) {
        // One incomplete scrobble refuses the whole batch, and this happens before any of it is
        // stored.
        for (const char* needed : {"artist", "track", "timestamp"}) {
            auto found = one.find(needed);
            if (found == one.end() || found->second.empty()) {
                return std::nullopt;
            }
        }
    }
    if (scrobbles.empty()) {
        return std::nullopt;
    }
    return scrobbles;
}

// Keeps a scrobble as Last.fm does: the same artist, track, time and account count once, and the
// sandbox remembers how many times it was sent.
void take(SandboxData& data, const std::map<std::string, std::string>& scrobble) {
    // This list gets every scrobble as it was sent, repeats included; only scrobblesTaken below
    // merges them.
    data.lastfmScrobbles.push_back(scrobble);
    // checkSession has already found this key. The order matters, as operator[] would add an entry
    // for an unknown one.
    const std::string account = data.lastfmSessions[scrobble.at("sk")];
    std::int64_t timestamp = 0;
    const std::string& text = scrobble.at("timestamp");
    // Text that does not start with a number leaves the timestamp at 0, so such scrobbles of the
    // same track and account count as one.
    std::from_chars(text.data(), text.data() + text.size(), timestamp);
    for (TakenScrobble& taken : data.scrobblesTaken) {
        if (taken.artist == scrobble.at("artist") && taken.track == scrobble.at("track") &&
            taken.timestamp == timestamp && taken.account == account) {
            // A scrobble sent twice is one entry with times at 2, which makes a client's resending
            // visible.
            ++taken.times;
            return;
        }
    }
    data.scrobblesTaken.push_back(
        {scrobble.at("artist"), scrobble.at("track"), account, timestamp, 1});
}

// Checks sk, then the batch, then the session, and only then changes state, so a refused call
// neither stores a scrobble nor uses up the daily limit counter.
Answer trackScrobble(const Call& call) {
    if (auto missing = requireParams(call, {"sk"})) {
        return *missing;
    }
    std::optional<std::vector<std::map<std::string, std::string>>> scrobbles = scrobblesOf(call);
    if (!scrobbles) {
        return failure(kInvalidParameters,
                       "Invalid parameters - Your request is missing a required parameter");
    }
    if (auto refused = checkSession(call)) {
        return *refused;
    }
    // Past the daily limit a scrobble is answered for, as ignored, but not taken.
    const std::vector<bool> ignored = call.sandbox.state().with([&](SandboxData& data) {
        std::vector<bool> over;
        for (const auto& scrobble : *scrobbles) {
            // The counter holds how many scrobbles are still to be ignored, and it carries over
            // between calls. At 2, a batch of three has its first two ignored and its third taken,
            // leaving 0.
            over.push_back(data.faults.lastfmDailyLimit > 0);
            if (over.back()) {
                --data.faults.lastfmDailyLimit;
            } else {
                take(data, scrobble);
            }
        }
        return over;
    });
    auto text = [](const std::string& value) { return json{{"corrected", "0"}, {"#text", value}}; };
    json accepted = json::array();
    int ignoredCount = 0;
    for (std::size_t i = 0; i < scrobbles->size(); ++i) {
        const auto& scrobble = (*scrobbles)[i];
        // ignored has one entry per scrobble in the same order, so a shared index pairs them. The
        // answer keeps that order too, which lets a client match each result to what it sent.
        ignoredCount += ignored[i] ? 1 : 0;
        json message = ignored[i] ? json{{"code", std::to_string(kDailyLimitIgnored)},
                                         {"#text", "Max daily scrobbles exceeded"}}
                                  : json{{"code", "0"}, {"#text", ""}};
        accepted.push_back({{"track", text(scrobble.at("track"))},
                            {"artist", text(scrobble.at("artist"))},
                            {"timestamp", scrobble.at("timestamp")},
                            {"ignoredMessage", std::move(message)}});
    }
    // One scrobble comes back as an object, several as an array, as Last.fm answers them.
    const int count = static_cast<int>(accepted.size());
    return {json{{"scrobbles",
                  {{"@attr", {{"accepted", count - ignoredCount}, {"ignored", ignoredCount}}},
                   {"scrobble", count == 1 ? accepted[0] : accepted}}}}};
}

// Finds the track among everything the sandbox knows, ignoring letter case (autocorrect).
Answer trackGetInfo(const Call& call) {
    if (auto missing = requireParams(call, {"artist", "track"})) {
        return *missing;
    }
    const std::string artist = lowerCase(*call.param("artist"));
    const std::string title = lowerCase(*call.param("track"));
    // The first match is copied out of the state, because it is read after the with call has
    // returned.
    std::optional<json> item = call.sandbox.state().with([&](const SandboxData& data) {
        for (const json& candidate : data.catalogue) {
            if (lowerCase(candidate.value("artist", "")) == artist &&
                lowerCase(candidate.value("title", "")) == title) {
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
    // The catalogue holds seconds and the answer gives milliseconds as a string: 31 becomes
    // "31000". An item without a duration gives "0".
    return {json{{"track",
                  {{"name", name},
                   {"duration", std::to_string(item->value("duration", 0) * 1000)},
                   {"artist", {{"name", artistName}}},
                   {"album",
                    {{"artist", artistName},
                     {"title", name + " (Single)"},
                     {"image", coverImageList(call.sandbox.baseUrl(), artistName, name)}}}}}}};
}

// A row of the dispatch table. isSigned asks for a valid api_sig, and mustPost refuses other
// verbs; with mustPost false, both GET and POST reach the handler.
struct Method {
    std::function<Answer(const Call&)> handler;
    bool isSigned;
    bool mustPost;
};

// The first failed check decides the error, in the order method name, verb, API key, signature. A
// call with both a wrong key and a wrong signature is therefore told only of the key. A new method
// needs just a row in this table.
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
    // An absent api_sig is an empty optional, which equals no string, so it is refused like a
    // wrong one. The params include the form fields that postForms merged in, so a POST is checked
    // over its body as well.
    if (method->second.isSigned &&
        call.param("api_sig") !=
            expectedSignature(call.request.params, options.lastfmSharedSecret)) {
        return failure(kInvalidSignature, "Invalid method signature supplied");
    }
    return method->second.handler(call);
}

void answer(const httplib::Request& request, httplib::Response& response, SandboxServer& sandbox) {
    if (!sandbox.hold(Service::lastfm)) {
        return cutShort(response);
    }
    const Call call{request, sandbox};
    const std::string method = call.param("method").value_or("");
    // A canned answer is looked up by method name and sent as it stands, before any check of key,
    // signature or format. Returning here also leaves the temporary error counter untouched.
    auto canned = sandbox.state().with([&](const SandboxData& data) {
        auto found = data.lastfmCannedAnswers.find(method);
        return found == data.lastfmCannedAnswers.end() ? nullptr : found->second;
    });
    if (canned) {
        response.set_content(*canned, "application/json");
        return;
    }
    const bool unavailable = sandbox.state().with([](SandboxData& data) {
        // Each call that gets this far uses up one error: at 2, the next two answer 503 and the
        // third is handled. The first test keeps the counter from going below 0. As dispatch is
        // skipped, a scrobble refused this way is not stored, and the client has to send it again.
        return data.faults.lastfmTemporaryErrors > 0 && data.faults.lastfmTemporaryErrors-- > 0;
    });
    Answer result = unavailable ? Answer{json{{"error", kTemporaryError},
                                              {"message",
                                               "There was a temporary error processing your "
                                               "request. Please try again"},
                                              {"links", json::array()}},
                                         503}
                                : dispatch(call);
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

// The handler holds a reference to the sandbox, which must outlive the server's use of these
// routes. GET parameters come from the query, while POST goes through postForms so that the body's
// fields are in params before answer reads them.
void registerLastfmMethods(httplib::Server& http, SandboxServer& sandbox) {
    auto handler = [&sandbox](const httplib::Request& request, httplib::Response& response) {
        answer(request, response, sandbox);
    };
    http.Get("/2.0/", handler);
    postForms(http, "/2.0/", handler);
}

}  // namespace quorvi::sandbox
