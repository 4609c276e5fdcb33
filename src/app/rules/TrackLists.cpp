/*
 * Keeps the shown, played and shuffled lists with the current track, and answers each transport
 * command with a Choice for the caller to carry out. No index is stored: the position is looked up
 * from the current track by equality at every step, so a list can be replaced without adjusting a
 * cursor. The shuffled list is derived from the played one, so after the played list is replaced,
 * reshuffle has to run before a shuffled walk matches it.
 */
#include "app/rules/TrackLists.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "player/Shuffle.h"

namespace quorvi {
namespace {

// Gives std::map the strict ordering it needs: by owner first, then by id within one owner.
struct KeyOrder {
    bool operator()(const TrackKey& a, const TrackKey& b) const {
        return std::tie(a.ownerId, a.id) < std::tie(b.ownerId, b.id);
    }
};

}  // namespace

TrackList trackList(std::vector<TrackItem> items) {
    TrackList list;
    list.reserve(items.size());
    for (TrackItem& item : items) {
        list.push_back(std::make_shared<const TrackItem>(std::move(item)));
    }
    return list;
}

bool sameTrack(const TrackRef& a, const TrackItem& b) {
    // The pointer test spares the member-by-member comparison for a shared item. The reference
    // must not be null, since it is dereferenced when the pointers differ.
    return a.get() == &b || *a == b;
}

int positionOf(const std::optional<TrackList>& list, const TrackItem* track) {
    if (!list || !track) {
        return -1;
    }
    for (std::size_t i = 0; i < list->size(); ++i) {
        if (sameTrack((*list)[i], *track)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool sameItems(const std::optional<TrackList>& a, const std::optional<TrackList>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    if (a->size() != b->size()) {
        return false;
    }
    for (std::size_t i = 0; i < a->size(); ++i) {
        if (!sameTrack((*a)[i], *(*b)[i])) {
            return false;
        }
    }
    return true;
}

TrackList TrackLists::randomOrder(const TrackList& list) {
    return generateShufflePlaylist(list);
}

TrackLists::TrackLists(Shuffler shuffle) : _shuffle(std::move(shuffle)) {}

void TrackLists::loadOwnList(TrackList items, bool shuffle) {
    _shown = std::move(items);
    // The two lists are separate vectors over the same items, so erasing from one leaves the other
    // alone.
    _played = _shown;
    if (shuffle) {
        reshuffle();
    }
}

void TrackLists::showSearchResults(TrackList items) {
    _shown = std::move(items);
}

void TrackLists::reshuffle() {
    if (_played) {
        _shuffled = _shuffle(*_played);
    }
}

TrackRef TrackLists::shownItem(int row) const {
    if (!_shown || row < 0 || row >= static_cast<int>(_shown->size())) {
        return nullptr;
    }
    return (*_shown)[static_cast<std::size_t>(row)];
}

TrackLists::Choice TrackLists::startAt(const TrackList& list, int index) {
    if (index < 0 || index >= static_cast<int>(list.size())) {
        return Choice::nothing();
    }
    _current = list[static_cast<std::size_t>(index)];
    return Choice::start(_current);
}

TrackLists::Choice TrackLists::playRow(int row) {
    // Compared by content, so an equal list shown again keeps its shuffle order. The played list
    // switches before the row is checked, even when the row turns out to be out of range.
    if (!sameItems(_played, _shown)) {
        _played = _shown;
        reshuffle();
    }
    TrackRef item = shownItem(row);
    if (!item) {
        return Choice::nothing();
    }
    if (_current && sameTrack(item, *_current)) {
        return Choice::toggle();
    }
    _current = std::move(item);
    return Choice::start(_current);
}

TrackLists::Choice TrackLists::play(bool shuffle) {
    if (_current) {
        return Choice::toggle();
    }
    const std::optional<TrackList>& list = walked(shuffle);
    // An empty list has no index 0, so startAt answers nothing and the current track stays unset.
    return list ? startAt(*list, 0) : Choice::nothing();
}

TrackLists::Choice TrackLists::next(bool shuffle) {
    const std::optional<TrackList>& list = walked(shuffle);
    if (!list || list->empty()) {
        return Choice::nothing();
    }
    // A track not in the list has position -1, so the walk starts at the first.
    int i = positionOf(list, _current.get()) + 1;
    // With three tracks and the last one current, the position is 2 and i becomes 3, the size, so
    // the walk wraps to 0.
    if (i == static_cast<int>(list->size())) {
        i = 0;
        if (shuffle) {
            reshuffle();
        }
    }
    return startAt(*walked(shuffle), i);
}

TrackRef TrackLists::upcoming(bool shuffle, bool repeat) const {
    const std::optional<TrackList>& list = walked(shuffle);
    if (repeat || !list || list->empty()) {
        return nullptr;
    }
    // The same walk as next's.
    const int i = positionOf(list, _current.get()) + 1;
    if (i < static_cast<int>(list->size())) {
        return (*list)[static_cast<std::size_t>(i)];
    }
    // The wrap would make a new shuffle order, so its first track does not exist yet.
    return shuffle ? nullptr : list->front();
}

TrackLists::Choice TrackLists::previous(bool shuffle) {
    const std::optional<TrackList>& list = walked(shuffle);
    if (!list || list->empty()) {
        return Choice::nothing();
    }
    // Position 2 gives 1; position 0, or -1 for a track not in the list, is raised to 0.
    const int i = std::max(0, positionOf(list, _current.get()) - 1);
    return startAt(*list, i);
}

int TrackLists::walkedCount(bool shuffle) const {
    const std::optional<TrackList>& list = walked(shuffle);
    return list ? static_cast<int>(list->size()) : 0;
}

void TrackLists::removeShownRow(int row) {
    if (!shownItem(row)) {
        return;
    }
    // Compared before the shown list shrinks, as afterwards the two would never be equal. Equality
    // also makes the row valid in the played list.
    if (sameItems(_played, _shown)) {
        _played->erase(_played->begin() + row);
    }
    _shown->erase(_shown->begin() + row);
}

bool TrackLists::resume(const TrackKey& track, const std::vector<TrackKey>& shuffleOrder) {
    if (!_played) {
        return false;
    }
    const auto found = std::find_if(_played->begin(), _played->end(), [&](const TrackRef& item) {
        return item && keyOf(*item) == track;
    });
    if (found == _played->end()) {
        return false;
    }
    // Points at the played list's own item. From here on the result is true, even when the kept
    // order is refused.
    _current = *found;
    if (!_shuffled || shuffleOrder.size() != _played->size()) {
        return true;
    }
    // The kept order, when it is an order of exactly these tracks.
    std::map<TrackKey, TrackRef, KeyOrder> byKey;
    for (const TrackRef& item : *_played) {
        if (std::optional<TrackKey> key = item ? keyOf(*item) : std::nullopt) {
            // A track without a key, or a second one with the same key, leaves the map smaller
            // than the played list, so no order of full length can match and the present one
            // stays.
            byKey.emplace(*key, item);
        }
    }
    TrackList order;
    order.reserve(shuffleOrder.size());
    for (const TrackKey& key : shuffleOrder) {
        auto item = byKey.find(key);
        if (item == byKey.end()) {
            return true;
        }
        order.push_back(item->second);
        // Each key can be used once, so a repeated key in the kept order fails its second lookup.
        byKey.erase(item);
    }
    // Replaced only after every key has matched, so a failed match leaves the present order whole.
    _shuffled = std::move(order);
    return true;
}

std::vector<TrackKey> TrackLists::shuffleOrderKeys() const {
    std::vector<TrackKey> keys;
    if (_shuffled) {
        keys.reserve(_shuffled->size());
        for (const TrackRef& item : *_shuffled) {
            // Tracks without a key are left out; the shorter result then fails resume's size check
            // against the same list.
            if (std::optional<TrackKey> key = item ? keyOf(*item) : std::nullopt) {
                keys.push_back(*key);
            }
        }
    }
    return keys;
}

}  // namespace quorvi
