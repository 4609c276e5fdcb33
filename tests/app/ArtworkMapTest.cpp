/*
 * Checks ArtworkMap, which keeps pictures under whole JSON tracks instead of under an id. Each
 * test stores pictures for variants of one sample track, then looks them up with tracks rebuilt by
 * dumping and parsing, as they would arrive from outside. Numbers match by value, and a difference
 * in any member tried here is a miss that gives null. The count and the byte total have to follow
 * each store.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/rules/ArtworkMap.h"

namespace quorvi {
namespace {

TrackItem sampleTrack() {
    return Json{{"id", 1001},
                {"owner_id", -100500},
                {"artist", "Sandbox Ensemble"},
                {"title", "One Second"},
                {"duration", 1},
                {"url", "http://127.0.0.1:47800/audio/tone-1s.wav"},
                {"lyrics_id", 9000001},
                {"genre_id", 18}};
}

// Filler, not a real image: the tests tell pictures apart by pointer or by length.
std::shared_ptr<const ImageData> picture(std::size_t bytes, std::uint8_t fill = 0xff) {
    return std::make_shared<const ImageData>(bytes, fill);
}

TEST(ArtworkMap, FindsByEveryMemberOfTheTrackHoweverItsNumbersAreSpelled) {
    ArtworkMap map;
    const auto image = picture(10);
    map.store(sampleTrack(), image);

    // The same track as the service sends it again: parsed numbers are unsigned where the stored
    // ones were signed, and a number may come back as 1001.0.
    TrackItem reparsed = Json::parse(sampleTrack().dump());
    TrackItem floating = sampleTrack();
    floating["id"] = 1001.0;
    floating["duration"] = 1.0;
    for (const TrackItem& same : {sampleTrack(), reparsed, floating}) {
        EXPECT_EQ(map.find(same), image) << same.dump();
    }

    // Each change is applied to a fresh sample track, so a miss is down to that one change. The
    // lambdas capture nothing, which lets them convert to plain function pointers.
    struct Change {
        const char* what;
        void (*apply)(TrackItem&);
    };
    const Change others[] = {
        {"another url",
         [](TrackItem& t) { t["url"] = "http://127.0.0.1:47800/audio/tone-2s.wav"; }},
        {"another id", [](TrackItem& t) { t["id"] = 1002; }},
        {"id as text", [](TrackItem& t) { t["id"] = "1001"; }},
        {"a fraction", [](TrackItem& t) { t["duration"] = 1.5; }},
        {"title in other case", [](TrackItem& t) { t["title"] = "one second"; }},
        {"a member more", [](TrackItem& t) { t["album_id"] = 7; }},
        {"a member less", [](TrackItem& t) { t.erase("genre_id"); }},
        {"a null member", [](TrackItem& t) { t["genre_id"] = nullptr; }},
    };
    for (const auto& change : others) {
        TrackItem other = sampleTrack();
        change.apply(other);
        EXPECT_EQ(map.find(other), nullptr) << change.what;
    }
    EXPECT_EQ(map.find(Json::object()), nullptr);
}

TEST(ArtworkMap, ALaterPictureForTheSameTrackReplacesTheFirstAndTheBytesFollow) {
    ArtworkMap map;
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.bytes(), 0u);

    TrackItem second = sampleTrack();
    second["id"] = 1002;
    map.store(sampleTrack(), picture(100));
    map.store(second, picture(30));
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.bytes(), 130u);

    const auto newer = picture(40, 0x01);
    // The reparsed track has to land on the entry already there: the count stays 2 and the bytes
    // go from 130 to 130 - 100 + 40 = 70.
    map.store(Json::parse(sampleTrack().dump()), newer);
    EXPECT_EQ(map.find(sampleTrack()), newer);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.bytes(), 70u);

    // No picture is nothing to keep: what was stored stays.
    map.store(sampleTrack(), nullptr);
    EXPECT_EQ(map.find(sampleTrack()), newer);
    EXPECT_EQ(map.bytes(), 70u);
}

TEST(ArtworkMap, EachOfManyTracksFindsItsOwnPicture) {
    // Tracks that differ in one number only, or only past the numbers that hash by value.
    std::vector<TrackItem> tracks;
    // In each of these tracks id and owner_id add up to -1, so a hash that merely summed them
    // would give all 2000 the same value.
    for (int i = 0; i < 2000; ++i) {
        TrackItem track = sampleTrack();
        track["id"] = i;
        track["owner_id"] = -1 - i;
        tracks.push_back(std::move(track));
    }
    TrackItem huge = sampleTrack();
    // 2^60 and 2^60 + 1 become the same double, which has 53 bits of precision. Only a comparison
    // as integers keeps these two tracks apart.
    huge["id"] = std::uint64_t{1} << 60;
    tracks.push_back(huge);
    huge["id"] = (std::uint64_t{1} << 60) + 1;
    tracks.push_back(huge);

    ArtworkMap map;
    std::size_t total = 0;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        // Each picture's length is its index plus one, so the length alone tells below whose
        // picture was found. The 2002 lengths add up to 2,005,003 bytes.
        map.store(tracks[i], picture(i + 1));
        total += i + 1;
    }
    EXPECT_EQ(map.size(), tracks.size());
    EXPECT_EQ(map.bytes(), total);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        auto found = map.find(Json::parse(tracks[i].dump()));
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(found->size(), i + 1) << i;
    }
}

}  // namespace
}  // namespace quorvi
