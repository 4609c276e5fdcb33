/*
 * Builds the track lists the sandbox serves, as JSON items in the shape of VK's. seedLibrary fills
 * the listener's library, then copies it into the catalogue and adds tracks that only a search
 * finds. From then on the two are separate lists, so showOddTrack changes both to keep them in
 * step. withExpiry works on a copy of one item and leaves the stored lists alone.
 */
#include "sandbox/Library.h"

#include <algorithm>
#include <cstdio>

#include "sandbox/Audio.h"

namespace quorvi::sandbox {
namespace {

// A track as VK's current API version lists it: besides the members a player reads, a key to
// the item, the date it was added, a code for statistics and its licence flag, which a client
// must keep as they are.
nlohmann::json track(std::int64_t id, std::int64_t ownerId, const std::string& artist,
                     const std::string& title, int duration, const std::string& url) {
    // A 64-bit value has at most 16 hexadecimal digits, padded here to 18, so 19 characters hold
    // it with its terminator. The key depends on the id alone and stays the same from run to run.
    char accessKey[19];
    std::snprintf(accessKey, sizeof accessKey, "%018llx",
                  static_cast<unsigned long long>(id) * 0x9e3779b97f4aULL);
    return {{"id", id},
            {"owner_id", ownerId},
            {"artist", artist},
            {"title", title},
            {"duration", duration},
            {"url", url},
            {"date", 1700000000 + id},
            {"access_key", accessKey},
            {"track_code", "tc" + std::to_string(id)},
            {"is_licensed", true},
            {"genre_id", 18}};
}

// The big list: ids from 100001 on, so they meet none of the catalogue's own.
nlohmann::json generatedLibrary(std::size_t size, std::int64_t ownerId, const std::string& audio) {
    const auto& files = audioFiles();
    nlohmann::json library = nlohmann::json::array();
    // The JSON type offers no reserve of its own, so the array beneath it is asked, which avoids
    // repeated moves while a big list grows.
    library.get_ref<nlohmann::json::array_t&>().reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        // Wraps around the generated files: with six of them, the seventh track streams the first
        // file again.
        const auto& file = files[i % files.size()];
        const std::string number = std::to_string(i + 1);
        library.push_back(track(100000 + static_cast<std::int64_t>(i) + 1, ownerId,
                                "Sandbox Artist " + number, "Generated Track " + number,
                                file.seconds, audio + file.name));
    }
    return library;
}

// The ids carry on from the 1008 that ends the fixed list. They must stay unlike any other id,
// since showOddTrack removes tracks by id.
nlohmann::json oddTrack(OddTrack which, std::int64_t ownerId, const std::string& streamsUrl) {
    switch (which) {
        case OddTrack::oggWithoutRanges:
            return track(1009, ownerId, "Fault Lines", "Ten Seconds, No Ranges", 10,
                         streamsUrl + kUnrangedOgg);
        case OddTrack::hls:
            return track(1010, ownerId, "Loopback Quartet", "Twelve Seconds in Pieces", kHlsSeconds,
                         streamsUrl + kHlsPlaylist);
    }
    return {};
}

}  // namespace

void seedLibrary(SandboxData& data, const std::string& streamsUrl, std::size_t size) {
    const std::string audio = streamsUrl + "/audio/";
    const auto& files = audioFiles();  // 1 s, 2 s, 3 s, 31 s, 200 s, 500 s
    const std::int64_t me = data.userId;

    data.library = nlohmann::json::array({
        track(1001, me, "Sandbox Ensemble", "One Second", files[0].seconds, audio + files[0].name),
        track(1002, me, "Sandbox Ensemble", "Two Seconds", files[1].seconds, audio + files[1].name),
        track(1003, me, "Sandbox Ensemble", "Three Seconds", files[2].seconds,
              audio + files[2].name),
        track(1004, me, "Loopback Quartet", "Just Past Thirty", files[3].seconds,
              audio + files[3].name),
        track(1005, me, "Loopback Quartet", "The Long Tone", files[4].seconds,
              audio + files[4].name),
        track(1006, me, "Оркестр Песочницы", "Долгая мелодия", files[5].seconds,
              audio + files[5].name),
        track(1007, me, "Fault Lines", "Gone Missing", 180, audio + kMissingAudio),
        track(1008, me, "Fault Lines", "Only Noise", 120, audio + kNotAudio),
    });
    // Replaces the fixed list entirely, so the missing and the unplayable track are absent from a
    // big library.
    if (size > 0) {
        data.library = generatedLibrary(size, me, audio);
    }

    // Others' tracks that only a search finds, with the listener's own.
    const std::int64_t other = 2000001;
    // Copied only after the size is settled, so a search also finds the generated tracks.
    data.catalogue = data.library;
    // Several of these names hold &, +, #, = or ?, which have a meaning of their own in addresses
    // and form bodies, and others hold accented letters; a client that fails to encode them will
    // not find the track.
    for (const auto& item : nlohmann::json::array({
             track(2001, other, "Rock & Roll Band", "Loud + Clear #1", files[1].seconds,
                   audio + files[1].name),
             track(2002, other, "Tom=Tom", "A Question?", files[2].seconds, audio + files[2].name),
             track(2003, other, "Sandbox Ensemble", "Encore", files[3].seconds,
                   audio + files[3].name),
             track(2004, other, "Café Tacvba Tribute", "Über Alles", files[4].seconds,
                   audio + files[4].name),
         })) {
        data.catalogue.push_back(item);
    }
}

void showOddTrack(SandboxData& data, const std::string& streamsUrl, OddTrack which, bool shown) {
    const nlohmann::json item = oddTrack(which, data.userId, streamsUrl);
    for (nlohmann::json* list : {&data.library, &data.catalogue}) {
        auto& items = list->get_ref<nlohmann::json::array_t&>();
        // Removing first makes the call repeatable: showing a track twice leaves one copy, and
        // hiding one that is not listed changes nothing.
        std::erase_if(items,
                      [&](const nlohmann::json& t) { return t.value("id", 0) == item["id"]; });
        if (shown) {
            items.insert(items.begin(), item);
        }
    }
}

nlohmann::json withExpiry(nlohmann::json track, std::int64_t expiresAt) {
    // A track without a url string is returned unchanged.
    if (auto url = track.find("url"); url != track.end() && url->is_string()) {
        std::string address = url->get<std::string>();
        // Joins on to an existing query: an address ending in ?a=1 gets &expires=100, a plain one
        // ?expires=100.
        address += (address.find('?') == std::string::npos ? "?" : "&");
        *url = address + "expires=" + std::to_string(expiresAt);
    }
    return track;
}

}  // namespace quorvi::sandbox
