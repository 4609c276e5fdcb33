// The scrobble journal: its size on disk per 1,000 kept scrobbles, the cost of one add to a full
// journal (each add is written at once), and the time to drain 1,000 kept scrobbles to the
// sandbox's Last.fm in batches over real HTTP.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "base/BuildConfig.h"
#include "base/CurlHttpClient.h"
#include "base/PrivateFile.h"
#include "base/RunLoop.h"
#include "lastfm/ScrobbleDelivery.h"
#include "sandbox/SandboxServer.h"
#include "settings/Settings.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kScrobbles = 1000;
constexpr int kRounds = 5;
constexpr const char* kSession = "0123456789abcdef0123456789abcdef";

// Names of the lengths a listener's list has, some of them Cyrillic.
quorvi::JournalEntry entry(int i) {
    // With i = 3 the artist is "Оркестр Песочницы 3", with i = 4 "Loopback Quartet 4"; Cyrillic
    // letters take two bytes each in UTF-8, so both kinds weigh on the size figure. The title
    // carries i itself and the number after it grows by 200 per entry, so different indexes make
    // different scrobbles.
    return {i % 3 == 0 ? "Оркестр Песочницы " + std::to_string(i % 40)
                       : "Loopback Quartet " + std::to_string(i % 70),
            "A title of middling length, track " + std::to_string(i), 1700000000 + i * 200,
            "sandra-boxley"};
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The delivery logs a line per batch and the journal one per entry dropped: thousands of lines
// that would bury the figures (and time the terminal). Standard error is closed to them while one
// lives.
class QuietLog {
public:
    // Keeps a duplicate of the real standard error, then puts /dev/null in its place. The opened
    // descriptor can be closed at once, since descriptor 2 refers to the same open file. Standard
    // output is untouched, so the figures still appear.
    QuietLog() : _saved(dup(STDERR_FILENO)) {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(null, STDERR_FILENO);
        close(null);
    }
    ~QuietLog() {
        dup2(_saved, STDERR_FILENO);
        close(_saved);
    }
    // A copy would restore and close the same saved descriptor a second time.
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

private:
    const int _saved;
};

// Takes a copy, so the caller's order survives the sort. Must not be empty. With an even count it
// gives the upper of the two middle values: index 10 of 20 adds, index 2 of 5 drains.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    // Declared first and so destroyed last: lines logged while the server and the settings shut
    // down are muted too. It is optional so that a failed drain can end it early.
    std::optional<QuietLog> quiet(std::in_place);
    // A writable array, because mkdtemp replaces the X's in place.
    char folderName[] = "/tmp/quorvi-bench-XXXXXX";
    const fs::path folder = mkdtemp(folderName);
    const fs::path file = folder / quorvi::ScrobbleJournal::kFileName;

    {
        quorvi::ScrobbleJournal journal(file);
        std::vector<quorvi::JournalEntry> thousand;
        for (int i = 0; i < kScrobbles; ++i) {
            thousand.push_back(entry(i));
        }
        // The encoding is what the sections below write to the file, so its length gives the size
        // on disk without writing anything.
        const std::size_t bytes = quorvi::ScrobbleJournal::encode(thousand).size();
        std::printf("scrobble journal: %zu bytes per %d scrobbles (%.0f bytes each)\n", bytes,
                    kScrobbles, static_cast<double>(bytes) / kScrobbles);
    }

    {
        // A full journal, written at once; each add then rewrites it whole.
        std::vector<quorvi::JournalEntry> full;
        for (std::size_t i = 0; i < quorvi::ScrobbleJournal::kMostEntries; ++i) {
            full.push_back(entry(static_cast<int>(i)));
        }
        // The file has to be in place before load() reads it. Writing it in one go spares filling
        // the journal through add(), which would write the file once per entry.
        quorvi::writePrivateFile(file, quorvi::ScrobbleJournal::encode(full));
        quorvi::ScrobbleJournal journal(file);
        journal.load();
        std::vector<double> adds;
        for (int i = 0; i < 20; ++i) {
            const auto start = Clock::now();
            journal.add(entry(i));
            adds.push_back(millisecondsSince(start));
        }
        std::printf(
            "scrobble journal: one add to a full journal (%zu, %ju bytes) takes %.1f ms "
            "(median of 20, on the delivery's thread)\n",
            journal.size(), static_cast<std::uintmax_t>(fs::file_size(file)), median(adds));
        fs::remove(file);
    }

    quorvi::sandbox::SandboxServer server;
    // Registers the session key with the sandbox under its user name; the same key goes into the
    // settings below, so both sides hold one session.
    server.state().with([](quorvi::sandbox::SandboxData& data) {
        return data.lastfmSessions[kSession] = data.lastfmUserName;
    });
    quorvi::Settings settings({folder / "defaults", nullptr, "0123456789abcdef0123456789abcdef"});
    settings.settings()->setSessionLastfm(std::string(kSession));
    settings.settings()->setNameLastfm(std::string("sandra-boxley"));
    settings.settings()->setScrobbleTrackLastfm(true);
    // Everything but the address comes from the build's configuration; the endpoint is replaced so
    // the batches go to the local sandbox.
    quorvi::LastfmConfig config = quorvi::LastfmConfig::fromBuild(quorvi::buildConfig());
    config.endpoint = server.lastfmBaseUrl() + "/2.0/";
    auto http = std::make_shared<quorvi::CurlHttpClient>();

    std::vector<double> drains;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<quorvi::JournalEntry> kept;
        for (int i = 0; i < kScrobbles; ++i) {
            // Indexes run on from round to round (round 2 starts at entry 2000), so no round sends
            // a scrobble that an earlier one has already delivered to the same server.
            kept.push_back(entry(round * kScrobbles + i));
        }
        quorvi::writePrivateFile(file, quorvi::ScrobbleJournal::encode(kept));
        // Declared before the delivery, which holds on to it, so that it is destroyed after it.
        quorvi::RunLoop mainThread;
        // The clock starts before the delivery is built, so taking up the kept scrobbles from the
        // file counts towards the drain.
        const auto start = Clock::now();
        quorvi::ScrobbleDelivery delivery(config, &settings, http, mainThread, {.file = file});
        // Both conditions are needed: an empty journal does not end the wait while the delivery is
        // still busy, nor does an idle moment with scrobbles left. The result is false if two
        // minutes pass first.
        const bool drained = mainThread.runUntil(
            [&] { return !delivery.busy() && delivery.waiting() == 0; }, std::chrono::minutes(2));
        drains.push_back(millisecondsSince(start));
        if (!drained) {
            quiet.reset();
            std::printf("scrobble journal: the drain did not finish\n");
            return 1;
        }
    }
    // Counted over all the rounds together, as the server lives through them.
    const std::size_t taken = server.state().with(
        [](const quorvi::sandbox::SandboxData& data) { return data.scrobblesTaken.size(); });
    // The number of batches is worked out by rounding up, not counted: with a batch of 300 it
    // would be (1000 + 299) / 300 = 4, the last one holding 100.
    std::printf(
        "scrobble journal: draining %d kept scrobbles to the sandbox (%zu batches) takes "
        "%.0f ms (median of %d; %zu taken in all)\n",
        kScrobbles,
        (kScrobbles + quorvi::ScrobbleDelivery::kBatch - 1) / quorvi::ScrobbleDelivery::kBatch,
        median(drains), kRounds, taken);
    fs::remove_all(folder);
    return 0;
}
