/*
 * Runs an outside program directly through posix_spawn and hands back what it printed. A caller
 * takes an environment snapshot, looks the program up in that snapshot's PATH and passes both on
 * to be run. The run itself has three stages under one deadline: spawn with a pipe on standard
 * output, read until the output ends, then wait for the exit status. Both the reading and the
 * waiting stage can set the same time-out flag, and success is reported only after an exit with
 * status 0 and no time-out.
 */
#include "app/platform/Command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string_view>
#include <thread>

#include "base/Log.h"

extern char** environ;

namespace quorvi {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Limits what is kept, not what is read: the reading loop goes on draining the pipe past this
// size.
constexpr std::size_t kMaxCommandOutput = 64 * 1024;

// The regular-file test is needed because directories usually carry the execute bit too and would
// pass access() alone. The error_code overload makes a missing path answer false rather than
// throw.
bool isExecutableFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

std::string variable(const Environment& env, const std::string& name) {
    auto found = env.find(name);
    return found == env.end() ? std::string() : found->second;
}

}  // namespace

// Splits at the first '=', so "A=b=c" gives A the value "b=c". An entry without '=' is skipped,
// and for a repeated name emplace keeps the first value.
Environment processEnvironment() {
    Environment env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        const auto equals = entry.find('=');
        if (equals != std::string_view::npos) {
            env.emplace(entry.substr(0, equals), entry.substr(equals + 1));
        }
    }
    return env;
}

// With PATH "/a::/b" the directories tried are /a and then /b: the empty entry between them is
// skipped, and the first executable match wins.
std::optional<fs::path> findProgram(const std::string& program, const Environment& env) {
    if (program.empty()) {
        return std::nullopt;
    }
    if (program.find('/') != std::string::npos) {
        return isExecutableFile(program) ? std::optional<fs::path>(program) : std::nullopt;
    }
    std::stringstream parts(variable(env, "PATH"));
    for (std::string dir; std::getline(parts, dir, ':');) {
        if (!dir.empty() && isExecutableFile(fs::path(dir) / program)) {
            return fs::path(dir) / program;
        }
    }
    return std::nullopt;
}

CommandResult runCommand(const fs::path& program, const std::vector<std::string>& arguments,
                         const Environment& env, std::chrono::milliseconds timeout) {
    CommandResult result;
    const std::string name = program.filename().string();

    std::vector<std::string> argvStrings{program.string()};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers go into the strings' own buffers, so argvStrings must be complete by now and
    // stay untouched until the spawn. The same holds for envStrings below.
    for (auto& a : argvStrings) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (const auto& [key, value] : env) {
        envStrings.push_back(key + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& e : envStrings) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    int out[2];
    // Close-on-exec keeps both pipe ends out of the child; only the copy that dup2 makes as
    // descriptor 1 survives the exec.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        log("Command: cannot run " + name + ": " + std::strerror(errno));
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so a time-out can end the helpers a script starts as well.
    posix_spawnattr_setpgroup(&attributes, 0);
    // Ignored signals and the blocked mask are inherited through exec, so both are reset here to
    // keep this process's own signal setup from changing how the command behaves.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    // posix_spawn returns the error number itself, hence strerror(spawned) and not errno.
    if (spawned != 0) {
        ::close(out[0]);
        log("Command: cannot run " + name + ": " + std::strerror(spawned));
        return result;
    }

    const auto deadline = Clock::now() + timeout;
    bool timedOut = false;
    for (;;) {
        // Worked out afresh on each round, so interrupted polls and small pieces of output cannot
        // stretch the total. The cast cuts off fractions: 0.7 ms left counts as 0 and ends the
        // loop.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A read of 0 comes only when every copy of the write end is closed, which is why this
        // process closed its own after the spawn. A helper that keeps standard output open holds
        // the loop here until the deadline.
        if (n <= 0) {
            break;  // end of output: the command is finishing
        }
        // Output beyond the cap is read and dropped, since a command facing a full pipe would
        // block and never exit.
        if (result.output.size() < kMaxCommandOutput) {
            result.output.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(out[0]);

    int status = 0;
    for (;;) {
        // The end of the output does not mean the process has gone, so its exit is polled every 5
        // ms against the same deadline. If reading already timed out, a child still running is
        // killed on the first round.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) {
            break;
        }
        if (timedOut || Clock::now() >= deadline) {
            timedOut = true;
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (timedOut) {
        log("Command: " + name + " did not finish in time");
        return result;
    }
    // A command ended by a signal has no exit status, so WIFEXITED is checked first. The output
    // gathered so far stays in the result, though succeeded remains false.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        log("Command: " + name + " failed");
        return result;
    }
    result.succeeded = true;
    return result;
}

}  // namespace quorvi
