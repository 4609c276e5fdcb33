#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace quorvi::test {

// A port on 127.0.0.1 that takes connections (the kernel completes them) and never answers: a
// server that hangs. Gone with the object.
class SilentServer {
public:
    SilentServer() {
        _socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(_socket, 16);
        socklen_t length = sizeof address;
        ::getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(_socket); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int port() const { return _port; }
    // True once a client has connected (the connection waits, never taken), within the bound:
    // a transfer to this server is then surely under way.
    bool connectionWaiting(std::chrono::milliseconds within) const {
        pollfd waiting{_socket, POLLIN, 0};
        return ::poll(&waiting, 1, static_cast<int>(within.count())) == 1;
    }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(_port); }

private:
    int _socket = -1;
    int _port = 0;
};

// An address on 127.0.0.1 where nothing listens: connections are refused at once.
inline std::string refusingBaseUrl() {
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);  // the port was free a moment ago and nothing listens on it now
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

}  // namespace quorvi::test
