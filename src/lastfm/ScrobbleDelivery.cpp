#include "lastfm/ScrobbleDelivery.h"

#include "base/AbandonableHttpClient.h"
#include "base/Browser.h"
#include "base/Log.h"
#include "base/SerialWorker.h"
#include "settings/Settings.h"

namespace quorvi {
namespace {

// Last.fm's error codes that say "later": the operation failed in its backend (8), the service is
// offline (11), temporarily unavailable (16), or the rate limit was passed (29).
constexpr int kOperationFailed = 8;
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

// Whether Last.fm's answer for the scrobble accounts for it: taken, or ignored for a reason other
// than the daily limit (logged). One past the daily limit is taken on another day.
bool accountsFor(const ScrobbleReply::Item& item, const JournalEntry& entry) {
    if (item.ignored == kDailyLimit) {
        return false;
    }
    if (item.ignored != 0) {
        log("Last.fm ignored the scrobble " + describe(entry) + ": code " +
            (item.ignored ? std::to_string(*item.ignored) : "?") + " " + item.text);
    }
    return true;
}

std::string counted(std::size_t count) {
    return std::to_string(count) + " scrobble(s)";
}

}  // namespace

ScrobbleReply readScrobbleReply(const std::optional<Json>& answer, std::size_t sent) {
    using Kind = ScrobbleReply::Kind;
    if (!answer) {
        return {Kind::none, "no answer from Last.fm", {}};
    }
    if (const Json* error = member(*answer, "error")) {
        const std::optional<std::int64_t> code = codeOf(*error);
        const std::string what = "Last.fm error " + (code ? std::to_string(*code) : "?") + " " +
                                 stringMember(*answer, "message").value_or("");
        if (code == kInvalidSession) {
            return {Kind::sessionEnded, what, {}};
        }
        const bool later = code == kOperationFailed || code == kServiceOffline ||
                           code == kTemporaryError || code == kRateLimit;
        return {later ? Kind::later : Kind::refused, what, {}};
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
    if (items.size() != sent) {
        return {Kind::later,
                "Last.fm's answer accounts for " + std::to_string(items.size()) + " of " +
                    std::to_string(sent),
                {}};
    }
    ScrobbleReply reply{Kind::answered, {}, {}};
    for (const Json* item : items) {
        const Json* ignored = member(*item, "ignoredMessage");
        const Json* code = ignored ? member(*ignored, "code") : nullptr;
        reply.items.push_back({code ? codeOf(*code) : 0,
                               ignored ? stringMember(*ignored, "#text").value_or("") : ""});
    }
    return reply;
}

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
    const ScrobbleReply reply =
        readScrobbleReply(_api->track_scrobbleBatch(batch.entries, *key), batch.entries.size());
    if (reply.kind == ScrobbleReply::Kind::refused && batch.entries.size() > 1) {
        return deliverSingly(batch, reply, *key);
    }
    const Next next = reply.kind == ScrobbleReply::Kind::answered
                          ? settle(reply, batch)
                          : failed(reply, batch.entries.size(), *key);
    return {next, _journal.size()};
}

ScrobbleDelivery::Outcome ScrobbleDelivery::deliverSingly(const ScrobbleJournal::Slice& batch,
                                                          const ScrobbleReply& together,
                                                          const std::string& sessionKey) {
    log("Scrobbles not sent together: " + together.what + "; trying the " +
        counted(batch.entries.size()) + " one by one");
    std::vector<std::size_t> accounted;
    std::vector<std::pair<std::size_t, std::string>> refused;  // index in the batch, and why
    std::size_t dailyLimit = 0;
    std::optional<ScrobbleReply> stop;
    for (std::size_t i = 0; i < batch.entries.size() && !stop; ++i) {
        const JournalEntry& entry = batch.entries[i];
        ScrobbleReply one = readScrobbleReply(_api->track_scrobbleBatch({entry}, sessionKey), 1);
        switch (one.kind) {
            case ScrobbleReply::Kind::refused:
                refused.emplace_back(i, one.what);
                break;
            case ScrobbleReply::Kind::answered:
                if (accountsFor(one.items[0], entry)) {
                    accounted.push_back(batch.positions[i]);
                } else {
                    ++dailyLimit;
                }
                break;
            default:
                // Away, busy or signed out: the rest waits for the next try.
                stop = std::move(one);
                break;
        }
    }
    // Last.fm took others of this batch under this session, so what it refused alone it refuses
    // for that scrobble's sake: dropped. Had it taken none, the fault could be the client's or the
    // account's, and the journal must not be emptied for it.
    const bool tookOthers = !accounted.empty();
    if (tookOthers) {
        for (const auto& [i, why] : refused) {
            log("Last.fm refused the scrobble " + describe(batch.entries[i]) + " for good: " + why +
                "; dropped");
            accounted.push_back(batch.positions[i]);
        }
    }
    _journal.remove(accounted);
    const std::size_t kept = batch.entries.size() - accounted.size();
    if (stop) {
        return {failed(*stop, kept, sessionKey), _journal.size()};
    }
    if (!tookOthers) {
        log("Scrobbles not sent: Last.fm refused each alone (" + together.what + "); " +
            counted(kept) + " kept");
        return {Next::retry, _journal.size()};
    }
    log("Scrobbles sent one by one: " + std::to_string(accounted.size() - refused.size()) +
        " accounted for, " + std::to_string(refused.size()) + " dropped" +
        (dailyLimit ? ", " + std::to_string(dailyLimit) + " kept past the daily limit" : "") +
        ", " + std::to_string(_journal.size()) + " waiting");
    return {dailyLimit > 0 ? Next::retry : moreOrDone(), _journal.size()};
}

ScrobbleDelivery::Next ScrobbleDelivery::failed(const ScrobbleReply& reply, std::size_t kept,
                                                const std::string& sessionKey) {
    if (reply.kind == ScrobbleReply::Kind::sessionEnded) {
        // Only the session the answer was about ends: a sign-in since then is tried at once.
        if (_settings->settings()->sessionLastfm() != sessionKey) {
            return Next::more;
        }
        log("Scrobbles not sent: the Last.fm session is no longer valid; signed out, " +
            counted(kept) + " kept");
        _api->unAuthorize();
        return Next::signedOut;
    }
    // Away or busy; or a batch of one refused, with nothing beside it to tell a bad scrobble from
    // a refusal of every scrobble: it waits for company, or for Last.fm to change its mind.
    log("Scrobbles not sent: " + reply.what + "; " + counted(kept) + " kept");
    return Next::retry;
}

ScrobbleDelivery::Next ScrobbleDelivery::settle(const ScrobbleReply& reply,
                                                const ScrobbleJournal::Slice& batch) {
    std::vector<std::size_t> accounted;
    std::size_t dailyLimit = 0;
    for (std::size_t i = 0; i < reply.items.size(); ++i) {
        if (accountsFor(reply.items[i], batch.entries[i])) {
            accounted.push_back(batch.positions[i]);
        } else {
            ++dailyLimit;
        }
    }
    _journal.remove(accounted);
    log("Scrobbles sent: " + std::to_string(accounted.size()) + " accounted for" +
        (dailyLimit ? ", " + std::to_string(dailyLimit) + " kept past the daily limit" : "") +
        ", " + std::to_string(_journal.size()) + " waiting");
    return dailyLimit > 0 ? Next::retry : moreOrDone();
}

ScrobbleDelivery::Next ScrobbleDelivery::moreOrDone() const {
    const std::optional<std::string> account = _settings->settings()->nameLastfm();
    return _journal.oldestOf(account.value_or(""), 1).entries.empty() ? Next::done : Next::more;
}

}  // namespace quorvi
