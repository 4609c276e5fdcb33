/*
 * Decides whether this start becomes the primary or hands its request to the one already running,
 * with an flock on a lock file and a Unix stream socket beside it. claimOrForward drives it: it
 * tries the lock, and when another process holds it, forwardToPrimary sends one encoded frame and
 * waits for one byte in reply. The lock alone settles who is primary; the socket just carries the
 * message. Connecting, sending and receiving share one deadline on the steady clock, so setting
 * the system time neither stretches nor cuts the wait.
 */
#include "app/platform/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/Log.h"

namespace quorvi {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Not a string literal, so there is no terminating null: sizeof is 3, which is also the offset of
// the kind byte in a frame.
constexpr char kMagic[] = {'Q', 'I', '1'};

// A folder only this user can enter: a real folder (not a symbolic link), owned by us, with no
// permission for group or others. Opened without following links, then checked on the open file,
// so what is checked is what was found at that name.
bool isPrivateFolder(const fs::path& folder, std::string* why) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *why = errno == ELOOP || errno == ENOTDIR ? "not a folder" : std::strerror(errno);
        return false;
    }
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!statted) {
        *why = "cannot be inspected";
        return false;
    }
    if (st.st_uid != ::getuid()) {
        *why = "owned by another user";
        return false;
    }
    // Any bit for group or others refuses the folder: 0700 & 077 is 0 and passes, 0750 & 077 is
    // 050 and does not.
    if ((st.st_mode & 077) != 0) {
        *why = "open to other users";
        return false;
    }
    return true;
}

std::optional<InstancePaths> pathsIn(const fs::path& folder, const std::string& instanceName) {
    InstancePaths paths{folder, folder / (instanceName + ".lock"),
                        folder / (instanceName + ".socket")};
    // Equal length is refused too, since the path needs one more byte for its terminating null.
    // With a sun_path of 108 bytes the longest path accepted is 107.
    if (paths.socket.native().size() >= sizeof(sockaddr_un::sun_path)) {
        log("Single instance: socket path too long: " + paths.socket.string());
        return std::nullopt;
    }
    return paths;
}

// Never negative, because poll takes a negative timeout as no timeout at all. Part of a
// millisecond rounds down to 0, which the callers treat as the deadline having passed.
int millisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A second start that was let go without an acknowledgement tries again after this pause.
constexpr std::chrono::milliseconds kForwardRetryPause{50};

// Connects to the listening socket, retrying while nobody listens yet or its queue is full. -1
// when the deadline passes first. The socket does not block, so a full queue cannot hold the
// connect past the deadline.
int connectBefore(const fs::path& socketPath, Clock::time_point deadline) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies no terminating null; the zeroed address supplies it. The caller must have checked
    // that the path is shorter than sun_path.
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.native().size());
    for (;;) {
        // A new socket for each try: POSIX leaves the state of a socket unspecified after a failed
        // connect.
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return -1;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            return fd;
        }
        // Kept before close, which may overwrite errno.
        const int error = errno;
        ::close(fd);
        // A missing socket or one nobody accepts on: the primary is still starting (or has gone).
        // A full backlog answers EAGAIN. Anything else will not mend by waiting.
        if (error != ENOENT && error != ECONNREFUSED && error != EAGAIN && error != EINTR) {
            return -1;
        }
        // Checked after the try, so even a patience of zero gets one attempt.
        if (Clock::now() >= deadline) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// send may take just part of the bytes, so the view is shortened by what went out and the loop
// ends when nothing is left.
bool sendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        // With MSG_NOSIGNAL a peer that has closed gives an EPIPE error here; without it SIGPIPE
        // would end the process by default.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            const int left = millisecondsLeft(deadline);
            // poll gives 0 on a timeout and -1 on an error, an interrupting signal included.
            // Either ends this exchange, and forwardToPrimary decides whether to start another.
            if (left == 0 || ::poll(&p, 1, left) <= 0) {
                return false;
            }
            continue;
        }
        return false;
    }
    return true;
}

// Reads first and polls only when nothing has arrived yet, so an answer already waiting costs no
// poll. A byte other than kInstanceAck counts as no acknowledgement.
bool receiveAck(int fd, Clock::time_point deadline) {
    for (;;) {
        char byte = 0;
        const ssize_t n = ::recv(fd, &byte, 1, 0);
        if (n == 1) {
            return byte == kInstanceAck;
        }
        if (n == 0) {
            return false;  // closed without taking the message
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        const int left = millisecondsLeft(deadline);
        if (left == 0 || ::poll(&p, 1, left) <= 0) {
            return false;
        }
    }
}

}  // namespace

void PrintTo(const InstanceMessage& message, std::ostream* out) {
    *out << (message.kind == InstanceMessage::Kind::url ? "url" : "activate") << " \""
         << message.text << '"';
}

InstanceMessage messageFromArguments(int argc, const char* const* argv,
                                     const std::string& activationToken) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && std::string_view(argv[i]).find("://") != std::string_view::npos) {
            // The message has one text field, so the activation token is not sent along with a
            // URL.
            return {InstanceMessage::Kind::url, argv[i]};
        }
    }
    return {InstanceMessage::Kind::activate, activationToken};
}

std::string activationToken() {
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        // A variable that is set but empty counts as unset, and the next name is tried.
        if (const char* value = std::getenv(name); value && *value) {
            return value;
        }
    }
    return {};
}

std::optional<InstancePaths> instancePaths(const std::string& instanceName, const char* runtimeDir,
                                           const fs::path& tmpRoot) {
    std::string why;
    if (runtimeDir && *runtimeDir) {
        const fs::path runtime(runtimeDir);
        if (runtime.is_absolute() && isPrivateFolder(runtime, &why)) {
            // Once the runtime folder passes the check its result is final: a socket path too long
            // there gives nothing, without a try under tmpRoot.
            return pathsIn(runtime, instanceName);
        }
        log("Single instance: XDG_RUNTIME_DIR not used (" +
            (runtime.is_absolute() ? why : std::string("not absolute")) + ")");
    }
    // The user id keeps users apart in a shared folder: the name "app" and user 1000 give
    // /tmp/app-1000.
    const fs::path folder = tmpRoot / (instanceName + "-" + std::to_string(::getuid()));
    // mkdir does not follow a symbolic link at the name, and fails on anything already there,
    // which the check below then judges.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        log("Single instance: cannot create " + folder.string() + ": " + std::strerror(errno));
        return std::nullopt;
    }
    if (!isPrivateFolder(folder, &why)) {
        log("Single instance: refusing " + folder.string() + " (" + why + ")");
        return std::nullopt;
    }
    return pathsIn(folder, instanceName);
}

std::optional<InstancePaths> instancePaths(const std::string& instanceName) {
    return instancePaths(instanceName, std::getenv("XDG_RUNTIME_DIR"));
}

InstanceLock InstanceLock::acquire(const fs::path& lockFile) {
    InstanceLock lock;
    // Close-on-exec matters for the lock: a program started from here would otherwise inherit the
    // descriptor and keep the flock after this process ends. The file itself is not deleted on
    // release, since a start holding the old file and one creating a new file could then both get
    // a lock.
    lock._fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock._fd < 0) {
        log("Single instance: cannot open " + lockFile.string() + ": " + std::strerror(errno));
        return lock;
    }
    int result;
    do {
        // LOCK_NB makes a held lock answer EWOULDBLOCK at once, which is how a second start is
        // recognised below.
        result = ::flock(lock._fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        lock._outcome = Outcome::primary;
        return lock;
    }
    const int error = errno;
    ::close(lock._fd);
    lock._fd = -1;
    if (error == EWOULDBLOCK) {
        lock._outcome = Outcome::secondary;
    } else {
        log("Single instance: cannot lock " + lockFile.string() + ": " + std::strerror(error));
    }
    return lock;
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : _outcome(other._outcome), _fd(other._fd) {
    // The source must forget the descriptor, or its destructor would close it and drop the lock
    // that has just moved here.
    other._fd = -1;
    other._outcome = Outcome::unavailable;
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        // Closes the descriptor held so far before taking over the other one. The self-assignment
        // check above keeps this from dropping the very lock being assigned.
        release();
        _outcome = other._outcome;
        _fd = other._fd;
        other._fd = -1;
        other._outcome = Outcome::unavailable;
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    release();
}

// May be called repeatedly: the descriptor is closed once and then marked -1. A primary becomes
// unavailable, while a secondary keeps its outcome.
void InstanceLock::release() {
    if (_fd >= 0) {
        ::close(_fd);  // closing the only descriptor drops the flock
        _fd = -1;
    }
    if (_outcome == Outcome::primary) {
        _outcome = Outcome::unavailable;
    }
}

std::string encodeInstanceFrame(const InstanceMessage& message) {
    // Longer text is cut to kMaxInstanceText bytes, so the decoder does not refuse a frame made
    // here for its length.
    const std::size_t length = std::min(message.text.size(), kMaxInstanceText);
    std::string frame(kMagic, sizeof kMagic);
    frame += message.kind == InstanceMessage::Kind::url ? 'U' : 'A';
    for (int shift = 24; shift >= 0; shift -= 8) {
        // Highest byte first: a length of 300 (0x012C) goes out as 00 00 01 2C.
        frame += static_cast<char>((length >> shift) & 0xff);
    }
    frame.append(message.text, 0, length);
    return frame;
}

// Keeps nothing between calls: on incomplete, the caller calls again with the same bytes plus
// those read since. Empty input matches a prefix of length zero and is incomplete.
DecodedFrame decodeInstanceFrame(std::string_view bytes) {
    DecodedFrame decoded;
    // Judge the prefix as far as it goes, so garbage is refused at its first bytes.
    const std::size_t magicSeen = std::min(bytes.size(), sizeof kMagic);
    if (bytes.substr(0, magicSeen) != std::string_view(kMagic, magicSeen)) {
        decoded.state = DecodedFrame::State::invalid;
        return decoded;
    }
    if (bytes.size() > sizeof kMagic && bytes[3] != 'U' && bytes[3] != 'A') {
        decoded.state = DecodedFrame::State::invalid;
        return decoded;
    }
    if (bytes.size() < kInstanceFrameHeader) {
        return decoded;
    }
    std::size_t length = 0;
    for (std::size_t i = 4; i < kInstanceFrameHeader; ++i) {
        // Without the cast, a byte of 0x80 or more would be sign-extended where char is signed and
        // spoil the length. The bytes 01 2C give (1 << 8) | 44 = 300.
        length = (length << 8) | static_cast<unsigned char>(bytes[i]);
    }
    // Judged from the header alone, so a reader need not gather an oversized text before refusing
    // it.
    if (length > kMaxInstanceText) {
        decoded.state = DecodedFrame::State::invalid;
        return decoded;
    }
    // A text of 5 bytes needs 13 in all; with 12 the frame is still incomplete.
    if (bytes.size() < kInstanceFrameHeader + length) {
        return decoded;
    }
    decoded.state = DecodedFrame::State::complete;
    decoded.message.kind =
        bytes[3] == 'U' ? InstanceMessage::Kind::url : InstanceMessage::Kind::activate;
    decoded.message.text = std::string(bytes.substr(kInstanceFrameHeader, length));
    decoded.used = kInstanceFrameHeader + length;
    return decoded;
}

bool forwardToPrimary(const fs::path& socketPath, const InstanceMessage& message,
                      std::chrono::milliseconds patience) {
    // connectBefore copies the path unchecked, and a caller may pass one that did not come from
    // instancePaths.
    if (socketPath.native().size() >= sizeof(sockaddr_un::sun_path)) {
        return false;
    }
    // Set once for all tries, so a retry gets what is left of the patience and not a fresh share.
    const auto deadline = Clock::now() + patience;
    const std::string frame = encodeInstanceFrame(message);
    for (;;) {
        const int fd = connectBefore(socketPath, deadline);
        if (fd < 0) {
            return false;
        }
        const bool acknowledged = sendAll(fd, frame, deadline) && receiveAck(fd, deadline);
        ::close(fd);
        if (acknowledged) {
            return true;
        }
        // Let go without an answer: the primary had many connections waiting and closed this one,
        // or it is busy. Again while the patience lasts; should it have taken the message after
        // all, it takes the same message again only once.
        if (Clock::now() + kForwardRetryPause >= deadline) {
            // With less than the pause left, sleeping would only use up the remaining time, so it
            // gives up now.
            return false;
        }
        std::this_thread::sleep_for(kForwardRetryPause);
    }
}

// The caller must keep the returned InstanceStart alive while it runs as primary, because
// destroying its lock lets the next start claim the role.
InstanceStart claimOrForward(const std::optional<InstancePaths>& paths,
                             const InstanceMessage& message, std::chrono::milliseconds patience) {
    InstanceStart start;
    if (!paths) {
        log("Single instance: no private runtime folder; running without a single-instance check");
        return start;
    }
    // The first round tries the lock and then forwards; the second tries only the lock, so the
    // patience is spent at most once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        start.lock = InstanceLock::acquire(paths->lock);
        switch (start.lock.outcome()) {
            case InstanceLock::Outcome::primary:
                start.role = InstanceStart::Role::primary;
                return start;
            case InstanceLock::Outcome::unavailable:
                log("Single instance: no lock; running without a single-instance check");
                start.role = InstanceStart::Role::alone;
                return start;
            case InstanceLock::Outcome::secondary:
                if (attempt == 0 && forwardToPrimary(paths->socket, message, patience)) {
                    start.role = InstanceStart::Role::forwarded;
                    return start;
                }
                // Leaves the switch, not the loop: after the first round the lock is tried again,
                // after the second the start is unanswered.
                break;
        }
    }
    log("Single instance: the running Quorvi did not answer at " + paths->socket.string());
    start.role = InstanceStart::Role::unanswered;
    return start;
}

}  // namespace quorvi
