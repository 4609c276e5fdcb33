#include "lastfm/ScrobbleDelivery.h"

#include "base/AbandonableHttpClient.h"
#include "base/Browser.h"
#include "base/Log.h"
#include "base/SerialWorker.h"
#include "settings/Settings.h"

namespace quorvi {
namespace {

// Last.fm's error codes that say "later": the service is offline (11), temporarily unavailable
// (16), or the rate limit was passed (29).
constexpr int kServiceOffline = 11;
constexpr int kTemporaryError = 16;
constexpr int kRateLimit = 29;
// The session key is no longer valid.
constexpr int kInvalidSession = 9;
// The ignoredMessage code of a scrobble past the daily limit: taken again on another day.
constexpr int kDailyLimit = 5;

// The worker's client never opens a page.
class NoBrowser final : public Browser {
public:
    void openURL(const std::string&) override {}
};

// A code Last.fm writes as a number or as a string of one.
std::optional<std::int64_t> codeOf(const Json& value) {
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        std::int64_t code = 0;
        for (char c : text) {
            if (c < '0' || c > '9' || code > 1'000'000) {
                return std::nullopt;
            }
            code = code * 10 + (c - '0');
        }
        return text.empty() ? std::nullopt : std::optional<std::int64_t>(code);
    }
    return std::nullopt;
}

std::string describe(const JournalEntry& entry) {
    return entry.artist + " — " + entry.track + " @" + std::to_string(entry.timestamp);
}

}  // namespace

ScrobbleDelivery::ScrobbleDelivery(const LastfmConfig& config, Settings* settings,
                                   std::shared_ptr<HttpClient> http, Scheduler& mainThread,
                                   Options options)
    : _settings(settings),
      _mainThread(mainThread),
      _pauses(options.pauses),
      _now(std::move(options.now)),
      _http(std::make_shared<AbandonableHttpClient>(std::move(http))),
      _api(std::make_unique<LastfmAPI>(config, settings, _http, std::make_shared<NoBrowser>())),
      _journal(std::move(options.file), options.most),
      _worker(std::make_unique<SerialWorker>(mainThread, "quorvi-scrobble")) {
    // What an earlier run left waits no longer than the start.
    send();
}

ScrobbleDelivery::~ScrobbleDelivery() {
    _http->abandon();
    _worker.reset();
    if (_retry != 0) {
        _mainThread.cancel(_retry);
    }
    // A scrobble handed over while the batch under way held the worker: written now, at quit, as
    // it would have been first thing by the next batch.
    writeAdds();
}

void ScrobbleDelivery::scrobble(const std::string& artist, const std::string& track) {
    const std::shared_ptr<SettingsC> s = _settings->settings();
    const std::optional<std::string> key = s->sessionLastfm();
    if (!s->scrobbleTrackLastfm() || !key || key->empty()) {
        return;
    }
    {
        std::lock_guard lock(_unwrittenMutex);
        _unwritten.push_back({artist, track, _now(), s->nameLastfm().value_or("")});
    }
    send();
}

void ScrobbleDelivery::sendNow() {
    send();
}

void ScrobbleDelivery::send() {
    if (_running) {
        _again = true;
        return;
    }
    if (_retry != 0) {
        _mainThread.cancel(_retry);
        _retry = 0;
    }
    _running = true;
    _worker->run([this] { return deliverBatch(); }, [this](Outcome outcome) { finished(outcome); });
}

void ScrobbleDelivery::finished(Outcome outcome) {
    _running = false;
    const bool again = std::exchange(_again, false);
    const bool changed = outcome.waiting != _waiting;
    _waiting = outcome.waiting;
    switch (outcome.next) {
        case Next::more:
            _attempt = 0;
            send();
            break;
        case Next::done:
            _attempt = 0;
            if (again) {
                send();
            }
            break;
        case Next::retry:
            if (again) {
                send();
            } else {
                const Scheduler::Duration pause = _pauses.before(_attempt++);
                _retry = _mainThread.runAfter(pause, [this] {
                    _retry = 0;
                    send();
                });
            }
            break;
        case Next::signedOut:
            _attempt = 0;
            if (_sessionEnded) {
                _sessionEnded();
            }
            break;
    }
    if (changed && _waitingChanged) {
        _waitingChanged();
    }
}

void ScrobbleDelivery::writeAdds() {
    std::vector<JournalEntry> adds;
    {
        std::lock_guard lock(_unwrittenMutex);
        adds.swap(_unwritten);
    }
    if (!_loaded) {
        _journal.load();
        _loaded = true;
    }
    for (JournalEntry& entry : adds) {
        _journal.add(std::move(entry));
    }
}

ScrobbleDelivery::Outcome ScrobbleDelivery::deliverBatch() {
    // Every scrobble handed over before this batch is on disk before anything is sent.
    writeAdds();
    const std::shared_ptr<SettingsC> s = _settings->settings();
    const std::optional<std::string> key = s->sessionLastfm();
    if (!key || key->empty()) {
        return {Next::done, _journal.size()};
    }
    const std::string account = s->nameLastfm().value_or("");
    const ScrobbleJournal::Slice batch = _journal.oldestOf(account, kBatch);
    if (batch.entries.empty()) {
        return {Next::done, _journal.size()};
    }
    const Next next = judge(_api->track_scrobbleBatch(batch.entries, *key), batch, *key);
    return {next, _journal.size()};
}

ScrobbleDelivery::Next ScrobbleDelivery::judge(const std::optional<Json>& answer,
                                               const ScrobbleJournal::Slice& batch,
                                               const std::string& sessionKey) {
    const std::string kept = std::to_string(batch.entries.size()) + " scrobble(s) kept";
    if (!answer) {
        log("Scrobbles not sent: no answer from Last.fm; " + kept);
        return Next::retry;
    }
    if (const Json* error = member(*answer, "error")) {
        const std::optional<std::int64_t> code = codeOf(*error);
        const std::string message = stringMember(*answer, "message").value_or("");
        if (code == kInvalidSession) {
            // Only the session the answer was about ends: a sign-in since then is tried at once.
            if (_settings->settings()->sessionLastfm() != sessionKey) {
                return Next::more;
            }
            log("Scrobbles not sent: the Last.fm session is no longer valid; signed out, " + kept);
            _api->unAuthorize();
            return Next::signedOut;
        }
        const bool later = code == kServiceOffline || code == kTemporaryError || code == kRateLimit;
        log("Scrobbles not sent: Last.fm error " + (code ? std::to_string(*code) : "?") + " " +
            message + (later ? "; " : " (not one that passes; tried again all the same); ") + kept);
        return Next::retry;
    }
    const Json* scrobbles = member(*answer, "scrobbles");
    const Json* list = scrobbles ? member(*scrobbles, "scrobble") : nullptr;
    std::vector<const Json*> items;
    if (list && list->is_array()) {
        for (const Json& item : *list) {
            items.push_back(&item);
        }
    } else if (list && list->is_object()) {
        items.push_back(list);
    }
    // Last.fm answers for the scrobbles in the order they were sent; an answer that does not
    // account for each cannot say which were taken.
    if (items.size() != batch.entries.size()) {
        log("Scrobbles not sent: Last.fm's answer accounts for " + std::to_string(items.size()) +
            " of " + std::to_string(batch.entries.size()) + "; " + kept);
        return Next::retry;
    }
    std::vector<std::size_t> accounted;
    std::size_t dailyLimit = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Json* ignored = member(*items[i], "ignoredMessage");
        const Json* codeValue = ignored ? member(*ignored, "code") : nullptr;
        const std::optional<std::int64_t> code = codeValue ? codeOf(*codeValue) : 0;
        if (code == kDailyLimit) {
            ++dailyLimit;
            continue;
        }
        if (code != 0) {
            log("Last.fm ignored the scrobble " + describe(batch.entries[i]) + ": code " +
                (code ? std::to_string(*code) : "?") + " " +
                (ignored ? stringMember(*ignored, "#text").value_or("") : ""));
        }
        accounted.push_back(batch.positions[i]);
    }
    _journal.remove(accounted);
    log("Scrobbles sent: " + std::to_string(accounted.size()) + " accounted for" +
        (dailyLimit ? ", " + std::to_string(dailyLimit) + " kept past the daily limit" : "") +
        ", " + std::to_string(_journal.size()) + " waiting");
    if (dailyLimit > 0) {
        return Next::retry;
    }
    const std::optional<std::string> account = _settings->settings()->nameLastfm();
    return _journal.oldestOf(account.value_or(""), 1).entries.empty() ? Next::done : Next::more;
}

}  // namespace quorvi
