#include "sandbox/SandboxServer.h"

#include <httplib.h>

#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "sandbox/Audio.h"
#include "sandbox/Covers.h"
#include "sandbox/LastfmMethods.h"
#include "sandbox/Library.h"
#include "sandbox/SignInPages.h"
#include "sandbox/SitePages.h"
#include "sandbox/VkMethods.h"

namespace quorvi::sandbox {
namespace {

constexpr const char* kHost = "127.0.0.1";

}  // namespace

SandboxServer::SandboxServer(Options options)
    : _options(std::move(options)), _http(std::make_unique<httplib::Server>()) {
    if (!_options.requestLog.empty()) {
        _requestLog = std::fopen(_options.requestLog.c_str(), "ae");
        if (!_requestLog) {
            throw std::runtime_error("cannot write the request log " + _options.requestLog);
        }
    }
    // Recorded once the body has been read and before the answer is written, so a client that
    // has its answer always finds its request in the journal.
    _http->set_post_routing_handler(
        [this](const httplib::Request& request, httplib::Response&) { record(request); });
    // A handler's fault answers 500 and says what it was, so a test or the demo can tell why.
    _http->set_exception_handler(
        [](const httplib::Request& request, httplib::Response& response, std::exception_ptr error) {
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
    // The library's default shares the port with any other listener (SO_REUSEPORT): a second
    // sandbox on the same port would then silently take half the requests. Refuse instead.
    _http->set_socket_options([](int socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    // A client holding a kept-alive connection must not delay the server's stop for long.
    _http->set_keep_alive_timeout(1);

    if (_options.port == 0) {
        _port = _http->bind_to_any_port(kHost);
    } else {
        _port = _http->bind_to_port(kHost, _options.port) ? _options.port : -1;
    }
    if (_port <= 0) {
        throw std::runtime_error("cannot listen on " + std::string(kHost) + ":" +
                                 std::to_string(_options.port));
    }

    _state.with([this](SandboxData& data) {
        seedLibrary(data, baseUrl(), _options.librarySize);
        data.photo100 = avatarUrl(baseUrl());
        if (!_options.lastfmSession.empty()) {
            data.lastfmSessions[_options.lastfmSession] = data.lastfmUserName;
        }
        return 0;
    });

    // Routes are fixed before the first request can arrive.
    registerAudio(*_http);
    registerCovers(*_http);
    registerSignInPages(*_http, *this);
    registerSitePages(*_http);
    registerVkMethods(*_http, *this);
    registerLastfmMethods(*_http, *this);

    _listener = std::thread([this] { _http->listen_after_bind(); });
    // stop() is only heard once the accept loop runs; wait for it, so that a server destroyed at
    // once still stops.
    while (!_http->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

SandboxServer::~SandboxServer() {
    _http->stop();
    _listener.join();
    if (_requestLog) {
        std::fclose(_requestLog);
    }
}

std::string SandboxServer::baseUrl() const {
    return "http://" + std::string(kHost) + ":" + std::to_string(_port);
}

std::vector<RecordedRequest> SandboxServer::requests() const {
    std::lock_guard lock(_requestsMutex);
    return _requests;
}

void SandboxServer::clearRequests() {
    std::lock_guard lock(_requestsMutex);
    _requests.clear();
}

void SandboxServer::record(const httplib::Request& request) {
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.path = request.path;
    if (auto mark = request.target.find('?'); mark != std::string::npos) {
        recorded.query = request.target.substr(mark + 1);
    }
    recorded.body = request.body;
    recorded.params.insert(request.params.begin(), request.params.end());
    recorded.headers.insert(request.headers.begin(), request.headers.end());
    std::lock_guard lock(_requestsMutex);
    if (_requestLog) {
        std::string line = request.method + " " + request.target;
        if (!request.body.empty()) {
            line += " " + request.body;
        }
        for (char& c : line) {
            c = (c == '\n' || c == '\r') ? ' ' : c;
        }
        std::fprintf(_requestLog, "%s\n", line.c_str());
        std::fflush(_requestLog);
    }
    _requests.push_back(std::move(recorded));
}

}  // namespace quorvi::sandbox
