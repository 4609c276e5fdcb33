/*
 * Runs three HTTP listeners on neighbouring loopback ports over one shared state, and keeps a
 * journal of what they were asked. Construction binds the ports, then seeds the state with
 * addresses that contain them, then applies the switches. Request handlers run on the listeners'
 * threads, so the data is reached through the state's lock and the journal through a lock of its
 * own. An outage or the shutdown is first announced in the state, which wakes held requests, and
 * only then is a listener stopped.
 */
#include "sandbox/SandboxServer.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "sandbox/Audio.h"
#include "sandbox/Control.h"
#include "sandbox/Covers.h"
#include "sandbox/LastfmMethods.h"
#include "sandbox/Library.h"
#include "sandbox/Listener.h"
#include "sandbox/SignInPages.h"
#include "sandbox/SitePages.h"
#include "sandbox/Switches.h"
#include "sandbox/VkMethods.h"

namespace quorvi::sandbox {
namespace {

constexpr const char* kHost = "127.0.0.1";
// Free ports are taken at random; three in a row are nearly always there at the first try.
constexpr int kPortTries = 50;

std::string addressOf(int port) {
    return "http://" + std::string(kHost) + ":" + std::to_string(port);
}

int holdSeconds(const Faults& faults, Service service) {
    switch (service) {
        case Service::vk:
            return faults.vkHoldSeconds;
        case Service::lastfm:
            return faults.lastfmHoldSeconds;
        case Service::streams:
            return faults.streamsHoldSeconds;
    }
    return 0;
}

// VK has no outage counter: its constant 0 means that a held VK request is cut only when the whole
// sandbox stops.
int outages(const SandboxData& data, Service service) {
    switch (service) {
        case Service::lastfm:
            return data.lastfmOutages;
        case Service::streams:
            return data.streamsOutages;
        case Service::vk:
            break;
    }
    return 0;
}

}  // namespace

// Promises one byte of content, then has the provider fail before sending it, so the library drops
// the connection with the body still owed.
void cutShort(httplib::Response& response) {
    response.status = 200;
    response.set_content_provider(
        1, "application/octet-stream",
        [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
}

SandboxServer::SandboxServer(Options options) : _options(std::move(options)) {
    if (!_options.requestLog.empty()) {
        // Appends, so lines from an earlier run stay; the "e" closes the file in any program this
        // process executes.
        _requestLog.reset(std::fopen(_options.requestLog.c_str(), "ae"));
        if (!_requestLog) {
            throw std::runtime_error("cannot write the request log " + _options.requestLog);
        }
    }

    // These run again for each server a listener makes, also when it returns after an outage, so
    // they must only install routes and handlers, never reset state.
    auto vkRoutes = [this](httplib::Server& http) {
        setUp(http);
        registerSignInPages(http, *this);
        registerSitePages(http);
        registerCovers(http, *this);
        registerVkMethods(http, *this);
        registerControl(http, *this);
    };
    auto lastfmRoutes = [this](httplib::Server& http) {
        setUp(http);
        registerLastfmMethods(http, *this);
    };
    auto streamRoutes = [this](httplib::Server& http) {
        setUp(http);
        registerAudio(http, *this);
    };
    // The three ports in a row, so that a client told one knows the others.
    for (int tries = 0; !_streams; ++tries) {
        // With port 0 the first listener takes any free port, say 40001, and the others then need
        // exactly 40002 and 40003. If either is taken, all three are let go and the next round
        // starts from a new port. A port asked for by number is tried once.
        try {
            _vk = std::make_unique<Listener>(_options.port, vkRoutes);
            _lastfm = std::make_unique<Listener>(_vk->port() + 1, lastfmRoutes);
            _streams = std::make_unique<Listener>(_vk->port() + 2, streamRoutes);
        } catch (const std::runtime_error&) {
            _streams.reset();
            _lastfm.reset();
            _vk.reset();
            if (_options.port != 0 || tries + 1 == kPortTries) {
                throw;
            }
        }
    }

    // Must follow the binding: the base addresses are read from the live listeners.
    _state.with([this](SandboxData& data) {
        seedLibrary(data, streamsBaseUrl(), _options.librarySize);
        data.photo100 = avatarUrl(baseUrl());
        if (!_options.lastfmSession.empty()) {
            data.lastfmSessions[_options.lastfmSession] = data.lastfmUserName;
        }
        return 0;
    });
    // A refusal throws out of the constructor, so the destructor body never runs; the listeners
    // then stop as members, before the state and journal declared ahead of them are destroyed.
    for (const auto& [name, value] : _options.switches) {
        if (std::optional<std::string> refused = setSwitch(name, value)) {
            throw std::runtime_error(*refused);
        }
    }
}

SandboxServer::~SandboxServer() {
    // Held requests let go first, or the listeners would wait for them.
    _state.with([](SandboxData& data) { return data.stopping = true; });
    // Each reset waits for its listener's thread, so no handler is left using the state or the
    // journal when those go.
    _streams.reset();
    _lastfm.reset();
    _vk.reset();
}

void SandboxServer::setUp(httplib::Server& http) {
    // Recorded once the body has been read and before the answer is written, so a client that
    // has its answer always finds its request in the journal.
    http.set_post_routing_handler(
        [this](const httplib::Request& request, httplib::Response&) { record(request); });
    // A handler's fault answers 500 and says what it was, so a test or the demo can tell why.
    http.set_exception_handler(
        [](const httplib::Request& request, httplib::Response& response, std::exception_ptr error) {
            // Stays as it is when the thrown object does not derive from std::exception.
            std::string what = "unknown exception";
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            std::fprintf(stderr, "quorvi-sandbox: %s %s failed: %s\n", request.method.c_str(),
                         request.path.c_str(), what.c_str());
            response.status = 500;
            response.set_content("Internal error\n", "text/plain");
        });
}

int SandboxServer::port() const {
    return _vk->port();
}

std::string SandboxServer::baseUrl() const {
    return addressOf(_vk->port());
}

std::string SandboxServer::lastfmBaseUrl() const {
    return addressOf(_lastfm->port());
}

std::string SandboxServer::streamsBaseUrl() const {
    return addressOf(_streams->port());
}

Listener& SandboxServer::listener(Service service) {
    switch (service) {
        case Service::lastfm:
            return *_lastfm;
        case Service::streams:
            return *_streams;
        case Service::vk:
            break;
    }
    return *_vk;
}

std::optional<std::string> SandboxServer::setSwitch(const std::string& name,
                                                    const std::string& value) {
    return applySwitch(*this, name, value);
}

void SandboxServer::setRefused(Service service, bool refused) {
    if (refused) {
        // Held requests and transfers under way see the outage first and end, so the listener's
        // stop does not wait on them.
        _state.with([service](SandboxData& data) {
            (service == Service::lastfm ? data.lastfmOutages : data.streamsOutages) += 1;
            return 0;
        });
        // Called after the state's lock is released: held requests need that lock to wake and
        // finish, and the stop waits for them.
        listener(service).refuse();
    } else {
        // Does nothing when the port is already listening, and throws when another program took it
        // meanwhile.
        listener(service).serve();
    }
}

// The deadline is counted from the start of the hold but the switch is read again at every change.
// With 5 seconds set, raising it to 8 after 3 seconds leaves 5 more to wait; setting it to 0
// releases the request at once.
bool SandboxServer::hold(Service service) {
    const auto start = std::chrono::steady_clock::now();
    std::optional<int> outagesAtStart;
    bool cut = false;
    _state.waitUntil(
        [&](const SandboxData& data) -> std::optional<std::chrono::steady_clock::time_point> {
            // Read on the first check, under the state's lock. Comparing counts rather than asking
            // whether the port is down also catches an outage that began and ended before this
            // thread woke.
            if (!outagesAtStart) {
                outagesAtStart = outages(data, service);
            }
            if (data.stopping || outages(data, service) != *outagesAtStart) {
                cut = true;
                return std::nullopt;
            }
            const int seconds = holdSeconds(data.faults, service);
            if (seconds <= 0) {
                return std::nullopt;
            }
            return start + std::chrono::seconds(seconds);
        });
    return !cut;
}

// Returns a copy, so the caller can walk it while other requests are still being recorded.
std::vector<RecordedRequest> SandboxServer::requests() const {
    std::lock_guard lock(_requestsMutex);
    return _requests;
}

// Empties only the journal in memory; lines already in the log file stay.
void SandboxServer::clearRequests() {
    std::lock_guard lock(_requestsMutex);
    _requests.clear();
}

void SandboxServer::record(const httplib::Request& request) {
    // The control endpoint is the test talking to the sandbox, not a client of the services.
    if (request.path.starts_with(kControlPath)) {
        return;
    }
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.path = request.path;
    // Taken from the raw target, so escapes survive: "/a?q=x%20y" gives "q=x%20y". Without a
    // question mark the query stays empty.
    if (auto mark = request.target.find('?'); mark != std::string::npos) {
        recorded.query = request.target.substr(mark + 1);
    }
    recorded.body = request.body;
    recorded.params.insert(request.params.begin(), request.params.end());
    recorded.headers.insert(request.headers.begin(), request.headers.end());
    // Held for both the file and the journal, so the two keep the same order and lines from
    // different threads never mix. The copying above needs no lock.
    std::lock_guard lock(_requestsMutex);
    if (_requestLog) {
        std::string line = request.method + " " + request.target;
        if (!request.body.empty()) {
            line += " " + request.body;
        }
        // A line break in a body would split the entry: "a\nb" is logged as "a b", while the
        // journal keeps the body unchanged.
        for (char& c : line) {
            c = (c == '\n' || c == '\r') ? ' ' : c;
        }
        std::fprintf(_requestLog.get(), "%s\n", line.c_str());
        // Lets another process read the line at once, without waiting for the buffer to fill.
        std::fflush(_requestLog.get());
    }
    _requests.push_back(std::move(recorded));
}

}  // namespace quorvi::sandbox
