/*
 * Records a sound source by running parec as a child process and reading its raw 16-bit mono
 * samples from a pipe. The constructor starts the recorder, read() drains the pipe and notes when
 * the data came, and sampleTime() turns that moment into a time for each sample of the batch. A
 * byte left over from a split sample is carried between calls to read(), so the calls depend on
 * each other.
 */
#include "SinkRecording.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quorvi::test {

pid_t spawnCommand(const std::vector<std::string>& command, int outFd) {
    std::vector<char*> argv;
    for (const auto& a : command) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    // posix_spawnp finds the end of the arguments by this null pointer. The other pointers borrow
    // from command, which outlives the call.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

SinkRecording::SinkRecording(const std::string& source) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return;
    }
    _recorder = spawnCommand({"parec", "-d", source, "--raw", "--format=s16le", "--channels=1",
                              "--rate=" + std::to_string(kRate), "--latency-msec=5"},
                             fds[1]);
    ::close(fds[1]);
    _fd = fds[0];
}

SinkRecording::~SinkRecording() {
    if (_recorder > 0) {
        ::kill(_recorder, SIGTERM);
        ::waitpid(_recorder, nullptr, 0);
    }
    if (_fd >= 0) {
        ::close(_fd);
    }
}

// Waits up to a second for the first data, then keeps reading without waiting until the pipe is
// empty. True with no samples means that the second passed in silence; false means that the pipe
// ended or failed with nothing gathered. Samples gathered before the end are still delivered, and
// the next call reports it.
bool SinkRecording::read(std::vector<std::int16_t>& samples, Clock::time_point& arrived) {
    samples.clear();
    // Everything the pipe holds, so that the last sample is the one just recorded: a backlog would
    // date every sample too late.
    for (int timeout = 1000;; timeout = 0) {
        pollfd p{_fd, POLLIN, 0};
        if (::poll(&p, 1, timeout) <= 0) {
            if (timeout) {
                arrived = Clock::now();
            }
            return true;
        }
        ssize_t n = ::read(_fd, _buffer + _carried, sizeof _buffer - _carried);
        arrived = Clock::now();
        if (n <= 0) {
            return !samples.empty();
        }
        const std::size_t bytes = _carried + static_cast<std::size_t>(n);
        // Low byte first: 0x34 followed by 0x12 gives 0x1234. With 5 bytes the loop makes two
        // samples, and the fifth byte moves to the front of the buffer, where the next read
        // continues behind it.
        for (std::size_t i = 0; i + 1 < bytes; i += 2) {
            samples.push_back(static_cast<std::int16_t>(
                static_cast<std::uint16_t>(static_cast<unsigned char>(_buffer[i]) |
                                           (static_cast<unsigned char>(_buffer[i + 1]) << 8))));
        }
        _carried = bytes % 2;
        if (_carried) {
            _buffer[0] = _buffer[bytes - 1];
        }
    }
}

Clock::time_point SinkRecording::sampleTime(Clock::time_point arrived, std::size_t i,
                                            std::size_t n) {
    // The last sample counts as recorded on arrival and each earlier one 1 / kRate seconds sooner:
    // with n = 4, sample 0 lies 3 / kRate before it. The subtraction is unsigned, so i must be
    // below n.
    const auto before = std::chrono::duration<double>(static_cast<double>(n - 1 - i) / kRate);
    return arrived - std::chrono::duration_cast<Clock::duration>(before);
}

}  // namespace quorvi::test
