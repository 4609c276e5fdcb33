/*
 * Turns each player callback into a short line of text appended to one shared list, which a test
 * can search in place or empty with take() to compare what happened between two steps.
 */
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "player/PlayerDelegate.h"

namespace quorvi::test {

// Keeps every report as one line of text, so a test can compare whole sequences.
class RecordingDelegate : public PlayerDelegate {
public:
    void durationTrack(double seconds) override { add("duration " + number(seconds)); }
    void lengthRefined(double seconds) override { add("length " + number(seconds)); }
    void isPlayerPlaying(bool playing) override { add(playing ? "playing" : "paused"); }
    void bufferingTrack(double fraction) override { add("buffering " + number(fraction)); }
    void runtimeTrack(double seconds, const std::string& text, bool scrobble) override {
        add("runtime " + number(seconds) + " " + text + (scrobble ? " YES" : " NO"));
        positions.push_back(seconds);
    }
    void nextTrack() override { add("next"); }
    void repeatedTrack() override { add("repeated"); }
    void failedTrack() override { add("failed"); }
    void streamUnreachable(bool unreachable) override {
        add(unreachable ? "unreachable" : "hold over");
    }
    void addressExpired() override { add("expired"); }

    // The reports since the last call.
    std::vector<std::string> take() {
        std::vector<std::string> taken;
        // The swap leaves the list empty, so the next call starts afresh.
        taken.swap(events);
        return taken;
    }

    // %g drops trailing zeros and keeps six significant digits, so 100.0 reads "100" and 200.4
    // stays "200.4".
    static std::string number(double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", value);
        return text;
    }

    std::vector<std::string> events;
    // Positions as reported, before rounding to text; take() does not clear them.
    std::vector<double> positions;

private:
    void add(std::string event) { events.push_back(std::move(event)); }
};

}  // namespace quorvi::test
