/*
 * Moves the settings record into and out of a keyed archive and compares two records. Both
 * directions build each key from a field name plus the caller's suffix, so reading and writing
 * must be given the same suffix to meet. Decoding fills a new record through the setters and hands
 * it out only if the decoder reports no failure.
 */
#include "settings/SettingsC.h"

#include "settings/KeyedArchive.h"

namespace quorvi {

// The pointer is loaded once, so the null test and the copy see the same string even if another
// thread replaces the field in between. The caller gets a copy of its own.
std::optional<std::string> SettingsC::get(const Text& field) {
    auto value = field.load();
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

// An absent value is stored as a null pointer, while an empty string is stored as a string, so the
// two stay distinct.
void SettingsC::set(Text& field, std::optional<std::string> value) {
    field.store(value ? std::make_shared<const std::string>(std::move(*value)) : nullptr);
}

// A name here must match the one in encodeWithCoder letter for letter. With the suffix "X", the
// token is looked up under "tokenX".
std::unique_ptr<SettingsC> SettingsC::initWithCoder(const KeyedUnarchiver& coder,
                                                    const std::string& keySuffix) {
    auto key = [&](const char* name) { return name + keySuffix; };
    auto record = std::make_unique<SettingsC>();
    record->setUser_id(coder.decodeIntegerForKey(key("user_id")));
    record->setToken(coder.decodeStringForKey(key("token")));
    record->setFirst_name(coder.decodeStringForKey(key("first_name")));
    record->setLast_name(coder.decodeStringForKey(key("last_name")));
    record->setAvatar(coder.decodeImageForKey(key("avatar")));
    record->setRepeat(coder.decodeBoolForKey(key("repeat")));
    record->setShuffle(coder.decodeBoolForKey(key("shuffle")));
    record->setRunTime(coder.decodeBoolForKey(key("runtime")));
    record->setAlwaysOnTop(coder.decodeBoolForKey(key("alwaysOnTop")));
    record->setVolume(coder.decodeFloatForKey(key("volume")));
    record->setNowPlayingTrackLastfm(coder.decodeBoolForKey(key("nowPlayingTrackLastfm")));
    record->setScrobbleTrackLastfm(coder.decodeBoolForKey(key("scrobbleTrackLastfm")));
    record->setSessionLastfm(coder.decodeStringForKey(key("sessionLastfm")));
    record->setNameLastfm(coder.decodeStringForKey(key("nameLastfm")));
    record->setShowIconMenubar(coder.decodeBoolForKey(key("showIconMenubar")));
    record->setShowArtworkDock(coder.decodeBoolForKey(key("showArtworkDock")));
    record->setShowNotafications(coder.decodeBoolForKey(key("showNotafications")));
    record->setSearchArtwork(coder.decodeBoolForKey(key("searchArtwork")));
    // Asked once after the last field: a failure in any of them drops the whole record, so the
    // caller gets null and not a half-filled one.
    if (coder.decodingFailed()) {
        return nullptr;
    }
    return record;
}

// Each getter is a separate read, so a field changed by another thread during the encoding may
// land next to older ones.
void SettingsC::encodeWithCoder(KeyedArchiver& coder, const std::string& keySuffix) const {
    auto key = [&](const char* name) { return name + keySuffix; };
    coder.encodeInteger(user_id(), key("user_id"));
    coder.encodeObject(token(), key("token"));
    coder.encodeObject(first_name(), key("first_name"));
    coder.encodeObject(last_name(), key("last_name"));
    coder.encodeObject(avatar(), key("avatar"));
    coder.encodeBool(repeat(), key("repeat"));
    coder.encodeBool(shuffle(), key("shuffle"));
    // The key is all lower case, unlike the accessor; initWithCoder reads the same spelling.
    coder.encodeBool(runTime(), key("runtime"));
    coder.encodeBool(alwaysOnTop(), key("alwaysOnTop"));
    coder.encodeFloat(volume(), key("volume"));
    coder.encodeBool(nowPlayingTrackLastfm(), key("nowPlayingTrackLastfm"));
    coder.encodeBool(scrobbleTrackLastfm(), key("scrobbleTrackLastfm"));
    coder.encodeObject(sessionLastfm(), key("sessionLastfm"));
    coder.encodeObject(nameLastfm(), key("nameLastfm"));
    coder.encodeBool(showIconMenubar(), key("showIconMenubar"));
    coder.encodeBool(showArtworkDock(), key("showArtworkDock"));
    coder.encodeBool(showNotafications(), key("showNotafications"));
    coder.encodeBool(searchArtwork(), key("searchArtwork"));
}

// Volume is compared exactly, with no tolerance.
bool SettingsC::operator==(const SettingsC& o) const {
    // Two present pictures are compared by content; otherwise the pointers are equal only when
    // both are null.
    auto sameAvatar = [](const auto& a, const auto& b) { return a && b ? *a == *b : a == b; };
    return repeat() == o.repeat() && shuffle() == o.shuffle() && runTime() == o.runTime() &&
           alwaysOnTop() == o.alwaysOnTop() && volume() == o.volume() &&
           showIconMenubar() == o.showIconMenubar() && showArtworkDock() == o.showArtworkDock() &&
           showNotafications() == o.showNotafications() && searchArtwork() == o.searchArtwork() &&
           nowPlayingTrackLastfm() == o.nowPlayingTrackLastfm() &&
           scrobbleTrackLastfm() == o.scrobbleTrackLastfm() &&
           sessionLastfm() == o.sessionLastfm() && nameLastfm() == o.nameLastfm() &&
           user_id() == o.user_id() && token() == o.token() && first_name() == o.first_name() &&
           last_name() == o.last_name() && sameAvatar(avatar(), o.avatar());
}

}  // namespace quorvi
