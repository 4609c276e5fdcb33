// What a start pays for one Quorvi per user: the desktop-entry check on every start (with
// xdg-mime, and reading the files ourselves), and a second start's hand-over to the primary.
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "app/platform/DesktopRegistration.h"
#include "app/platform/InstanceServer.h"
#include "app/platform/SingleInstance.h"

namespace fs = std::filesystem;
using namespace quorvi;
using Clock = std::chrono::steady_clock;

namespace {

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the samples by value, so the sort leaves the caller's order alone. They must not be empty.
// The median is the element at size / 2: the 8th smallest of 15, and of 50 the 26th, the upper of
// the two middle ones, with no averaging.
void report(const char* what, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    std::printf("%-52s median %8.2f ms  min %8.2f ms  max %8.2f ms  (%zu runs)\n", what,
                samples[samples.size() / 2], samples.front(), samples.back(), samples.size());
}

void benchRegistrationCheck(const fs::path& root) {
    const fs::path program = root / "build" / "quorvi";
    fs::create_directories(program.parent_path());
    // The temporary stream closes at the end of this statement, so the script is written out
    // before its mode is set.
    std::ofstream(program) << "#!/bin/sh\n";
    fs::permissions(program, fs::perms(0755));
    const DesktopEntry entry{"com.zandel.quorvi", "com.zandel.quorvi", "Quorvi",
                             "com.zandel.quorvi", program};
    // The home, data and config folders all lie under the bench's own root, so the entry is looked
    // up there and not in the user's real folders.
    Environment env{{"HOME", (root / "home").string()},
                    {"XDG_DATA_HOME", (root / "data").string()},
                    {"XDG_CONFIG_HOME", (root / "config").string()},
                    {"PATH", "/usr/bin:/bin"}};
    // The system's own data folders, as a desktop session has them.
    if (const char* dirs = std::getenv("XDG_DATA_DIRS")) {
        env["XDG_DATA_DIRS"] = dirs;
    }
    if (!findProgram("xdg-mime", env)) {
        std::printf("xdg-mime not found: the check with xdg-mime is not measured\n");
    }
    // Untimed: this first call puts the entry in place, so that the timed calls below measure the
    // check of a current one.
    registerDesktopEntry(entry, env);

    for (const bool withXdgMime : {true, false}) {
        Environment checkEnv = env;
        if (!withXdgMime) {
            // Nothing here creates this folder, so a search of PATH finds no xdg-mime and the
            // check has to read the files.
            checkEnv["PATH"] = (root / "no-tools").string();
        }
        std::vector<double> samples;
        for (int i = 0; i < 15; ++i) {
            const auto start = Clock::now();
            const Registration result = registerDesktopEntry(entry, checkEnv);
            samples.push_back(millisecondsSince(start));
            if (result != Registration::current) {
                std::printf("unexpected: registration was not current\n");
            }
        }
        report(withXdgMime ? "start-up check, current, through xdg-mime"
                           : "start-up check, current, reading the files",
               samples);
    }
}

// Plays both starts in one process: this thread holds the lock and runs the server's event loop,
// while a worker thread acts as the second start. Each sample therefore includes starting that
// thread, but not starting a process.
void benchHandOver(const fs::path& root) {
    const auto paths = instancePaths("com.zandel.quorvi.sandbox", root.c_str());
    InstanceLock lock = InstanceLock::acquire(paths->lock);
    InstanceServer server;
    server.listen(lock, paths->socket);
    int delivered = 0;
    server.setHandler([&](const InstanceMessage&) { ++delivered; });

    std::vector<double> samples;
    for (int i = 0; i < 50; ++i) {
        auto start = Clock::now();
        // The async policy matters: a deferred task would never report ready, and the loop below
        // would not end.
        auto forwarded = std::async(std::launch::async, [&] {
            return claimOrForward(paths, {InstanceMessage::Kind::url, "com.zandel.quorvi://#a=1"},
                                  std::chrono::seconds(5))
                .role;
        });
        // A wait of zero only polls. Blocking on the future here would stop this thread's event
        // loop while the worker waits for the server's answer.
        while (forwarded.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        // Taken before the role is checked, so a failed hand-over still counts among the samples.
        samples.push_back(millisecondsSince(start));
        if (forwarded.get() != InstanceStart::Role::forwarded) {
            std::printf("unexpected: the hand-over failed\n");
        }
    }
    report("second start: lock tried, message handed over", samples);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // mkdtemp writes the folder's final name over the X's, so it needs a string it can change.
    std::string pattern = (fs::temp_directory_path() / "quorvi-instance-bench-XXXXXX").string();
    const fs::path root = ::mkdtemp(pattern.data());
    benchRegistrationCheck(root / "registration");
    benchHandOver(root);
    // By now the server and the lock, locals of benchHandOver, have been destroyed, so their
    // folder is no longer in use.
    fs::remove_all(root);
    return 0;
}
