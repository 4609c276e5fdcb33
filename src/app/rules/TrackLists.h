#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vk/TrackItem.h"

namespace quorvi {

// A track as the lists hold it: one immutable item shared by the shown, played and shuffled lists
// and the current track, so copying a list copies pointers, not JSON.
using TrackRef = std::shared_ptr<const TrackItem>;
using TrackList = std::vector<TrackRef>;

TrackList trackList(std::vector<TrackItem> items);

// The same track: one shared item, or equal in every member.
bool sameTrack(const TrackRef& a, const TrackItem& b);

// The position of the first item equal to the track (all members compared), -1 when the list is
// absent or does not hold it, or there is no track.
int positionOf(const std::optional<TrackList>& list, const TrackItem* track);
// Equal item for item; two absent lists are equal.
bool sameItems(const std::optional<TrackList>& a, const std::optional<TrackList>& b);

// The player's lists and the choice of the track to play: the shown list (the table's), the played
// list (what next and previous walk), its shuffle order, the current track and the table mode.
// Plain rules over that state; nothing here plays or draws.
class TrackLists {
public:
    static constexpr const char* kMainRow = "MainRow";
    static constexpr const char* kSearchRow = "SearchRow";

    // Makes a random order of a list; tests pass a fixed one.
    using Shuffler = std::function<TrackList(const TrackList&)>;
    static TrackList randomOrder(const TrackList& list);

    explicit TrackLists(Shuffler shuffle = randomOrder);

    // What a transport command comes to.
    struct Choice {
        enum class Kind { nothing, toggle, start };
        Kind kind = Kind::nothing;
        TrackRef track;  // the new current track, for start

        static Choice nothing() { return {}; }
        static Choice toggle() { return {Kind::toggle, nullptr}; }
        static Choice start(TrackRef track) { return {Kind::start, std::move(track)}; }
    };

    const std::optional<TrackList>& shown() const { return _shown; }
    const std::optional<TrackList>& played() const { return _played; }
    const std::optional<TrackList>& shuffled() const { return _shuffled; }
    // The track loaded in the player; null until the first one is played, then never cleared.
    const TrackRef& current() const { return _current; }

    // "MainRow" while the own list is shown, "SearchRow" while search results are.
    const std::string& tableMode() const { return _tableMode; }
    void setTableMode(std::string mode) { _tableMode = std::move(mode); }

    // The own list arrived: it is shown and played; with shuffle on it gets a new order.
    void loadOwnList(TrackList items, bool shuffle);
    // Search results arrived: only the shown list changes.
    void showSearchResults(TrackList items);
    // A new shuffle order of the played list (shuffle turned on).
    void reshuffle();

    int shownCount() const { return _shown ? static_cast<int>(_shown->size()) : 0; }
    // The shown item at the row; null for a row out of range.
    TrackRef shownItem(int row) const;
    int shownPosition(const TrackItem* track) const { return positionOf(_shown, track); }

    // The play button of the shown row: the shown list becomes the played list (with a new shuffle
    // order) unless it already is; the row's track starts, or toggles when it is the current one.
    Choice playRow(int row);
    // Play without a row: toggles the current track, or starts the walked list's first.
    Choice play(bool shuffle);
    // The walked list's next track, wrapping to the first (with a new order when shuffling).
    Choice next(bool shuffle);
    // The track next would start, without choosing it: the walked list's next, the first after
    // the last. Null when next would start nothing, or a track that cannot be known yet (a new
    // order is made at the wrap while shuffling), or when the end of a track repeats it.
    TrackRef upcoming(bool shuffle, bool repeat) const;
    // The walked list's previous track; the first one starts again.
    Choice previous(bool shuffle);
    // The number of tracks next walks through: the walked list's length.
    int walkedCount(bool shuffle) const;
    // The list next walks through: the shuffle order, or the played list.
    const std::optional<TrackList>& walked(bool shuffle) const {
        return shuffle ? _shuffled : _played;
    }

    // Where the listener left off, in the own list just loaded: the track becomes the current one,
    // not started; the shuffle order comes back when it holds the same tracks as the played list,
    // otherwise the order made at the load stays. False, with nothing changed, when the list no
    // longer holds the track.
    bool resume(const TrackKey& track, const std::vector<TrackKey>& shuffleOrder);
    // The shuffle order by the tracks' keys, to keep for the next start.
    std::vector<TrackKey> shuffleOrderKeys() const;

    // A removed shown row: gone from the shown list, and from the played list when that is the
    // same list. The shuffle order and the current track stay.
    void removeShownRow(int row);

private:
    Choice startAt(const TrackList& list, int index);

    Shuffler _shuffle;
    std::optional<TrackList> _shown;
    std::optional<TrackList> _played;
    std::optional<TrackList> _shuffled;
    TrackRef _current;
    std::string _tableMode = kMainRow;
};

}  // namespace quorvi
