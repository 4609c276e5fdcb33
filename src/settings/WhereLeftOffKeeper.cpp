/*
 * Holds the resume state under a mutex and lets a SettingsSaver decide when it goes to the file.
 * change() and note() both mark it unwritten, but only change() starts the quiet time.
 */
#include "settings/WhereLeftOffKeeper.h"

namespace quorvi {

WhereLeftOffKeeper::WhereLeftOffKeeper(std::filesystem::path path, WhereLeftOff kept,
                                       std::chrono::milliseconds quietTime)
    : _file(std::move(path)), _state(std::move(kept)), _saver([this] { write(); }, quietTime) {}

void WhereLeftOffKeeper::change(const Edit& edit) {
    note(edit);
    _saver.changed();
}

void WhereLeftOffKeeper::note(const Edit& edit) {
    std::lock_guard lock(_mutex);
    // Runs under the lock, so an edit must not call back into the keeper.
    edit(_state);
    _unwritten = true;
}

bool WhereLeftOffKeeper::flush(std::chrono::milliseconds bound) {
    bool unwritten = false;
    {
        std::lock_guard lock(_mutex);
        unwritten = _unwritten;
    }
    if (unwritten) {
        // A noted edit set no deadline, so the saver would otherwise find nothing to flush.
        _saver.changed();
    }
    return _saver.flush(bound);
}

WhereLeftOff WhereLeftOffKeeper::kept() const {
    std::lock_guard lock(_mutex);
    return _state;
}

// On the saver's thread: the state is copied under the lock, written outside it.
void WhereLeftOffKeeper::write() {
    WhereLeftOff state;
    {
        std::lock_guard lock(_mutex);
        if (!_unwritten) {
            return;
        }
        state = _state;
        _unwritten = false;
    }
    _file.write(state);
}

}  // namespace quorvi
