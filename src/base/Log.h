#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quorvi {

// The longest line the log writes, in bytes before the cut mark: answers from the services end up
// in log lines, and a hostile one can be tens of megabytes.
inline constexpr std::size_t kLogLineLimit = 4096;
inline constexpr std::string_view kLogCutMark = "\xE2\x80\xA6[cut]";  // "…[cut]"

// The text as one line of the log: every control character written as a visible escape (\n, \r,
// \t, \x1b, \x7f; C1 controls and the line and paragraph separators as \u0085, \u2028), every
// byte that is not UTF-8 as \xNN, and whatever follows the first kLogLineLimit bytes of that
// replaced by kLogCutMark. Text from the services (names, addresses, whole answers) can then
// neither forge further lines nor drive a terminal.
std::string logLine(std::string_view text);

// Writes one line for one event to standard error (journald keeps it for desktop sessions), made
// by logLine. Callers mask credentials before they pass a text (LogMask.h).
void log(std::string_view line);

// While an instance lives, every logged line is also handed to its sink (tests read them), as
// written. Sinks may be called from any thread; only one capture is active at a time.
class LogCapture {
public:
    using Sink = std::function<void(std::string_view)>;
    explicit LogCapture(Sink sink);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
};

}  // namespace quorvi
