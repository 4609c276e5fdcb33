#include "app/platform/InstanceServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include "base/Log.h"

namespace quorvi {

namespace {

// Peers that may be half-way through their message at once; more are turned away. Only this
// user's processes can connect, so this bounds a runaway script, not an attacker.
constexpr std::size_t kMaxPeers = 16;

// The user id of the process at the other end, or -1 when it cannot be told.
long peerUid(QLocalSocket* socket) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    const auto fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return -1;
    }
    return static_cast<long>(credentials.uid);
}

}  // namespace

InstanceServer::InstanceServer(QObject* parent) : QObject(parent) {}

InstanceServer::~InstanceServer() {
    // The server and its sockets go first, while the members their signals reach still exist.
    if (_server) {
        for (QLocalSocket* socket : _server->findChildren<QLocalSocket*>()) {
            socket->disconnect(this);
        }
        delete _server;
    }
}

bool InstanceServer::listen(const InstanceLock& heldLock, const std::filesystem::path& socketPath) {
    if (!heldLock.isPrimary()) {
        log("Single instance: not listening without the instance lock");
        return false;
    }
    delete _server;
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = QString::fromStdString(socketPath.string());
    // A file left at the name is a dead primary's, since we hold the lock. (Qt's user-only
    // listen binds elsewhere and renames over the name anyway; removing first keeps this true
    // however Qt binds.)
    QLocalServer::removeServer(name);
    if (!_server->listen(name)) {
        log("Single instance: cannot listen at " + socketPath.string() + ": " +
            _server->errorString().toStdString());
        return false;
    }
    connect(_server, &QLocalServer::newConnection, this, &InstanceServer::acceptConnections);
    return true;
}

void InstanceServer::setHandler(Handler handler) {
    _handler = std::move(handler);
    scheduleDelivery();
}

void InstanceServer::enqueue(InstanceMessage message) {
    _queue.push_back(std::move(message));
    scheduleDelivery();
}

void InstanceServer::acceptConnections() {
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { forget(socket); });
        const long uid = peerUid(socket);
        if (uid != static_cast<long>(::getuid())) {
            drop(socket, "a connection from user " + std::to_string(uid));
            continue;
        }
        if (_peers.size() >= kMaxPeers) {
            drop(socket, "a connection over the limit of waiting ones");
            continue;
        }
        _peers.emplace(socket, Peer{});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, socket] {
            if (_peers.count(socket) != 0) {
                drop(socket, "a connection that sent no message in time");
            }
        });
        timer->start(_readTimeout);
        // Bytes may have arrived with the connection, before readyRead was connected.
        readFrom(socket);
    }
}

void InstanceServer::readFrom(QLocalSocket* socket) {
    auto found = _peers.find(socket);
    if (found == _peers.end()) {
        return;
    }
    std::string& received = found->second.received;
    const std::size_t frameMax = kInstanceFrameHeader + kMaxInstanceText;
    // Never hold more than one frame's worth: what a frame cannot contain is refused below.
    const qint64 room = static_cast<qint64>(frameMax - received.size());
    const QByteArray bytes = socket->read(room);
    received.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const DecodedFrame frame = decodeInstanceFrame(received);
    switch (frame.state) {
        case DecodedFrame::State::incomplete:
            return;
        case DecodedFrame::State::invalid:
            drop(socket, "a malformed message");
            return;
        case DecodedFrame::State::complete:
            break;
    }
    _peers.erase(found);
    enqueue(frame.message);
    socket->write(&kInstanceAck, 1);
    socket->flush();
    socket->disconnectFromServer();
}

void InstanceServer::drop(QLocalSocket* socket, const std::string& why) {
    log("Single instance: dropped " + why);
    forget(socket);
    socket->abort();
}

void InstanceServer::forget(QLocalSocket* socket) {
    _peers.erase(socket);
    socket->deleteLater();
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
