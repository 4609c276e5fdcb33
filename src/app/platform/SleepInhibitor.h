#pragma once

namespace quorvi {

// Keeps the computer from suspending while music plays, as the controller sees it. No D-Bus here;
// DbusSleepInhibitor is the real one.
class SleepInhibitor {
public:
    virtual ~SleepInhibitor() = default;
    // True while a track is heard: the session is asked not to suspend. False lets it again.
    // Never waits; with no service to ask, the session suspends as it would anyway.
    virtual void setPlaying(bool playing) = 0;
};

}  // namespace quorvi
