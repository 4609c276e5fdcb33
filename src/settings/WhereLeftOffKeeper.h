#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>

#include "settings/SettingsSaver.h"
#include "settings/WhereLeftOff.h"

namespace quorvi {

// Where the listener left off, as the app last told it, kept in its file by the settings' save
// rule: a change is written about half a second after the last one, on the saver's thread. A
// position alone is only noted: it comes ten times a second while a track plays and would keep
// the saver from ever being quiet; it is written with the next change (a pause, the next track)
// or at quit.
class WhereLeftOffKeeper {
public:
    WhereLeftOffKeeper(std::filesystem::path path, WhereLeftOff kept,
                       std::chrono::milliseconds quietTime = SettingsSaver::kQuietTime);
    WhereLeftOffKeeper(const WhereLeftOffKeeper&) = delete;
    WhereLeftOffKeeper& operator=(const WhereLeftOffKeeper&) = delete;

    using Edit = std::function<void(WhereLeftOff&)>;
    // Changes what is kept, to be written once no other change has come for the quiet time.
    void change(const Edit& edit);
    // Changes it without writing it yet.
    void note(const Edit& edit);
    // Writes at once what is not written yet, waiting at most `bound`. True when nothing is left.
    bool flush(std::chrono::milliseconds bound);
    // What is kept now, for tests.
    WhereLeftOff kept() const;

private:
    void write();

    const WhereLeftOffFile _file;
    mutable std::mutex _mutex;
    WhereLeftOff _state;
    bool _unwritten = false;
    // Last: its thread, which writes through this object, stops first.
    SettingsSaver _saver;
};

}  // namespace quorvi
