#include "sandbox/Listener.h"

#include <httplib.h>

#include <sys/socket.h>

#include <chrono>
#include <stdexcept>

namespace quorvi::sandbox {
namespace {

constexpr const char* kHost = "127.0.0.1";
// Held answers and long streams each keep a thread: the library's default of eight would leave a
// control request waiting behind them.
constexpr std::size_t kThreads = 24;

// The library's default shares the port with any other listener (SO_REUSEPORT): a second sandbox
// on the same port would then silently take half the requests. Refuse instead, but allow a port
// to be taken again at once after an outage.
void setSocketOptions(int socket) {
    int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

}  // namespace

Listener::Listener(int port, SetUp setUp) : _setUp(std::move(setUp)) {
    std::lock_guard lock(_mutex);
    _port = bind(port);
    if (_port <= 0) {
        throw std::runtime_error("cannot listen on " + std::string(kHost) + ":" +
                                 std::to_string(port));
    }
    startListening();
}

Listener::~Listener() {
    std::lock_guard lock(_mutex);
    stopServing();
}

int Listener::bind(int port) {
    _http = std::make_unique<httplib::Server>();
    _http->new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    _http->set_socket_options(setSocketOptions);
    // A client holding a kept-alive connection must not delay the server's stop for long.
    _http->set_keep_alive_timeout(1);
    _setUp(*_http);
    return port == 0 ? _http->bind_to_any_port(kHost)
                     : (_http->bind_to_port(kHost, port) ? port : -1);
}

bool Listener::serving() const {
    std::lock_guard lock(_mutex);
    return _http != nullptr;
}

void Listener::refuse() {
    std::lock_guard lock(_mutex);
    stopServing();
}

void Listener::serve() {
    std::lock_guard lock(_mutex);
    if (_http) {
        return;
    }
    if (bind(_port) != _port) {
        _http.reset();
        throw std::runtime_error("cannot listen again on " + std::string(kHost) + ":" +
                                 std::to_string(_port));
    }
    startListening();
}

void Listener::startListening() {
    auto* http = _http.get();
    _thread = std::thread([http] { http->listen_after_bind(); });
    // stop() is only heard once the accept loop runs; wait for it, so that a listener stopped at
    // once still stops.
    while (!_http->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Listener::stopServing() {
    if (!_http) {
        return;
    }
    _http->stop();
    _thread.join();
    _http.reset();
}

}  // namespace quorvi::sandbox
