#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Browser.h"
#include "base/HttpClient.h"
#include "base/ImageData.h"
#include "base/Json.h"
#include "base/PendingSignIns.h"
#include "lastfm/LastfmAPIDelegate.h"
#include "lastfm/LastfmConfig.h"
#include "lastfm/LastfmSigning.h"
#include "lastfm/ScrobbleJournal.h"

namespace quorvi {

class Settings;

// Connects the player to the listener's Last.fm account: authorisation, now-playing reports,
// scrobbles and the album-art lookup. It keeps no account state: the session key and user name
// are fields of the settings.
//
// One instance serves the background now-playing work and the main thread at the same time: its
// own fields never change after construction (the delegate is swapped atomically), the settings
// fields it reads are read whole, and the HttpClient is safe across threads.
class LastfmAPI {
public:
    // Whole seconds since 1970-01-01 00:00 UTC.
    using Clock = std::function<std::int64_t()>;
    static std::int64_t systemTime();

    // A callback is taken only while an authorisation this process started is pending (signIns).
    LastfmAPI(LastfmConfig config, Settings* settings, std::shared_ptr<HttpClient> http,
              std::shared_ptr<Browser> browser,
              PendingSignIns& signIns = PendingSignIns::processWide());

    LastfmAPIDelegate* delegate() const { return _delegate; }
    // Not owned: the delegate outlives this object.
    void setDelegate(LastfmAPIDelegate* delegate) { _delegate = delegate; }

    // Adds format=json to the table, sends it (GET or POST by the method name) and returns the
    // parsed answer, error answers included; absent when nothing arrived or it is not JSON.
    std::optional<Json> requestAPILastfmWithParams(LastfmParams& params);
    // The signature of the table with this application's shared secret.
    std::string api_sigWithParams(const LastfmParams& params) const;

    void authorize();
    void unAuthorize();
    // The URL-scheme callback text "?token=<token>": exchanges the token for a session.
    void parseTokenUsernameFormString(std::string_view text);
    // The token of a callback text: the text must begin with "?", and what follows up to any "#"
    // is read as name=value pairs joined by "&", taken literally (a later "token" replaces an
    // earlier one; in a=b=c the value is b). Absent when the text does not begin with "?" or
    // holds no non-empty token.
    static std::optional<std::string> callbackToken(std::string_view text);
    std::optional<Json> auth_getSession(const std::string& token);

    // The same exchange in three steps, for a caller that asks for the session on another thread
    // (through another client of the same configuration). The first takes the callback (or refuses
    // it: none) and answers its token.
    std::optional<std::string> acceptCallback(std::string_view text);
    struct Session {
        std::string key, name;
    };
    // The session in auth.getSession's answer; none when it holds no key and name.
    static std::optional<Session> sessionOf(const std::optional<Json>& answer);
    // Stores the session and tells the delegate the authorisation finished.
    void finishSession(Session session);

    // Sends only while Last.fm is authorised and its switch is on.
    void track_updateNowPlaying(const std::string& artist, const std::string& track,
                                std::int64_t duration);
    // One track.scrobble call for all these scrobbles ("artist[i]", "track[i]", "timestamp[i]";
    // Last.fm takes at most 50) under this session key, whatever the switches say. Last.fm's
    // answer, error answers included; none when nothing arrived or it is not JSON.
    std::optional<Json> track_scrobbleBatch(const std::vector<JournalEntry>& scrobbles,
                                            const std::string& sessionKey);

    std::optional<Json> track_getInfo(const std::string& artist, const std::string& track);
    // The picture at this index of the track's album image list; null when there is none.
    std::shared_ptr<const ImageData> getImageWithArtist(const std::string& artist,
                                                        const std::string& track, int size);

    // The address authorize opens.
    std::string authorizeAddress() const;

private:
    std::optional<std::string> session() const;
    std::optional<Json> sendSigned(LastfmParams& params);
    void logResponse(const std::optional<Json>& answer, const std::string& session) const;

    const LastfmConfig _config;
    Settings* const _settings;
    const std::shared_ptr<HttpClient> _http;
    const std::shared_ptr<Browser> _browser;
    PendingSignIns& _signIns;
    std::atomic<LastfmAPIDelegate*> _delegate{nullptr};
};

}  // namespace quorvi
