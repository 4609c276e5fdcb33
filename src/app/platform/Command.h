#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Running the desktop's helper programs (xdg-mime, update-desktop-database) from any thread:
// no shell, an explicit environment, a bound on time. Plain C++ with no Qt.
namespace quorvi {

// Environment variables by name.
using Environment = std::map<std::string, std::string>;
// This process's environment; take it on the main thread, before starting a worker.
Environment processEnvironment();

// A program name as the environment's PATH finds it (an executable file); a name with a slash
// stands for itself.
std::optional<std::filesystem::path> findProgram(const std::string& program,
                                                 const Environment& env);

struct CommandResult {
    bool succeeded = false;  // started, and exited with status 0 in time
    std::string output;      // standard output, at most 64 KiB of it
};

// Runs the program with these arguments and exactly this environment; standard input and error
// on /dev/null. A command still running at the time-out is killed together with everything it
// started. Logs one line when it cannot start, fails or runs out of time.
CommandResult runCommand(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments, const Environment& env,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace quorvi
