// The real binary, started on a damaged settings folder: it stays up and says in its log that it
// moved the damaged thing aside.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "base/BuildConfig.h"

extern char** environ;

namespace quorvi {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Puts one kind of damage at the given path, where the settings file is expected. It returns void
// because googletest's ASSERT macros can only be used in such functions.
struct StartCase {
    const char* name;
    std::function<void(const fs::path&)> make;
};

void PrintTo(const StartCase& c, std::ostream* out) {
    *out << c.name;
}

// A pipe with no writer blocks a plain open for reading, so a start that simply opened it would
// hang. The streams in the other two cases are temporaries, closed at the end of their statement,
// so the files are complete before the program starts.
const StartCase kCases[] = {
    {"NamedPipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
    {"DeeplyNestedFile",
     [](const fs::path& p) {
         std::string bytes = "\xa1\x61k";
         bytes.append(1'000'000, '\x81');
         bytes.push_back('\0');
         std::ofstream(p, std::ios::binary) << bytes;
     }},
    {"ArrayClaimingMoreThanTheFileHolds",
     [](const fs::path& p) {
         // The length is given because the bytes contain zeros: without it the string would end at
         // the first one.
         std::ofstream(p, std::ios::binary) << std::string("\xa1\x61k\x9b\x40\0\0\0\0\0\0\0", 12);
     }},
};

// The demo binary, run in a world of its own folders; its standard error goes to a file.
class DemoProcess {
public:
    DemoProcess(const fs::path& world, const fs::path& errors) {
        fs::create_directories(world / "home");
        fs::create_directories(world / "runtime");
        fs::permissions(world / "runtime", fs::perms::owner_all);
        std::vector<std::string> env;
        // The inherited values of these four are left out, not just followed by new ones: with a
        // name present twice, the program might read the old one.
        for (char** e = environ; *e; ++e) {
            const std::string_view entry(*e);
            if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_CONFIG_HOME=") &&
                !entry.starts_with("XDG_RUNTIME_DIR=") && !entry.starts_with("QT_QPA_PLATFORM=")) {
                env.emplace_back(entry);
            }
        }
        env.push_back("HOME=" + (world / "home").string());
        env.push_back("XDG_CONFIG_HOME=" + (world / "config").string());
        env.push_back("XDG_RUNTIME_DIR=" + (world / "runtime").string());
        env.push_back("QT_QPA_PLATFORM=offscreen");
        // These point into the strings of env, so env must not change from here until the spawn.
        // The null pointer added last marks the end of the list.
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::string binary = QUORVI_DEMO_BINARY;
        char* argv[] = {binary.data(), nullptr};
        // posix_spawn returns an error number instead of setting errno; zero means the child was
        // made.
        _spawned = posix_spawn(&_pid, binary.c_str(), &actions, nullptr, argv, envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    // Asks running() first, since a child already waited for has given up its process id and a
    // signal could reach another process. The wait after the kill leaves no zombie.
    ~DemoProcess() {
        if (running()) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
    }

    bool spawned() const { return _spawned; }
    bool running() {
        if (!_spawned || _ended) {
            return false;
        }
        // With WNOHANG the call gives 0 while the child runs and its id once it has ended. That
        // second answer comes only once, so it is remembered in _ended.
        _ended = ::waitpid(_pid, &_status, WNOHANG) == _pid;
        return !_ended;
    }
    // The raw wait status, filled in once running() has seen the end. On Linux an exit code of 1
    // reads as 256.
    int status() const { return _status; }

private:
    pid_t _pid = -1;
    bool _spawned = false;
    bool _ended = false;
    int _status = 0;
};

// A file that is not there yet reads as an empty string, so the log can be polled from the start.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DamagedSettingsStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(DamagedSettingsStart, TheAppStaysUpAndLogsThatItKeptTheFileAside) {
    test::TempDir world;
    const fs::path folder = world.path() / "config" / buildConfig().settingsDirName;
    fs::create_directories(folder);
    // The damage must be in place before the process starts, as only the start is tested.
    GetParam().make(folder / "defaults");
    const fs::path errors = world.path() / "stderr";

    DemoProcess app(world.path(), errors);
    ASSERT_TRUE(app.spawned());
    bool logged = false;
    // Stops at the log line, at the program's end or after 30 seconds, whichever is first, so a
    // crash does not cost the full wait.
    for (auto until = Clock::now() + 30s; !logged && app.running() && Clock::now() < until;) {
        std::this_thread::sleep_for(50ms);
        logged =
            contents(errors).find("; it is kept as " +
                                  (folder / "defaults.unreadable-").string()) != std::string::npos;
    }
    EXPECT_TRUE(logged) << contents(errors);
    // Still there a moment later: it went on to show its window.
    std::this_thread::sleep_for(1500ms);
    // running() is evaluated before the message is built, so the status printed is that of the end
    // it has just seen.
    EXPECT_TRUE(app.running()) << "ended with status " << app.status() << ":\n" << contents(errors);
    // In the pipe case this holds only once a regular file has taken the pipe's place.
    EXPECT_TRUE(fs::is_regular_file(folder / "defaults"));
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedSettingsStart, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvi
