/*
 * Keeps the computer from suspending while music plays by holding one guard at a time, taken over
 * D-Bus from the portal, logind or the screen saver. A start of playback asks the first service;
 * each refusal leads to a question to the next one, until a guard is held or the list runs out. A
 * stop starts a timer, and the guard is let go only when it fires with playback still stopped.
 * What has to be given back later (a request path, a descriptor or a cookie) is stored when the
 * answer arrives and used up on release.
 */
#include "app/platform/DbusSleepInhibitor.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QTimer>
#include <QVariantMap>

#include "base/Log.h"

namespace quorvi {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInhibit = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString kPortalRequest = QStringLiteral("org.freedesktop.portal.Request");
// The portal's flag for suspending (logout 1, user switch 2, suspend 4, idle 8).
constexpr uint kPortalSuspend = 4;

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");

const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kScreenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");

const QString kAppName = QStringLiteral("Quorvi");

const char* nameOf(SleepGuard guard) {
    switch (guard) {
        case SleepGuard::portal:
            return "the desktop portal";
        case SleepGuard::logind:
            return "logind";
        case SleepGuard::screenSaver:
            return "the screen saver";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

// logind lives on the system bus; the portal and the screen saver are services of the user's
// session.
bool onSessionBus(SleepGuard guard) {
    return guard != SleepGuard::logind;
}

}  // namespace

// Picks the first service in the fixed order that comes after the failed one and whose bus is
// there; with no failed one, the search starts at the top. For example, failed = portal with only
// the session bus present passes over logind and gives screenSaver. After screenSaver there is
// nothing left, and the answer is empty.
std::optional<SleepGuard> nextSleepGuard(std::optional<SleepGuard> failed, bool sessionBus,
                                         bool systemBus) {
    constexpr SleepGuard kOrder[] = {SleepGuard::portal, SleepGuard::logind,
                                     SleepGuard::screenSaver};
    // Starts out true when nothing has failed. Otherwise it turns true at the failed guard, which
    // is itself skipped by the continue.
    bool past = !failed;
    for (const SleepGuard guard : kOrder) {
        if (!past) {
            past = guard == *failed;
            continue;
        }
        if (onSessionBus(guard) ? sessionBus : systemBus) {
            return guard;
        }
    }
    return std::nullopt;
}

DbusSleepInhibitor::DbusSleepInhibitor(std::optional<QDBusConnection> sessionBus,
                                       std::optional<QDBusConnection> systemBus, QObject* parent)
    : QObject(parent), _session(std::move(sessionBus)), _system(std::move(systemBus)) {
    // The timer is single-shot, and a start of playback stops it, so a pause shorter than the
    // interval keeps the same guard without asking any service again.
    _releaseTimer = new QTimer(this);
    _releaseTimer->setSingleShot(true);
    _releaseTimer->setInterval(std::chrono::seconds(3));
    connect(_releaseTimer, &QTimer::timeout, this, &DbusSleepInhibitor::release);
}

DbusSleepInhibitor::~DbusSleepInhibitor() {
    // release() does nothing while _playing is set, so it is cleared first; otherwise a guard held
    // during playback would not be given back here.
    _playing = false;
    release();
}

void DbusSleepInhibitor::setReleaseDelay(std::chrono::milliseconds delay) {
    _releaseTimer->setInterval(delay);
}

// The bus is looked up at first use and only once; a connection passed to the constructor is used
// as it is. Later calls only ask whether that connection still stands.
bool DbusSleepInhibitor::sessionBusThere() {
    if (!_sessionReached) {
        _sessionReached = true;
        if (!_session) {
            _session = QDBusConnection::sessionBus();
        }
    }
    return _session->isConnected();
}

bool DbusSleepInhibitor::systemBusThere() {
    if (!_systemReached) {
        _systemReached = true;
        if (!_system) {
            _system = QDBusConnection::systemBus();
        }
    }
    return _system->isConnected();
}

void DbusSleepInhibitor::setPlaying(bool playing) {
    _playing = playing;
    if (playing) {
        _releaseTimer->stop();
        // A question still under way counts as well: a second one could win a second guard, while
        // there is room to remember only one.
        if (!_held && !_asking) {
            ask(std::nullopt);
        }
    } else if (_held && !_releaseTimer->isActive()) {
        // Repeated stops leave a running timer alone, so the delay counts from the first of them.
        // With nothing held yet, answered() starts the timer if a guard still comes in.
        _releaseTimer->start();
    }
}

void DbusSleepInhibitor::ask(std::optional<SleepGuard> after) {
    // The system bus is reached only once the portal has failed: most sessions never need it.
    const bool session = sessionBusThere();
    // On the first question with a session bus, the true given for the system bus is only a
    // placeholder: the portal comes first and is chosen before that value is looked at.
    const std::optional<SleepGuard> next =
        nextSleepGuard(after, session, after || !session ? systemBusThere() : true);
    if (!next) {
        // The list has run out. Clearing _asking lets the next start of playback try again from
        // the portal, while _noneLogged keeps the log to one line until some guard has been
        // obtained.
        _asking = false;
        if (!_noneLogged) {
            _noneLogged = true;
            log("Sleep: no portal, logind or screen saver answered: the computer may suspend "
                "while music plays");
        }
        return;
    }
    _asking = true;
    const QString reason = tr("Playing music");
    QDBusMessage call;
    switch (*next) {
        case SleepGuard::portal:
            call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInhibit,
                                                  QStringLiteral("Inhibit"));
            // No parent window: the request is the program's, not one window's.
            call << QString() << kPortalSuspend << QVariantMap{{QStringLiteral("reason"), reason}};
            break;
        case SleepGuard::logind:
            call = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager,
                                                  QStringLiteral("Inhibit"));
            // Blocked, not delayed: a delay lock only holds a suspend off for a few seconds.
            call << QStringLiteral("sleep:idle") << kAppName << reason << QStringLiteral("block");
            break;
        case SleepGuard::screenSaver:
            call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                  kScreenSaverInterface, QStringLiteral("Inhibit"));
            call << kAppName << reason;
            break;
    }
    // Both optionals are filled by the time they are read: the session bus was reached above, and
    // logind is chosen only after systemBusThere() has answered true.
    QDBusConnection& bus = onSessionBus(*next) ? *_session : *_system;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, _callTimeoutMs), this);
    // Carried along with the call, so the answer is read in the form of the service asked and a
    // refusal continues from the right place in the order.
    const SleepGuard guard = *next;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, guard](QDBusPendingCallWatcher* answer) { answered(guard, answer); });
}

void DbusSleepInhibitor::answered(SleepGuard guard, QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusMessage reply = call->reply();
    // Each of the three services answers Inhibit with exactly one value. A call that runs into the
    // time-out comes back as an error message and takes this path too. _asking stays set while the
    // next service is tried.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        // Not there, or refused: the next service is asked.
        ask(guard);
        return;
    }
    const QVariant value = reply.arguments().front();
    switch (guard) {
        case SleepGuard::portal:
            // A value of another type casts to an empty path. Without a path there would be
            // nothing to close later, so that counts as a refusal.
            _portalRequest = qvariant_cast<QDBusObjectPath>(value);
            if (_portalRequest.path().isEmpty()) {
                ask(guard);
                return;
            }
            break;
        case SleepGuard::logind: {
            // logind's lock lasts as long as a copy of its descriptor is open. The duplicate is
            // close-on-exec, so a program started meanwhile does not inherit it and prolong the
            // lock, and it is numbered 3 or higher to stay clear of the standard streams.
            const auto descriptor = qvariant_cast<QDBusUnixFileDescriptor>(value);
            // Our own copy: the reply's closes when the reply goes.
            _logindDescriptor =
                descriptor.isValid() ? fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 3) : -1;
            if (_logindDescriptor < 0) {
                ask(guard);
                return;
            }
            break;
        }
        case SleepGuard::screenSaver:
            // The number that UnInhibit must present to end this particular inhibition.
            _screenSaverCookie = value.toUInt();
            break;
    }
    _asking = false;
    // Set only once the guard's own handle is stored, because release() relies on the two
    // matching.
    _held = guard;
    _noneLogged = false;
    log(std::string("Sleep: the computer is kept awake while music plays, through ") +
        nameOf(guard));
    // Stopped while the service was being asked: what was taken is let go as a stop lets go.
    if (!_playing && !_releaseTimer->isActive()) {
        _releaseTimer->start();
    }
}

void DbusSleepInhibitor::release() {
    _releaseTimer->stop();
    // Covers a call with nothing held as well as one made while music plays; in both cases the
    // state stays as it is.
    if (!_held || _playing) {
        return;
    }
    // Sent without waiting for an answer: there is nothing to do if it fails, and the service
    // lets go by itself once this program leaves the bus.
    switch (*_held) {
        case SleepGuard::portal:
            // A portal inhibition ends by closing the request object that the answer named, so the
            // call goes to that path and to the Request interface, not to Inhibit.
            _session->send(QDBusMessage::createMethodCall(kPortalService, _portalRequest.path(),
                                                          kPortalRequest, QStringLiteral("Close")));
            _portalRequest = {};
            break;
        case SleepGuard::logind:
            ::close(_logindDescriptor);
            _logindDescriptor = -1;
            break;
        case SleepGuard::screenSaver: {
            QDBusMessage call =
                QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                               kScreenSaverInterface, QStringLiteral("UnInhibit"));
            call << _screenSaverCookie;
            _session->send(call);
            _screenSaverCookie = 0;
            break;
        }
    }
    // With this empty, the next start of playback asks again from the top of the order, whichever
    // service served last.
    _held.reset();
    log("Sleep: the computer may suspend again");
}

}  // namespace quorvi
