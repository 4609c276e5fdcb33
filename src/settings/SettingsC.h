/*
 * Holds the player's settings in memory so that several threads can use them without one lock
 * around the record. Flags and numbers are atomics, while the texts and the avatar sit in
 * SharedValue slots whose pointer is swapped under a small lock. Each accessor is atomic by
 * itself, but two calls are not: a reader of several fields may see one before a change and the
 * next after it. Setters touch memory only; encodeWithCoder and initWithCoder carry the record to
 * and from an archive.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/ImageData.h"
#include "settings/SharedValue.h"

namespace quorvi {

// Named only by reference below, so a user of the record need not include the archive header.
class KeyedArchiver;
class KeyedUnarchiver;

// The settings record: everything the player remembers between runs. Background work reads it
// while the main thread changes it, so flags and numbers are atomic and object fields are read and
// replaced whole.
class SettingsC {
public:
    // A new record has each flag off, volume and user id at zero, and the texts and avatar absent.
    SettingsC() = default;
    // Atomics and mutexes cannot be copied, so a record is passed around by pointer or reference.
    SettingsC(const SettingsC&) = delete;
    SettingsC& operator=(const SettingsC&) = delete;

    // Decodes every field from its archive key; the archive-key suffix is the build's.
    static std::unique_ptr<SettingsC> initWithCoder(const KeyedUnarchiver& coder,
                                                    const std::string& keySuffix);
    // Writes the names that initWithCoder reads; a new field has to be added to both, and to
    // operator==.
    void encodeWithCoder(KeyedArchiver& coder, const std::string& keySuffix) const;

    bool repeat() const { return _repeat; }
    void setRepeat(bool v) { _repeat = v; }
    bool shuffle() const { return _shuffle; }
    void setShuffle(bool v) { _shuffle = v; }
    bool runTime() const { return _runTime; }
    void setRunTime(bool v) { _runTime = v; }
    bool alwaysOnTop() const { return _alwaysOnTop; }
    void setAlwaysOnTop(bool v) { _alwaysOnTop = v; }
    float volume() const { return _volume; }
    // Stores the number as given; a caller that needs a range applies it first.
    void setVolume(float v) { _volume = v; }
    bool showIconMenubar() const { return _showIconMenubar; }
    void setShowIconMenubar(bool v) { _showIconMenubar = v; }
    bool showArtworkDock() const { return _showArtworkDock; }
    void setShowArtworkDock(bool v) { _showArtworkDock = v; }
    // Spelled as the stored settings' key is: "showNotafications".
    bool showNotafications() const { return _showNotafications; }
    void setShowNotafications(bool v) { _showNotafications = v; }
    bool searchArtwork() const { return _searchArtwork; }
    void setSearchArtwork(bool v) { _searchArtwork = v; }
    bool nowPlayingTrackLastfm() const { return _nowPlayingTrackLastfm; }
    void setNowPlayingTrackLastfm(bool v) { _nowPlayingTrackLastfm = v; }
    bool scrobbleTrackLastfm() const { return _scrobbleTrackLastfm; }
    void setScrobbleTrackLastfm(bool v) { _scrobbleTrackLastfm = v; }
    // Returns a copy, so later changes to the field do not reach the caller; none when absent.
    std::optional<std::string> sessionLastfm() const { return get(_sessionLastfm); }
    // Passing none clears the field.
    void setSessionLastfm(std::optional<std::string> v) { set(_sessionLastfm, std::move(v)); }
    std::optional<std::string> nameLastfm() const { return get(_nameLastfm); }
    void setNameLastfm(std::optional<std::string> v) { set(_nameLastfm, std::move(v)); }
    // Has no absent state, unlike the texts: zero is also what a new record holds.
    std::int64_t user_id() const { return _user_id; }
    void setUser_id(std::int64_t v) { _user_id = v; }
    std::optional<std::string> token() const { return get(_token); }
    void setToken(std::optional<std::string> v) { set(_token, std::move(v)); }
    std::optional<std::string> first_name() const { return get(_first_name); }
    void setFirst_name(std::optional<std::string> v) { set(_first_name, std::move(v)); }
    std::optional<std::string> last_name() const { return get(_last_name); }
    void setLast_name(std::optional<std::string> v) { set(_last_name, std::move(v)); }
    // The listener's VK profile picture as encoded image bytes; null when absent.
    std::shared_ptr<const ImageData> avatar() const { return _avatar.load(); }
    // Swaps the pointer without copying the bytes; a reader still holding the previous picture
    // keeps it alive.
    void setAvatar(std::shared_ptr<const ImageData> v) { _avatar.store(std::move(v)); }

    // Field-for-field equality, the avatar compared by its bytes.
    bool operator==(const SettingsC& other) const;

private:
    using Text = SharedValue<const std::string>;
    static std::optional<std::string> get(const Text& field);
    static void set(Text& field, std::optional<std::string> value);

    std::atomic<bool> _repeat{false};
    std::atomic<bool> _shuffle{false};
    std::atomic<bool> _runTime{false};
    std::atomic<bool> _alwaysOnTop{false};
    std::atomic<float> _volume{0.0f};
    std::atomic<bool> _showIconMenubar{false};
    std::atomic<bool> _showArtworkDock{false};
    std::atomic<bool> _showNotafications{false};
    std::atomic<bool> _searchArtwork{false};
    std::atomic<bool> _nowPlayingTrackLastfm{false};
    std::atomic<bool> _scrobbleTrackLastfm{false};
    // Starts out null, which get() reports as none.
    Text _sessionLastfm;
    Text _nameLastfm;
    std::atomic<std::int64_t> _user_id{0};
    Text _token;
    Text _first_name;
    Text _last_name;
    SharedValue<const ImageData> _avatar;
};

}  // namespace quorvi
