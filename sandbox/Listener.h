#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace quorvi::sandbox {

// One port of the sandbox, on 127.0.0.1, whose routes `setUp` installs. It can stop listening
// for a while and listen again on the same port, so that a service can be taken away alone: its
// clients then meet a refused connection, as when a real server is down.
class Listener {
public:
    using SetUp = std::function<void(httplib::Server&)>;

    // Throws std::runtime_error when `port` cannot be had (0: any free port).
    Listener(int port, SetUp setUp);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int port() const { return _port; }
    // Whether it listens now.
    bool serving() const;
    // Stops listening: connections are refused until serve(). Requests already being answered
    // end as their handlers end.
    void refuse();
    // Listens again on the same port. Throws std::runtime_error when the port was taken meanwhile.
    void serve();

private:
    // Makes a server with the routes and binds it; returns the port, or -1.
    int bind(int port);
    void startListening();
    void stopServing();

    SetUp _setUp;
    int _port = -1;
    mutable std::mutex _mutex;
    std::unique_ptr<httplib::Server> _http;
    std::thread _thread;
};

}  // namespace quorvi::sandbox
