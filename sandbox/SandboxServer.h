#pragma once

#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sandbox/SandboxState.h"

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace quorvi::sandbox {

struct Options {
    int port = 0;  // 0: any free port on 127.0.0.1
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
};

// One request as the server received it.
struct RecordedRequest {
    std::string method, path, query, body;           // path decoded; query and body exactly as sent
    std::multimap<std::string, std::string> params;  // query and form parameters, decoded
    std::multimap<std::string, std::string> headers;
};

// A loopback stand-in for VK's and Last.fm's web services, with audio, covers and sign-in pages.
// Listens on 127.0.0.1 from construction to destruction; every request is recorded.
class SandboxServer {
public:
    // Throws std::runtime_error when the port cannot be had.
    explicit SandboxServer(Options options = {});
    ~SandboxServer();
    SandboxServer(const SandboxServer&) = delete;
    SandboxServer& operator=(const SandboxServer&) = delete;

    int port() const { return _port; }
    std::string baseUrl() const;  // "http://127.0.0.1:<port>"
    const Options& options() const { return _options; }

    std::vector<RecordedRequest> requests() const;  // every request received, in order
    void clearRequests();

    SandboxState& state() { return _state; }

private:
    void record(const httplib::Request& request);

    Options _options;
    std::unique_ptr<httplib::Server> _http;
    int _port = 0;
    SandboxState _state;
    mutable std::mutex _requestsMutex;
    std::vector<RecordedRequest> _requests;
    std::FILE* _requestLog = nullptr;
    std::thread _listener;
};

}  // namespace quorvi::sandbox
