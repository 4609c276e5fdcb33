#pragma once

#include <QObject>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/platform/SingleInstance.h"

class QSocketNotifier;

namespace quorvi {

// The primary's end of the single-instance socket: takes one message per connection from a later
// start of the same user and variant, acknowledges it, and hands it on in arrival order. An
// address taken a moment ago and sent again (a second start that did not see the acknowledgement
// tries again) is acknowledged and not handed on twice.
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
    // How long an address taken is not handed on again (default 10 s).
    void setRepeatWindow(std::chrono::milliseconds window) { _repeatWindow = window; }

private:
    // A connection whose message is still coming, known by a number of its own: descriptors are
    // reused once closed, and a late timer must not reach the next peer.
    struct Peer {
        int fd = -1;
        QSocketNotifier* readable = nullptr;
        std::string received;
    };

    using Clock = std::chrono::steady_clock;

    // An address handed on a moment ago, and whether its repeat has been logged.
    struct Recent {
        std::string address;
        Clock::time_point taken;
        bool repeatLogged = false;
    };

    void acceptConnections();
    void closeOldestWaiting();
    bool crowdedLately() const;
    void take(InstanceMessage message);
    bool isRepeat(const InstanceMessage& message);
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
    std::chrono::milliseconds _repeatWindow{10000};
    std::deque<Recent> _recent;
    // When the closing of waiting peers was last logged, and how many were closed since.
    std::optional<Clock::time_point> _crowdingLogged;
    unsigned long _closedSinceLogged = 0;
    bool _deliveryPosted = false;
    bool _delivering = false;
};

}  // namespace quorvi
