/*
 * Stores the resume state as a JSON object and reads it back. Reading refuses the whole file when
 * it cannot be parsed or carries another version, then judges each member by itself, so a bad one
 * falls back to its default. An empty path means no file: read() gives none and write() gives
 * false.
 */
#include "settings/WhereLeftOff.h"

#include <cmath>

#include "base/Json.h"
#include "base/Log.h"
#include "base/PrivateFile.h"

namespace quorvi {
namespace {

// Written into the file and required by read(), so raising it makes older files count as damaged.
constexpr int kVersion = 1;
// A shuffle order of a very large list stays far under this.
constexpr std::uintmax_t kMostBytes = 16u << 20;

// The owner goes first and keyIn relies on that order: owner -5 with id 7 becomes [-5,7].
Json keyJson(const TrackKey& key) {
    return Json::array({key.ownerId, key.id});
}

// Accepts exactly two integers; [5] or [5,"7"] gives none.
std::optional<TrackKey> keyIn(const Json& value) {
    if (!value.is_array() || value.size() != 2 || !value[0].is_number_integer() ||
        !value[1].is_number_integer()) {
        return std::nullopt;
    }
    return TrackKey{value[0].get<std::int64_t>(), value[1].get<std::int64_t>()};
}

}  // namespace

std::optional<WhereLeftOff> WhereLeftOffFile::read() const {
    // With an error code, exists() reports a failed lookup as false and does not throw, so it ends
    // as nothing kept.
    std::error_code ec;
    if (_path.empty() || !std::filesystem::exists(_path, ec)) {
        return std::nullopt;
    }
    const std::optional<std::string> bytes = readSmallFile(_path, kMostBytes);
    // Parsing with exceptions off marks bad text as discarded, and an unread file becomes null;
    // neither is an object, so the one test below catches both.
    const Json root = bytes ? Json::parse(*bytes, nullptr, false) : Json();
    if (!root.is_object() || integerMember(root, "version") != kVersion) {
        log("Where the listener left off is damaged and is not used: " + _path.string());
        return std::nullopt;
    }
    WhereLeftOff state;
    if (const Json* track = member(root, "track")) {
        state.track = keyIn(*track);
    }
    // A negative or non-finite position is passed over and stays 0.
    if (const Json* position = member(root, "position"); position && position->is_number() &&
                                                         std::isfinite(position->get<double>()) &&
                                                         position->get<double>() >= 0) {
        state.position = position->get<double>();
    }
    if (const Json* order = member(root, "shuffle_order"); order && order->is_array()) {
        for (const Json& key : *order) {
            // A malformed entry is skipped and the others keep their order.
            if (std::optional<TrackKey> k = keyIn(key)) {
                state.shuffleOrder.push_back(*k);
            }
        }
    }
    if (const Json* window = member(root, "window"); window && window->is_object()) {
        const std::optional<std::string> mode = stringMember(*window, "mode");
        const auto x = integerMember(*window, "x"), y = integerMember(*window, "y");
        const auto width = integerMember(*window, "width");
        const auto height = integerMember(*window, "height");
        // The window is taken whole or not at all. Its size must be positive, but x and y may be
        // negative.
        if (mode && x && y && width && height && *width > 0 && *height > 0) {
            state.window =
                WhereLeftOff::Window{*mode, static_cast<int>(*x), static_cast<int>(*y),
                                     static_cast<int>(*width), static_cast<int>(*height)};
        }
    }
    return state;
}

bool WhereLeftOffFile::write(const WhereLeftOff& state) const {
    if (_path.empty()) {
        return false;
    }
    Json root{{"version", kVersion}, {"position", state.position}};
    if (state.track) {
        root["track"] = keyJson(*state.track);
    }
    Json order = Json::array();
    for (const TrackKey& key : state.shuffleOrder) {
        order.push_back(keyJson(key));
    }
    root["shuffle_order"] = std::move(order);
    if (state.window) {
        root["window"] = Json{{"mode", state.window->mode},
                              {"x", state.window->x},
                              {"y", state.window->y},
                              {"width", state.window->width},
                              {"height", state.window->height}};
    }
    // The replace handler swaps invalid UTF-8 for a substitute character, where the default one
    // would throw.
    if (!writePrivateFile(_path, root.dump(-1, ' ', false, Json::error_handler_t::replace))) {
        log("Where the listener left off could not be kept in " + _path.string());
        return false;
    }
    return true;
}

}  // namespace quorvi
