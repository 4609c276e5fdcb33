/*
 * Runs an HTTP server on its own thread for the lifetime of the object, so a test can make real
 * requests to url().
 */
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace quorvi::test {

// A bare HTTP server on a free port of 127.0.0.1 with the routes a test gives it.
class LoopbackServer {
public:
    explicit LoopbackServer(const std::function<void(httplib::Server&)>& routes) {
        // Routes are in place before the thread starts serving.
        routes(_server);
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        // Holds the constructor until the server runs, so a test can send requests at once.
        while (!_server.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~LoopbackServer() {
        // listen_after_bind() returns once the server is stopped; joining first would wait
        // forever.
        _server.stop();
        _thread.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(_port) + path;
    }

private:
    httplib::Server _server;
    int _port = 0;
    std::thread _thread;
};

}  // namespace quorvi::test
