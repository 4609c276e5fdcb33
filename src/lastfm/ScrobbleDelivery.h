#pragma once

#include <cstddef>
#include <cstdint>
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

// Last.fm's answer to one track.scrobble call, read.
struct ScrobbleReply {
    enum class Kind {
        none,          // nothing arrived, or not JSON
        later,         // Last.fm is away or busy (errors 8, 11, 16, 29), or its answer does not
                       // account for each scrobble sent: the same call may be taken later
        sessionEnded,  // error 9: the session key is no longer valid
        refused,       // any other error: this call, as it is, will not be taken
        answered,      // each scrobble sent is accounted for, in order, in `ignored`
    };
    Kind kind = Kind::none;
    // What went wrong, for the log ("Last.fm error 6 Invalid parameters").
    std::string what;
    // When answered, each scrobble's ignoredMessage code in the order sent: 0 when taken, absent
    // when unreadable; and its text.
    struct Item {
        std::optional<std::int64_t> ignored;
        std::string text;
    };
    std::vector<Item> items;
};
ScrobbleReply readScrobbleReply(const std::optional<Json>& answer, std::size_t sent);

// Scrobbles that are never lost: each is first written to the journal, then the journal is sent
// to Last.fm oldest first, in batches, on a worker of its own; an entry leaves the journal only
// once Last.fm's answer accounts for it. So a kill at any moment sends again at most the batch
// under way (Last.fm counts a scrobble sent twice with the same time once), and never loses one.
//
// What waits is sent at start, after each new scrobble, after each batch Last.fm took (until none
// of the account is left), after a sign-in (sendNow), and, while Last.fm is away or refuses for a
// while, again after a growing pause. Entries of another account wait for that account.
//
// A batch Last.fm refuses for good (an error that is neither "later" nor about the session) is
// tried again one scrobble at a time, so that one it will never take cannot hold the others. A
// scrobble refused alone is dropped, with a log line, once Last.fm took another of its batch; when
// it takes none, the refusal is about this client or account (a suspended key, say) and every
// entry is kept.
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
    Outcome deliverSingly(const ScrobbleJournal::Slice& batch, const ScrobbleReply& together,
                          const std::string& sessionKey);
    void writeAdds();
    // An answer that accounts for the batch: what it took leaves the journal.
    Next settle(const ScrobbleReply& reply, const ScrobbleJournal::Slice& batch);
    // Any other answer: nothing leaves the journal; `kept` of the batch are still in it.
    Next failed(const ScrobbleReply& reply, std::size_t kept, const std::string& sessionKey);
    // More of the signed-in account wait, or not.
    Next moreOrDone() const;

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
