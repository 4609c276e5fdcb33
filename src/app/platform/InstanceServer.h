#pragma once

#include <QObject>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "app/platform/SingleInstance.h"

class QSocketNotifier;

namespace quorvi {

// The primary's end of the single-instance socket: takes one message per connection from a later
// start of the same user and variant, acknowledges it, and hands it on in arrival order.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const InstanceMessage&)>;

    explicit InstanceServer(QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens at socketPath, reachable by this user only. Only the holder of the instance lock
    // may listen: only then is a socket file already at that path the leftover of a primary that
    // died, and safe to remove. False (logged) when the lock is not held or listening fails.
    bool listen(const InstanceLock& heldLock, const std::filesystem::path& socketPath);

    // Messages wait in a queue until a handler is set; from then on each is handed to it in
    // arrival order, always from a posted call, never inside setHandler or enqueue.
    void setHandler(Handler handler);
    // Adds a message of this process's own (the primary's argument URL) to the same queue.
    void enqueue(InstanceMessage message);

    // How long a peer may take to send its whole message before it is dropped (default 2 s).
    void setReadTimeout(std::chrono::milliseconds timeout) { _readTimeout = timeout; }

private:
    // A connection whose message is still coming, known by a number of its own: descriptors are
    // reused once closed, and a late timer must not reach the next peer.
    struct Peer {
        int fd = -1;
        QSocketNotifier* readable = nullptr;
        std::string received;
    };

    void acceptConnections();
    void readFrom(unsigned long id);
    void drop(unsigned long id, const std::string& why);
    void forget(unsigned long id);
    void stopListening();
    void scheduleDelivery();
    void deliver();

    int _listening = -1;
    std::filesystem::path _socketPath;
    QSocketNotifier* _incoming = nullptr;
    std::map<unsigned long, Peer> _peers;
    unsigned long _lastPeer = 0;
    std::deque<InstanceMessage> _queue;
    Handler _handler;
    std::chrono::milliseconds _readTimeout{2000};
    bool _deliveryPosted = false;
    bool _delivering = false;
};

}  // namespace quorvi
