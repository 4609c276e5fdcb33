#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace quorvi {

// An object value read and replaced whole from any thread: a reader gets the old or the new value
// and keeps it alive for as long as it holds it. Null means absent. T may be const.
template <class T>
class SharedValue {
public:
    std::shared_ptr<T> load() const {
        std::lock_guard lock(_mutex);
        return _value;
    }

    void store(std::shared_ptr<T> value) {
        {
            std::lock_guard lock(_mutex);
            _value.swap(value);
        }
        // The old value, if this was its last owner, is freed here, outside the lock.
    }

private:
    mutable std::mutex _mutex;
    std::shared_ptr<T> _value;
};

}  // namespace quorvi
