#pragma once

// Reading mpv's answers: shared by the files of the mpv engine, the only ones that see mpv.
#include <mpv/client.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "player/MediaEngine.h"
#include "player/MpvLibrary.h"

namespace quorvi::mpvnodes {

constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();

inline const mpv_node* member(const mpv_node& map, const char* key) {
    if (map.format != MPV_FORMAT_NODE_MAP) {
        return nullptr;
    }
    for (int i = 0; i < map.u.list->num; ++i) {
        if (std::strcmp(map.u.list->keys[i], key) == 0) {
            return &map.u.list->values[i];
        }
    }
    return nullptr;
}

inline std::optional<double> number(const mpv_node* node) {
    if (!node) {
        return std::nullopt;
    }
    if (node->format == MPV_FORMAT_DOUBLE) {
        return node->u.double_;
    }
    if (node->format == MPV_FORMAT_INT64) {
        return static_cast<double>(node->u.int64);
    }
    return std::nullopt;
}

// The first loaded span in mpv's demuxer-cache-state, reaching to the end of the stream once the
// cache holds it (mpv's span ends at the last packet's start).
inline std::optional<MediaEngine::TimeRange> firstCachedSpan(const mpv_node& state,
                                                             double duration) {
    const mpv_node* ranges = member(state, "seekable-ranges");
    if (!ranges || ranges->format != MPV_FORMAT_NODE_ARRAY || ranges->u.list->num == 0) {
        return std::nullopt;
    }
    const mpv_node& first = ranges->u.list->values[0];
    auto start = number(member(first, "start"));
    auto end = number(member(first, "end"));
    if (!start || !end) {
        return std::nullopt;
    }
    const mpv_node* eofCached = member(state, "eof-cached");
    if (ranges->u.list->num == 1 && eofCached && eofCached->format == MPV_FORMAT_FLAG &&
        eofCached->u.flag && std::isfinite(duration)) {
        end = std::max(*end, duration);
    }
    return MediaEngine::TimeRange{*start, *end - *start};
}

// The current item's length in seconds, not a number while unknown.
inline double durationOf(mpv_handle* handle) {
    double duration = kUnknown;
    if (mpv().get_property(handle, "duration", MPV_FORMAT_DOUBLE, &duration) < 0 ||
        !std::isfinite(duration) || duration < 0) {
        return kUnknown;
    }
    return duration;
}

}  // namespace quorvi::mpvnodes
