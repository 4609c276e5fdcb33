/*
 * Runs a save callback on a worker thread once changes have gone quiet. Callers and the worker
 * share one deadline under a mutex: changed() pushes it back, flush() pulls it to now, and the
 * destructor lets a pending save run before joining.
 */
#include "settings/SettingsSaver.h"

#include "settings/Settings.h"

namespace quorvi {

SettingsSaver::SettingsSaver(Settings& settings, std::chrono::milliseconds quietTime)
    : SettingsSaver([&settings] { settings.saveSettings(); }, quietTime) {}

SettingsSaver::SettingsSaver(std::function<void()> save, std::chrono::milliseconds quietTime)
    : _save(std::move(save)), _quietTime(quietTime), _thread([this] { run(); }) {}

SettingsSaver::~SettingsSaver() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    _thread.join();
}

void SettingsSaver::changed() {
    {
        std::lock_guard lock(_mutex);
        _due = std::chrono::steady_clock::now() + _quietTime;
    }
    _wake.notify_all();
}

bool SettingsSaver::flush(std::chrono::milliseconds bound) {
    std::unique_lock lock(_mutex);
    if (_due) {
        _due = std::chrono::steady_clock::now();
        _wake.notify_all();
    }
    return _saved.wait_for(lock, bound, [this] { return !_due && !_saving; });
}

int SettingsSaver::saves() const {
    std::lock_guard lock(_mutex);
    return _saves;
}

void SettingsSaver::run() {
    std::unique_lock lock(_mutex);
    for (;;) {
        if (_due && (_stopping || std::chrono::steady_clock::now() >= *_due)) {
            // Cleared before the unlock, so a change arriving during the save sets a new deadline
            // and gets its own save.
            _due.reset();
            _saving = true;
            lock.unlock();
            _save();
            lock.lock();
            _saving = false;
            ++_saves;
            _saved.notify_all();
            continue;
        }
        if (_stopping) {
            return;
        }
        if (_due) {
            // A later change wakes this early and the deadline is read again: changes at 0 and 300
            // ms with a 500 ms quiet time save at 800 ms.
            _wake.wait_until(lock, *_due);
        } else {
            _wake.wait(lock);
        }
    }
}

}  // namespace quorvi
