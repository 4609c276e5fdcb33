#pragma once

#include <functional>
#include <string_view>

namespace quorvi {

// Writes one line for one event to standard error (journald keeps it for desktop sessions).
// Lines are short fixed texts; callers never pass a credential.
void log(std::string_view line);

// While an instance lives, every logged line is also handed to its sink (tests read them).
// Sinks may be called from any thread; only one capture is active at a time.
class LogCapture {
public:
    using Sink = std::function<void(std::string_view)>;
    explicit LogCapture(Sink sink);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
};

}  // namespace quorvi
