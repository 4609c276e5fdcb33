#include "app/platform/InstanceServer.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/Log.h"

namespace quorvi {

namespace {

// Peers that may be half-way through their message at once; past that the one waiting longest is
// closed for the newcomer, so idle connections never lock a second start out (it tries again if
// it was the one closed). Only this user's processes can connect, so this bounds a runaway
// script, not an attacker.
constexpr std::size_t kMaxPeers = 16;
// Closing waiting peers is logged at most once in this time: a script that keeps connecting
// must not fill the log.
constexpr std::chrono::seconds kCrowdingLogPause{30};
// Addresses remembered for telling a repeat, at most: each can be 64 KiB.
constexpr std::size_t kMaxRecent = 32;
constexpr std::chrono::milliseconds kAcceptRetry{200};

// The user id of the process at the other end, or -1 when it cannot be told.
long peerUid(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return -1;
    }
    return static_cast<long>(credentials.uid);
}

}  // namespace

InstanceServer::InstanceServer(QObject* parent) : QObject(parent) {}

InstanceServer::~InstanceServer() {
    while (!_peers.empty()) {
        forget(_peers.begin()->first);
    }
    stopListening();
}

// A plain socket with the event loop watching it: the toolkit's own local server would bring its
// network library, and a dozen more, into every start.
bool InstanceServer::listen(const InstanceLock& heldLock, const std::filesystem::path& socketPath) {
    if (!heldLock.isPrimary()) {
        log("Single instance: not listening without the instance lock");
        return false;
    }
    stopListening();
    auto failed = [&](const char* what) {
        log("Single instance: cannot listen at " + socketPath.string() + ": " + what + ": " +
            std::strerror(errno));
        if (_listening >= 0) {
            ::close(_listening);
            _listening = -1;
        }
        return false;
    };
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.native().size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return failed("the path");
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.native().size());
    _listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (_listening < 0) {
        return failed("socket");
    }
    // A file left at the path is a dead primary's, since we hold the lock.
    ::unlink(socketPath.c_str());
    if (::bind(_listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return failed("bind");
    }
    // This user's only; nobody can connect before listen() below. (The folder is private too.)
    if (::chmod(socketPath.c_str(), S_IRUSR | S_IWUSR) != 0) {
        ::unlink(socketPath.c_str());
        return failed("chmod");
    }
    if (::listen(_listening, SOMAXCONN) != 0) {
        ::unlink(socketPath.c_str());
        return failed("listen");
    }
    _socketPath = socketPath;
    _incoming = new QSocketNotifier(_listening, QSocketNotifier::Read, this);
    connect(_incoming, &QSocketNotifier::activated, this, &InstanceServer::acceptConnections);
    return true;
}

void InstanceServer::stopListening() {
    if (_listening < 0) {
        return;
    }
    delete _incoming;
    _incoming = nullptr;
    ::close(_listening);
    _listening = -1;
    // The path is ours while we hold the lock; the next primary would remove it anyway.
    ::unlink(_socketPath.c_str());
    _socketPath.clear();
}

void InstanceServer::setHandler(Handler handler) {
    _handler = std::move(handler);
    scheduleDelivery();
}

void InstanceServer::enqueue(InstanceMessage message) {
    take(std::move(message));
}

void InstanceServer::take(InstanceMessage message) {
    if (isRepeat(message)) {
        return;
    }
    _queue.push_back(std::move(message));
    scheduleDelivery();
}

// A sign-in return handed on twice would be refused the second time as one not started here,
// after the first had signed the listener in.
bool InstanceServer::isRepeat(const InstanceMessage& message) {
    if (message.kind != InstanceMessage::Kind::url) {
        return false;
    }
    const auto now = Clock::now();
    while (!_recent.empty() && now - _recent.front().taken >= _repeatWindow) {
        _recent.pop_front();
    }
    for (Recent& recent : _recent) {
        if (recent.address == message.text) {
            if (!recent.repeatLogged) {
                // Not the address itself: a sign-in return carries a token.
                log("Single instance: an address taken a moment ago came again; taken once");
                recent.repeatLogged = true;
            }
            return true;
        }
    }
    if (_recent.size() == kMaxRecent) {
        _recent.pop_front();
    }
    _recent.push_back({message.text, now});
    return false;
}

void InstanceServer::acceptConnections() {
    for (;;) {
        const int fd = ::accept4(_listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && _incoming) {
                // Out of descriptors, most likely: the connection waits in the queue and is tried
                // again in a moment, not at once and over and over.
                _incoming->setEnabled(false);
                QTimer::singleShot(kAcceptRetry, this, [this] {
                    if (_incoming) {
                        _incoming->setEnabled(true);
                    }
                });
            }
            return;
        }
        const unsigned long id = ++_lastPeer;
        _peers[id].fd = fd;
        const long uid = peerUid(fd);
        if (uid != static_cast<long>(::getuid())) {
            drop(id, "a connection from user " + std::to_string(uid));
            continue;
        }
        if (_peers.size() > kMaxPeers) {
            closeOldestWaiting();
        }
        Peer& peer = _peers.at(id);
        peer.readable = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(peer.readable, &QSocketNotifier::activated, this, [this, id] { readFrom(id); });
        QTimer::singleShot(_readTimeout, this, [this, id] {
            if (_peers.count(id) == 0) {
                return;
            }
            if (crowdedLately()) {
                // Told in the next line about the crowding, not one line each.
                forget(id);
                ++_closedSinceLogged;
                return;
            }
            drop(id, "a connection that sent no message in time");
        });
        // Bytes may have arrived with the connection.
        readFrom(id);
    }
}

void InstanceServer::closeOldestWaiting() {
    // Numbers grow with each connection: the first in the map has waited longest.
    forget(_peers.begin()->first);
    ++_closedSinceLogged;
    if (crowdedLately()) {
        return;
    }
    std::string line = "Single instance: more than " + std::to_string(kMaxPeers) +
                       " connections waiting; closing the oldest";
    if (_closedSinceLogged > 1) {
        line += " (" + std::to_string(_closedSinceLogged) + " closed since the last such line)";
    }
    log(line);
    _crowdingLogged = Clock::now();
    _closedSinceLogged = 0;
}

bool InstanceServer::crowdedLately() const {
    return _crowdingLogged && Clock::now() - *_crowdingLogged < kCrowdingLogPause;
}

void InstanceServer::readFrom(unsigned long id) {
    auto found = _peers.find(id);
    if (found == _peers.end()) {
        return;
    }
    Peer& peer = found->second;
    const std::size_t frameMax = kInstanceFrameHeader + kMaxInstanceText;
    char buffer[4096];
    for (;;) {
        // Never hold more than one frame's worth: a frame's worth still incomplete is no frame.
        const std::size_t room = frameMax - peer.received.size();
        if (room == 0) {
            drop(id, "a malformed message");
            return;
        }
        const ssize_t got = ::read(peer.fd, buffer, std::min(sizeof buffer, room));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;  // the rest comes later
        }
        if (got <= 0) {
            forget(id);  // gone before its message was whole
            return;
        }
        peer.received.append(buffer, static_cast<std::size_t>(got));
        const DecodedFrame frame = decodeInstanceFrame(peer.received);
        switch (frame.state) {
            case DecodedFrame::State::incomplete:
                continue;
            case DecodedFrame::State::invalid:
                drop(id, "a malformed message");
                return;
            case DecodedFrame::State::complete:
                break;
        }
        take(frame.message);
        // Only now, with the message taken: a peer that sees no acknowledgement sends it again.
        // The single byte fits the fresh socket's buffer: it does not wait. A peer gone meanwhile
        // still has its message handled.
        (void)::send(peer.fd, &kInstanceAck, 1, MSG_NOSIGNAL);
        forget(id);
        return;
    }
}

void InstanceServer::drop(unsigned long id, const std::string& why) {
    log("Single instance: dropped " + why);
    forget(id);
}

void InstanceServer::forget(unsigned long id) {
    auto found = _peers.find(id);
    if (found == _peers.end()) {
        return;
    }
    // Maybe from inside its own signal: off now, gone later.
    if (QSocketNotifier* readable = found->second.readable) {
        readable->setEnabled(false);
        readable->deleteLater();
    }
    ::close(found->second.fd);
    _peers.erase(found);
}

void InstanceServer::scheduleDelivery() {
    if (_deliveryPosted || !_handler || _queue.empty()) {
        return;
    }
    _deliveryPosted = true;
    QMetaObject::invokeMethod(this, &InstanceServer::deliver, Qt::QueuedConnection);
}

void InstanceServer::deliver() {
    _deliveryPosted = false;
    // A handler that runs an event loop of its own may see this called again from inside it;
    // the outer call keeps the order by delivering what arrives meanwhile.
    if (_delivering) {
        return;
    }
    _delivering = true;
    while (_handler && !_queue.empty()) {
        const InstanceMessage message = std::move(_queue.front());
        _queue.pop_front();
        _handler(message);
    }
    _delivering = false;
}

}  // namespace quorvi
