#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace quorvi {

class Settings;

// The one rule for saving the settings, whatever changed them (a slider, the wheel, a key, the
// desktop's media controls): saved about half a second after the last change, on a thread of its
// own, and at once at quit. A drag of the volume or a burst of writes from a media panel costs one
// save, and the main thread never waits on a disk flush or the keyring. Whatever else is kept by
// the same rule (where the listener left off) passes its own save.
class SettingsSaver {
public:
    static constexpr std::chrono::milliseconds kQuietTime{500};

    explicit SettingsSaver(Settings& settings, std::chrono::milliseconds quietTime = kQuietTime);
    // Runs `save` on the saver's thread by the same rule.
    explicit SettingsSaver(std::function<void()> save,
                           std::chrono::milliseconds quietTime = kQuietTime);
    // Saves what is still pending, then stops.
    ~SettingsSaver();
    SettingsSaver(const SettingsSaver&) = delete;
    SettingsSaver& operator=(const SettingsSaver&) = delete;

    // A setting changed: the settings are saved once no other change has come for the quiet time.
    void changed();
    // Saves at once what is pending and waits for it, at most `bound` (a keyring gone silent at
    // logout must not hold the quit). True when nothing is left unsaved.
    bool flush(std::chrono::milliseconds bound);
    // How many saves have been written, for tests.
    int saves() const;

private:
    void run();

    const std::function<void()> _save;
    const std::chrono::milliseconds _quietTime;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _saved;
    // When the pending change is to be saved; none when nothing is pending.
    std::optional<std::chrono::steady_clock::time_point> _due;
    bool _saving = false;
    bool _stopping = false;
    int _saves = 0;
    std::thread _thread;
};

}  // namespace quorvi
