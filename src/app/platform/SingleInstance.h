#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// One Quorvi per user and variant. Everything here is plain POSIX, so that main() can decide
// before any QApplication exists (a second start needs no display).
namespace quorvi {

// What a second start hands to the running one.
struct InstanceMessage {
    enum class Kind { url, activate };
    Kind kind = Kind::activate;
    std::string text;  // the URL, or the launcher's activation token (possibly empty)

    bool operator==(const InstanceMessage&) const = default;
};
void PrintTo(const InstanceMessage& message, std::ostream* out);

// The message a start with these arguments carries: the first argument that looks like a URL
// (the desktop entry's %u passes it as one argument), else a request to come forward carrying
// the activation token.
InstanceMessage messageFromArguments(int argc, const char* const* argv,
                                     const std::string& activationToken);

// The launcher's activation token: XDG_ACTIVATION_TOKEN (Wayland), else DESKTOP_STARTUP_ID (X11),
// else empty. Window managers refuse to raise a window for a request that does not carry it.
std::string activationToken();

// Where one variant's lock and socket live for this user.
struct InstancePaths {
    std::filesystem::path folder;
    std::filesystem::path lock;    // <folder>/<instanceName>.lock
    std::filesystem::path socket;  // <folder>/<instanceName>.socket
};

// $XDG_RUNTIME_DIR when it is set and is a real folder of this user with mode 0700; otherwise
// <tmpRoot>/<instanceName>-<uid>, created 0700, and used only while it is a real folder (not a
// symbolic link) of this user that no one else can enter. Nothing when no such folder can be had
// (logged). runtimeDir is the value of $XDG_RUNTIME_DIR (null or empty when unset).
std::optional<InstancePaths> instancePaths(const std::string& instanceName, const char* runtimeDir,
                                           const std::filesystem::path& tmpRoot = "/tmp");
// The same with the process's own $XDG_RUNTIME_DIR.
std::optional<InstancePaths> instancePaths(const std::string& instanceName);

// The primary's claim: an exclusive flock on the lock file. The kernel drops it when the process
// ends however it ends, so a killed primary leaves nothing that stops the next start.
class InstanceLock {
public:
    enum class Outcome {
        primary,      // this process holds the lock
        secondary,    // another process holds it
        unavailable,  // the lock file cannot be opened (logged)
    };

    static InstanceLock acquire(const std::filesystem::path& lockFile);

    InstanceLock() = default;
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    Outcome outcome() const { return _outcome; }
    bool isPrimary() const { return _outcome == Outcome::primary; }
    // Lets go of the lock (the destructor does the same).
    void release();

private:
    Outcome _outcome = Outcome::unavailable;
    int _fd = -1;
};

// The wire format between a second start and the primary: "QI1", the kind ('U' or 'A'), the
// text's length as four bytes, most significant first, then the text. One frame per connection;
// the primary answers one byte, kInstanceAck, once it has taken the message (and also for an
// address it had just taken, sent again).
inline constexpr std::size_t kMaxInstanceText = 64 * 1024;
inline constexpr std::size_t kInstanceFrameHeader = 8;
inline constexpr char kInstanceAck = '\x06';

std::string encodeInstanceFrame(const InstanceMessage& message);

struct DecodedFrame {
    enum class State {
        incomplete,  // a prefix of a valid frame: read on
        complete,    // message holds the frame; `used` bytes were consumed
        invalid,     // not our format, an unknown kind or a length over kMaxInstanceText
    };
    State state = State::incomplete;
    InstanceMessage message;
    std::size_t used = 0;
};
DecodedFrame decodeInstanceFrame(std::string_view bytes);

// Hands the message to the primary listening at socketPath and waits for its acknowledgement.
// The primary may hold the lock before it listens, so a refused, missing or busy socket is
// retried, and so is a connection closed without an acknowledgement, until `patience` has passed;
// the whole exchange is bounded by it. True when the primary acknowledged the message.
bool forwardToPrimary(const std::filesystem::path& socketPath, const InstanceMessage& message,
                      std::chrono::milliseconds patience);

// What main() does first: become the primary, or hand the message to the running one.
struct InstanceStart {
    enum class Role {
        primary,     // this process holds the lock: listen on paths.socket and run
        forwarded,   // the running one took the message: exit 0
        unanswered,  // another process holds the lock but did not take the message (logged)
        alone,       // no usable runtime folder or lock file: run without single-instance (logged)
    };
    Role role = Role::alone;
    InstanceLock lock;  // held when primary
};
// Tries the lock; when it is held elsewhere forwards the message within `patience`; when that
// fails tries the lock once more, since the holder may have just exited.
InstanceStart claimOrForward(const std::optional<InstancePaths>& paths,
                             const InstanceMessage& message, std::chrono::milliseconds patience);

}  // namespace quorvi
