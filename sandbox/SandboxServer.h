#pragma once

#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/SandboxState.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace quorvi::sandbox {

class Listener;

struct Options {
    // The VK port (with the sign-in and site pages, covers and the control endpoint); Last.fm
    // listens on the next port and the streams on the one after. 0: three free ports in a row.
    int port = 0;
    std::string vkAppId = "4242";
    std::string lastfmApiKey = "sandbox-lastfm-api-key";
    std::string lastfmSharedSecret = "sandbox-lastfm-shared-secret";
    // When set, every request is also appended to this file as one line, "METHOD target" (the
    // path and query as sent, then the form body after a blank), for tests of whole programs.
    std::string requestLog = {};
    // When above 0, the listener's list is this many generated tracks instead of the usual few
    // (a big list for scrolling, memory and speed runs).
    std::size_t librarySize = 0;
    // When set, a Last.fm session key the listener already holds, as if signed in before (the
    // demo's seeded account).
    std::string lastfmSession = {};
    // Switches set from the start, name → value, as the control endpoint takes them.
    std::vector<std::pair<std::string, std::string>> switches = {};
};

// One request as the server received it.
struct RecordedRequest {
    std::string method, path, query, body;           // path decoded; query and body exactly as sent
    std::multimap<std::string, std::string> params;  // query and form parameters, decoded
    std::multimap<std::string, std::string> headers;
};

// The three services, each on a port of its own so that each can be taken away alone.
enum class Service { vk, lastfm, streams };

// A loopback stand-in for VK's and Last.fm's web services, with audio, covers and sign-in pages.
// Listens on 127.0.0.1 from construction to destruction; every request is recorded, but those
// to the control endpoint.
class SandboxServer {
public:
    // Throws std::runtime_error when the ports cannot be had or a switch is refused.
    explicit SandboxServer(Options options = {});
    ~SandboxServer();
    SandboxServer(const SandboxServer&) = delete;
    SandboxServer& operator=(const SandboxServer&) = delete;

    int port() const;             // VK's, the pages' and the control endpoint's
    std::string baseUrl() const;  // "http://127.0.0.1:<port>"
    std::string lastfmBaseUrl() const;
    std::string streamsBaseUrl() const;
    const Options& options() const { return _options; }

    std::vector<RecordedRequest> requests() const;  // every request received, in order
    void clearRequests();

    SandboxState& state() { return _state; }

    // Sets one of the switches (Switches.h); says why when it cannot.
    std::optional<std::string> setSwitch(const std::string& name, const std::string& value);
    // Takes a service's port away (connections refused) or brings it back.
    void setRefused(Service service, bool refused);
    // Holds a request for as long as the service's hold switch says. False when the service was
    // taken away or the sandbox stops meanwhile: the request then gets no proper answer.
    bool hold(Service service);

private:
    void record(const httplib::Request& request);
    void setUp(httplib::Server& http);
    Listener& listener(Service service);

    Options _options;
    SandboxState _state;
    mutable std::mutex _requestsMutex;
    std::vector<RecordedRequest> _requests;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> _requestLog{nullptr, &std::fclose};
    std::unique_ptr<Listener> _vk, _lastfm, _streams;
};

// Ends an answer with its headers only, as a server that went away in the middle of it: the
// client sees a cut transfer.
void cutShort(httplib::Response& response);

}  // namespace quorvi::sandbox
