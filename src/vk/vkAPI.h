#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Browser.h"
#include "base/HttpClient.h"
#include "base/ImageData.h"
#include "base/Json.h"
#include "base/PendingSignIns.h"
#include "vk/TrackItem.h"
#include "vk/VkConfig.h"
#include "vk/vkAPIDelegate.h"

namespace quorvi {

class Settings;

// The way to VK's web API: the listener's audio list, search, adding and removing a track, the
// profile, and sign-in. It keeps no sign-in state of its own: the token and user id are read from
// the settings at every request. Requests are synchronous and run on the caller's thread.
class vkAPI {
public:
    // The API version every method and the sign-in page ask for. VK refuses versions below 5.81,
    // and the answers read here (lists as "count" + "items", "audio.add" the new id,
    // "audio.delete" 1, "users.get" an array of users) are this version's.
    static constexpr const char* kApiVersion = "5.199";

    // Parameter name → value; numbers written in decimal. A parameter that is absent is left out.
    using Params = std::map<std::string, std::string>;

    // Sign-in returns are checked against the sign-ins this process started (signIns).
    vkAPI(VkConfig config, Settings* settings, std::shared_ptr<HttpClient> http,
          std::shared_ptr<Browser> browser,
          PendingSignIns& signIns = PendingSignIns::processWide());

    vkAPIDelegate* delegate() const { return _delegate; }
    // Not owned: the delegate outlives this object.
    void setDelegate(vkAPIDelegate* delegate) { _delegate = delegate; }

    // GETs the method with the parameters; the parsed body, or absent when nothing usable came
    // back.
    std::optional<Json> requestVKAPI(const std::string& method, const Params& params);
    // The same exchange through any client, touching nothing else of the object's: callable from
    // any thread.
    std::optional<Json> transfer(HttpClient& http, const std::string& method,
                                 const Params& params) const;
    // The parameters of a method asked for the signed-in account: the version and the token. With
    // no token stored it signs out first, and the request goes without one.
    Params accountParams(Params params);
    // The parameters of a search, and of adding or removing one track, before accountParams.
    static Params searchParams(const std::string& query);
    static Params trackParams(std::int64_t owner_id, std::int64_t idTrack);
    // Counts the sign-ins and sign-outs: an answer asked for under an earlier count belongs to an
    // account that is no longer the one signed in.
    std::uint64_t generation() const { return _generation; }

    // With no token stored each of these signs out first, then still sends its request.
    std::optional<Json> audio_get();
    std::optional<Json> audio_searchWithSearchQuery(const std::string& query);
    bool audio_addWithOwner_id(std::int64_t owner_id, std::int64_t idTrack);
    bool audio_deleteWithOwner_id(std::int64_t owner_id, std::int64_t idTrack);
    // Signs out first when the stored user id is 0; sends the token when one is stored.
    std::optional<Json> users_get();

    // The listener's own list and a search's results as tracks: none when VK gave no list (no
    // answer, or an error answer, checked by checkForErrorResponse with its effects).
    std::optional<std::vector<TrackItem>> ownTracks();
    std::optional<std::vector<TrackItem>> foundTracks(const std::string& query);

    // The error code of an error answer; none for any other.
    static std::optional<std::int64_t> errorCode(const std::optional<Json>& body);
    // An error answer's own words ("error_msg"), with the stored token masked; empty for none.
    std::string errorMessage(const std::optional<Json>& body) const;

    // True only for a success answer: an object without "error". An absent body (no answer, not
    // JSON) is false, so a failed request never looks like an empty list or a done change.
    bool checkForErrorResponse(const std::optional<Json>& body);

    // Sign-in in the browser; the result comes back through the URL scheme.
    void login();
    void signup();
    void logout();
    // name=value pairs joined by "&", taken literally; pieces without "=" are skipped.
    static std::map<std::string, std::string> parseStringURL(std::string_view text);
    // The identity a sign-in result carries.
    struct SignInIdentity {
        std::string access_token;
        std::int64_t user_id = 0;
        bool operator==(const SignInIdentity&) const = default;
    };
    // The identity in a parsed sign-in result; absent unless access_token is not empty and user_id
    // is a plain decimal number from 1 to the largest 64-bit integer (digits only: no sign, no
    // blanks, nothing after them). A result refused here must store nothing.
    static std::optional<SignInIdentity> signInIdentity(
        const std::map<std::string, std::string>& result);
    // Stores the identity in the text, fetches the profile and tells the delegate finishAuthVK;
    // does nothing at all when signInIdentity refuses the text.
    void parseAccessTokenAndUserIdFormString(std::string_view text);

    // The same sign-in in three steps, for a caller that fetches the profile on another thread.
    // The first stores the identity and answers the parameters of the profile's request (none:
    // the text was refused, and nothing was stored).
    std::optional<Params> acceptSignIn(std::string_view text);
    struct Profile {
        std::optional<std::string> first_name, last_name;
        std::shared_ptr<const ImageData> avatar;
    };
    // The profile and its picture through any client, touching nothing else: any thread.
    Profile fetchProfile(HttpClient& http, const Params& params) const;
    // Stores the profile in the current record and tells the delegate finishAuthVK.
    void finishSignIn(Profile profile);

    // The sign-in address login opens, with the state VK hands back with the result.
    std::string authorizeAddress(const std::string& state) const;

private:
    void addAccessToken(Params& params);
    // The parameters of "users.get" for the stored account; signs out first when its id is 0.
    Params profileParams();
    // "audio.add" or "audio.delete" of one track; true when done.
    bool changeList(const char* method, std::int64_t owner_id, std::int64_t idTrack);

    VkConfig _config;
    Settings* _settings;
    std::shared_ptr<HttpClient> _http;
    std::shared_ptr<Browser> _browser;
    PendingSignIns& _signIns;
    std::atomic<vkAPIDelegate*> _delegate{nullptr};
    std::uint64_t _generation = 0;
};

}  // namespace quorvi
