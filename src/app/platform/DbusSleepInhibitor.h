#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

#include "app/platform/SleepInhibitor.h"

class QDBusPendingCallWatcher;
class QTimer;

namespace quorvi {

// The services that can keep a session awake, in the order they are asked: the desktop portal
// (session bus; the desktop shows who holds it), logind (system bus; also where there is no
// desktop), and the older screen-saver service (session bus).
enum class SleepGuard { portal, logind, screenSaver };

// The service to ask after `failed` (the first one when none failed yet), skipping those on a bus
// that is not there; none once every one was tried.
std::optional<SleepGuard> nextSleepGuard(std::optional<SleepGuard> failed, bool sessionBus,
                                         bool systemBus);

// Asks the session not to suspend while music plays, through the first service that takes the
// request. Every call is asynchronous; the main thread never waits on a bus. Lives on, and is
// called from, the main thread.
class DbusSleepInhibitor : public QObject, public SleepInhibitor {
    Q_OBJECT
public:
    // The buses are the real ones unless given, reached when first needed.
    explicit DbusSleepInhibitor(std::optional<QDBusConnection> sessionBus = std::nullopt,
                                std::optional<QDBusConnection> systemBus = std::nullopt,
                                QObject* parent = nullptr);
    // Lets go of what is held.
    ~DbusSleepInhibitor() override;

    void setPlaying(bool playing) override;

    // How long one call may wait for a service's answer before the next service is asked.
    void setCallTimeout(int milliseconds) { _callTimeoutMs = milliseconds; }
    // How long a stop waits before letting go: the few moments between two tracks of a list are
    // no reason to let the computer sleep and ask again.
    void setReleaseDelay(std::chrono::milliseconds delay);

    // The service that holds the request now; none while nothing is held.
    std::optional<SleepGuard> holder() const { return _held; }

private:
    bool sessionBusThere();
    bool systemBusThere();
    void ask(std::optional<SleepGuard> after);
    void answered(SleepGuard guard, QDBusPendingCallWatcher* call);
    void release();

    std::optional<QDBusConnection> _session;
    std::optional<QDBusConnection> _system;
    bool _sessionReached = false;
    bool _systemReached = false;
    int _callTimeoutMs = 5000;
    QTimer* _releaseTimer = nullptr;

    // What the controller asked for last.
    bool _playing = false;
    // A service is being asked; its answer decides what comes next.
    bool _asking = false;
    std::optional<SleepGuard> _held;
    // What each service handed back to be let go of.
    QDBusObjectPath _portalRequest;
    int _logindDescriptor = -1;
    uint _screenSaverCookie = 0;

    bool _noneLogged = false;
};

}  // namespace quorvi
