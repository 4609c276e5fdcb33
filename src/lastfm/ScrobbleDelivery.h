#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/RetryPauses.h"
#include "base/Scheduler.h"
#include "lastfm/LastfmAPI.h"
#include "lastfm/ScrobbleJournal.h"

namespace quorvi {

class AbandonableHttpClient;
class SerialWorker;

// Scrobbles that are never lost: each is first written to the journal, then the journal is sent
// to Last.fm oldest first, in batches, on a worker of its own; an entry leaves the journal only
// once Last.fm's answer accounts for it. So a kill at any moment sends again at most the batch
// under way (Last.fm counts a scrobble sent twice with the same time once), and never loses one.
//
// What waits is sent at start, after each new scrobble, after each batch Last.fm took (until none
// of the account is left), after a sign-in (sendNow), and, while Last.fm is away or refuses for a
// while, again after a growing pause. Entries of another account wait for that account.
//
// Made, used and destroyed on the main thread, which never waits on the network or the disk for
// it. Destroying it abandons the batch under way; a scrobble handed over but not yet written is
// written then.
class ScrobbleDelivery {
public:
    // Last.fm takes at most this many scrobbles in one call.
    static constexpr std::size_t kBatch = 50;

    struct Options {
        // The journal's file; empty keeps the scrobbles in memory only.
        std::filesystem::path file;
        RetryPauses pauses{};
        std::size_t most = ScrobbleJournal::kMostEntries;
        LastfmAPI::Clock now = LastfmAPI::systemTime;
    };

    ScrobbleDelivery(const LastfmConfig& config, Settings* settings,
                     std::shared_ptr<HttpClient> http, Scheduler& mainThread, Options options);
    ~ScrobbleDelivery();
    ScrobbleDelivery(const ScrobbleDelivery&) = delete;
    ScrobbleDelivery& operator=(const ScrobbleDelivery&) = delete;

    // The track was heard long enough. Kept, with the time now and the account signed in, when
    // Last.fm is authorised and scrobbling is on; then sent.
    void scrobble(const std::string& artist, const std::string& track);
    // Sends what waits now, without waiting for the pause under way.
    void sendNow();

    // The scrobbles in the journal as last seen, of every account; 0 until it is first read.
    std::size_t waiting() const { return _waiting; }
    // Whether a batch is out or a try again is due.
    bool busy() const { return _running || _retry != 0; }

    // Runs on the main thread when waiting() may have changed.
    void setWaitingChanged(std::function<void()> changed) { _waitingChanged = std::move(changed); }
    // Runs on the main thread when Last.fm said the session is no longer valid: Last.fm has been
    // signed out, and the journal kept for the next sign-in.
    void setSessionEnded(std::function<void()> ended) { _sessionEnded = std::move(ended); }

private:
    enum class Next {
        done,       // nothing more to send for now
        more,       // send again at once: a batch was taken and more wait, or the session changed
        retry,      // Last.fm is away or refuses for a while: try again after a pause
        signedOut,  // the session is gone; nothing is sent until the next sign-in
    };
    struct Outcome {
        Next next = Next::done;
        std::size_t waiting = 0;
    };

    void send();
    void finished(Outcome outcome);
    // On the worker, or after it has stopped.
    Outcome deliverBatch();
    void writeAdds();
    Next judge(const std::optional<Json>& answer, const ScrobbleJournal::Slice& batch,
               const std::string& sessionKey);

    Settings* const _settings;
    Scheduler& _mainThread;
    const RetryPauses _pauses;
    const LastfmAPI::Clock _now;
    const std::shared_ptr<AbandonableHttpClient> _http;
    // The worker's own client: it only signs and sends.
    const std::unique_ptr<LastfmAPI> _api;

    // Handed over by the main thread, not yet in the journal.
    std::mutex _unwrittenMutex;
    std::vector<JournalEntry> _unwritten;
    // Used on the worker only (and after it has stopped).
    ScrobbleJournal _journal;
    bool _loaded = false;

    // Main thread.
    bool _running = false;
    bool _again = false;
    int _attempt = 0;
    Scheduler::TimerId _retry = 0;
    std::size_t _waiting = 0;
    std::function<void()> _waitingChanged;
    std::function<void()> _sessionEnded;

    std::unique_ptr<SerialWorker> _worker;
};

}  // namespace quorvi
