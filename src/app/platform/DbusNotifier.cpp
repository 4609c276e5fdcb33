#include "app/platform/DbusNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "base/Log.h"

namespace quorvi {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kAppName = QStringLiteral("Quorvi");
const QString kDefaultAction = QStringLiteral("default");
// Until the listener closes it, or the service's own rule removes it.
constexpr int kExpireAsServerDecides = -1;

}  // namespace

std::string escapeNotificationMarkup(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

DbusNotifier::DbusNotifier(std::string appIcon, std::string desktopEntry,
                           std::optional<QDBusConnection> bus, QObject* parent)
    : QObject(parent),
      _appIcon(std::move(appIcon)),
      _desktopEntry(std::move(desktopEntry)),
      _bus(std::move(bus)) {}

DbusNotifier::~DbusNotifier() {
    if (_busReached && _bus->isConnected()) {
        _bus->disconnect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                         SLOT(actionInvoked(uint, QString, QDBusMessage)));
        _bus->disconnect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                         SLOT(notificationClosed(uint, uint, QDBusMessage)));
    }
}

bool DbusNotifier::reachBus() {
    if (!_busReached) {
        _busReached = true;
        if (!_bus) {
            _bus = QDBusConnection::sessionBus();
        }
        if (!_bus->isConnected()) {
            log("Notifications: no session bus, none will be shown");
            _failureLogged = true;
            return false;
        }
        // Subscribed without a sender: naming the service here would make QtDBus ask the bus for
        // its owner and wait. The handlers compare the sender with the service that gave our id
        // instead.
        _bus->connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                      SLOT(actionInvoked(uint, QString, QDBusMessage)));
        _bus->connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                      SLOT(notificationClosed(uint, uint, QDBusMessage)));
        askCapabilities();
    }
    return _bus->isConnected();
}

void DbusNotifier::deliverNotification(const std::string& title,
                                       const std::string& informativeText) {
    if (!reachBus()) {
        return;
    }
    _wanted = Wanted{title, informativeText};
    if (!_callInFlight) {
        sendNext();
    }
}

void DbusNotifier::setActivationHandler(std::function<void()> handler) {
    _activationHandler = std::move(handler);
}

void DbusNotifier::sendNext() {
    if (!_wanted) {
        return;
    }
    // Whether the body is read as markup must be known before the first one is sent.
    if (!_capabilitiesKnown) {
        askCapabilities();
        return;
    }
    const Wanted wanted = std::move(*_wanted);
    _wanted.reset();
    sendNotify(wanted);
}

void DbusNotifier::askCapabilities() {
    _callInFlight = true;
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                             QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(_bus->asyncCall(call, _callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &DbusNotifier::capabilitiesAnswered);
}

void DbusNotifier::sendNotify(const Wanted& wanted) {
    _callInFlight = true;
    const std::string body = _bodyMarkup ? escapeNotificationMarkup(wanted.body) : wanted.body;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << kAppName << _currentId << QString::fromStdString(_appIcon)
         << QString::fromStdString(wanted.title)
         << QString::fromStdString(body)
         // Some services show the default action as a button as well.
         << QStringList{kDefaultAction, tr("Show")}
         << QVariantMap{{QStringLiteral("desktop-entry"), QString::fromStdString(_desktopEntry)}}
         << kExpireAsServerDecides;
    auto* watcher = new QDBusPendingCallWatcher(_bus->asyncCall(call, _callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &DbusNotifier::notifyAnswered);
}

void DbusNotifier::capabilitiesAnswered(QDBusPendingCallWatcher* call) {
    call->deleteLater();
    _callInFlight = false;
    const QDBusPendingReply<QStringList> reply = *call;
    if (reply.isError()) {
        // No service now: what was asked for is not shown; the next one asks again.
        logFailure(QStringLiteral("no notification service"), reply.error().message());
        _wanted.reset();
        return;
    }
    _failureLogged = false;
    _capabilitiesKnown = true;
    _bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
    sendNext();
}

void DbusNotifier::notifyAnswered(QDBusPendingCallWatcher* call) {
    call->deleteLater();
    _callInFlight = false;
    const QDBusPendingReply<uint> reply = *call;
    if (reply.isError()) {
        logFailure(QStringLiteral("a notification was not shown"), reply.error().message());
    } else {
        _failureLogged = false;
        _currentId = reply.value();
        _server = reply.reply().service();
    }
    sendNext();
}

void DbusNotifier::actionInvoked(uint id, const QString& actionKey, const QDBusMessage& message) {
    if (_currentId == 0 || id != _currentId || message.service() != _server ||
        actionKey != kDefaultAction) {
        return;
    }
    if (_activationHandler) {
        _activationHandler();
    }
}

void DbusNotifier::notificationClosed(uint id, uint /*reason*/, const QDBusMessage& message) {
    if (_currentId != 0 && id == _currentId && message.service() == _server) {
        _currentId = 0;
        _server.clear();
    }
}

void DbusNotifier::logFailure(const QString& what, const QString& error) {
    // One line per outage, not one per track.
    if (_failureLogged) {
        return;
    }
    _failureLogged = true;
    log("Notifications: " + what.toStdString() + ": " + error.toStdString());
}

}  // namespace quorvi
