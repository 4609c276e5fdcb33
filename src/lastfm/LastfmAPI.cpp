/*
 * Builds Last.fm calls as parameter tables, signs those that need it, sends them and reads the
 * JSON answers. Signed calls go through sendSigned, which adds the signature and passes the table
 * to requestAPILastfmWithParams; track_getInfo goes there directly, unsigned. Signing in runs from
 * authorize through the browser to the callback, whose token is exchanged for a session that
 * finishSession stores. Later calls take the session key from the settings, or from the caller for
 * scrobbles.
 */
#include "lastfm/LastfmAPI.h"

#include <algorithm>
#include <chrono>

#include "base/Log.h"
#include "base/LogMask.h"
#include "base/PercentEncoding.h"
#include "base/PictureFetch.h"
#include "settings/Settings.h"

namespace quorvi {

std::int64_t LastfmAPI::systemTime() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

LastfmAPI::LastfmAPI(LastfmConfig config, Settings* settings, std::shared_ptr<HttpClient> http,
                     std::shared_ptr<Browser> browser, PendingSignIns& signIns)
    : _config(std::move(config)),
      _settings(settings),
      _http(std::move(http)),
      _browser(std::move(browser)),
      _signIns(signIns) {}

// Changes the caller's table: "format" stays in it afterwards. A table without a "method" is sent
// as POST.
std::optional<Json> LastfmAPI::requestAPILastfmWithParams(LastfmParams& params) {
    params["format"] = "json";
    const std::string form = formEncoded(params);

    // No Last.fm answer we read is more than a few kilobytes.
    const HttpLimits limits{_config.requestTimeout, kSmallAnswerBodyLimit};
    auto method = params.find("method");
    const bool get = method != params.end() && isSentAsGet(method->second);
    // Last.fm's error answers come with error statuses and are returned like any other answer.
    return parseJsonBody(get ? _http->get(_config.endpoint + "?" + form, limits)
                             : _http->postForm(_config.endpoint, form, limits));
}

std::string LastfmAPI::api_sigWithParams(const LastfmParams& params) const {
    return quorvi::api_sigWithParams(params, _config.sharedSecret);
}

// The signature is taken before "format" is added, because Last.fm leaves that parameter out of
// what it signs. Both additions stay in the table, so each call needs a freshly built one; signing
// a used table would sign the old signature too.
std::optional<Json> LastfmAPI::sendSigned(LastfmParams& params) {
    params["api_sig"] = api_sigWithParams(params);
    return requestAPILastfmWithParams(params);
}

std::string LastfmAPI::authorizeAddress() const {
    return _config.authorizePage + "?api_key=" + _config.apiKey;
}

void LastfmAPI::authorize() {
    // Recorded before the page opens, so that even a very quick callback finds the authorisation
    // pending.
    _signIns.beginLastfm();
    _browser->openURL(authorizeAddress());
}

// Forgets the key and name in the settings only; no request goes to Last.fm.
void LastfmAPI::unAuthorize() {
    std::shared_ptr<SettingsC> s = _settings->settings();
    s->setSessionLastfm(std::nullopt);
    s->setNameLastfm(std::nullopt);
    _settings->saveSettings();
}

std::optional<std::string> LastfmAPI::callbackToken(std::string_view text) {
    if (text.empty() || text.front() != '?') {
        return std::nullopt;
    }
    // In "?token=abc#x" the "#" is at 10, so this takes 9 characters: "token=abc". Without a "#",
    // npos - 1 is still far past the end and substr stops at the end of the text.
    const std::string_view query = text.substr(1, text.find('#') - 1);
    std::optional<std::string_view> token;
    // Each pass steps beyond the "&" or the end. For "a=1&token=x" the pieces start at 0 and 4,
    // and the next start, 12, is past the size of 11 and ends the loop.
    for (std::size_t start = 0; start <= query.size();) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view piece = query.substr(start, end - start);
        const std::size_t equals = piece.find('=');
        if (equals != std::string_view::npos && piece.substr(0, equals) == "token") {
            const std::string_view value = piece.substr(equals + 1);
            // When the value holds no further "=", find gives npos and the whole value is kept.
            token = value.substr(0, value.find('='));
        }
        start = end + 1;
    }
    // An empty token cannot be exchanged for anything.
    if (!token || token->empty()) {
        return std::nullopt;
    }
    return std::string(*token);
}

// The exchange is made on the calling thread, which waits for the answer. An answer without a
// session leaves the settings as they were.
void LastfmAPI::parseTokenUsernameFormString(std::string_view text) {
    const std::optional<std::string> token = acceptCallback(text);
    if (!token) {
        return;
    }
    if (std::optional<Session> session = sessionOf(auth_getSession(*token))) {
        finishSession(std::move(*session));
    }
}

std::optional<std::string> LastfmAPI::acceptCallback(std::string_view text) {
    // The text is parsed before the pending authorisation is looked at, so a callback without a
    // token leaves that one untouched.
    std::optional<std::string> token = callbackToken(text);
    if (!token) {
        return std::nullopt;
    }
    // Any web page can open our scheme: a callback is taken only for an authorisation started
    // here. What it carries is not logged.
    if (!_signIns.finishLastfm()) {
        log("Last.fm sign-in refused: no authorisation was started by Quorvi");
        return std::nullopt;
    }
    return token;
}

// A missing answer, or one without a "session" such as an error answer, falls through as null and
// ends as none. Key and name are both required, so half a session is not stored.
std::optional<LastfmAPI::Session> LastfmAPI::sessionOf(const std::optional<Json>& answer) {
    const Json* sessionObject = answer ? member(*answer, "session") : nullptr;
    std::optional<std::string> key =
        sessionObject ? stringMember(*sessionObject, "key") : std::nullopt;
    std::optional<std::string> name =
        sessionObject ? stringMember(*sessionObject, "name") : std::nullopt;
    if (!key || !name) {
        return std::nullopt;
    }
    return Session{std::move(*key), std::move(*name)};
}

// The settings are saved before the delegate is told, so it finds the session in place.
void LastfmAPI::finishSession(Session session) {
    std::shared_ptr<SettingsC> s = _settings->settings();
    s->setNameLastfm(std::move(session.name));
    s->setSessionLastfm(std::move(session.key));
    _settings->saveSettings();
    // Reads the atomic pointer once, so the pointer tested is the one called even if the delegate
    // is swapped meanwhile.
    if (LastfmAPIDelegate* delegate = _delegate) {
        delegate->finishAuthorizeLastfm();
    }
}

std::optional<Json> LastfmAPI::auth_getSession(const std::string& token) {
    LastfmParams params{
        {"method", "auth.getSession"}, {"api_key", _config.apiKey}, {"token", token}};
    return sendSigned(params);
}

// An empty stored key counts as not signed in.
std::optional<std::string> LastfmAPI::session() const {
    std::optional<std::string> key = _settings->settings()->sessionLastfm();
    if (!key || key->empty()) {
        return std::nullopt;
    }
    return key;
}

// Last.fm's answer may repeat what was sent, so the session key and shared secret are handed to
// withoutSecrets before logging.
void LastfmAPI::logResponse(const std::optional<Json>& answer, const std::string& session) const {
    log("Lastfm response " + withoutSecrets(jsonText(answer), {session, _config.sharedSecret}));
}

void LastfmAPI::track_updateNowPlaying(const std::string& artist, const std::string& track,
                                       std::int64_t duration) {
    // The key is read once and kept, so the check, the request and the log masking use the same
    // one even if the listener signs out meanwhile.
    std::optional<std::string> sk = session();
    if (!_settings->settings()->nowPlayingTrackLastfm() || !sk) {
        return;
    }
    LastfmParams params{
        {"method", "track.updateNowPlaying"},   {"artist", artist},          {"track", track},
        {"duration", std::to_string(duration)}, {"api_key", _config.apiKey}, {"sk", *sk},
    };
    logResponse(sendSigned(params), *sk);
}

std::optional<Json> LastfmAPI::track_scrobbleBatch(const std::vector<JournalEntry>& scrobbles,
                                                   const std::string& sessionKey) {
    LastfmParams params{
        {"method", "track.scrobble"}, {"api_key", _config.apiKey}, {"sk", sessionKey}};
    // Entry 0 becomes "artist[0]", "track[0]" and "timestamp[0]". The list is not split here: the
    // caller keeps it within Last.fm's limit.
    for (std::size_t i = 0; i < scrobbles.size(); ++i) {
        const std::string index = "[" + std::to_string(i) + "]";
        params["artist" + index] = scrobbles[i].artist;
        params["track" + index] = scrobbles[i].track;
        params["timestamp" + index] = std::to_string(scrobbles[i].timestamp);
    }
    return sendSigned(params);
}

// Needs only the API key, no session or signature, so it works for a listener who has not signed
// in.
std::optional<Json> LastfmAPI::track_getInfo(const std::string& artist, const std::string& track) {
    LastfmParams params{
        {"method", "track.getInfo"}, {"autocorrect", "1"}, {"artist", artist}, {"track", track},
        {"api_key", _config.apiKey},
    };
    return requestAPILastfmWithParams(params);
}

std::shared_ptr<const ImageData> LastfmAPI::getImageWithArtist(const std::string& artist,
                                                               const std::string& track, int size) {
    // Walks track, album, image; a step that is missing leaves the rest null and no address is
    // found. For a list of four pictures the valid indexes are 0 to 3.
    std::optional<Json> answer = track_getInfo(artist, track);
    const Json* trackObject = answer ? member(*answer, "track") : nullptr;
    const Json* album = trackObject ? member(*trackObject, "album") : nullptr;
    const Json* images = album ? member(*album, "image") : nullptr;
    std::optional<std::string> address;
    if (images && images->is_array() && size >= 0 &&
        static_cast<std::size_t>(size) < images->size()) {
        address = stringMember((*images)[static_cast<std::size_t>(size)], "#text");
    }
    log(address ? *address : "(null)");
    // An image entry can be there with an empty address; nothing is fetched for it.
    if (!address || address->empty()) {
        return nullptr;
    }
    return fetchPicture(*_http, *address, _config.pictureTimeout);
}

}  // namespace quorvi
