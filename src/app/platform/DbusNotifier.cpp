#include "app/platform/DbusNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <utility>

#include "base/Log.h"

namespace quorvi {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kAppName = QStringLiteral("Quorvi");
const QString kDefaultAction = QStringLiteral("default");
const QString kActionInvoked = QStringLiteral("ActionInvoked");
const QString kNotificationClosed = QStringLiteral("NotificationClosed");
const QString kActivationToken = QStringLiteral("ActivationToken");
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
        _bus->disconnect(QString(), kPath, kInterface, kActionInvoked, this,
                         SLOT(actionInvoked(uint, QString, QDBusMessage)));
        _bus->disconnect(QString(), kPath, kInterface, kNotificationClosed, this,
                         SLOT(notificationClosed(uint, uint, QDBusMessage)));
        _bus->disconnect(QString(), kPath, kInterface, kActivationToken, this,
                         SLOT(activationToken(uint, QString, QDBusMessage)));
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
        _bus->connect(QString(), kPath, kInterface, kActionInvoked, this,
                      SLOT(actionInvoked(uint, QString, QDBusMessage)));
        _bus->connect(QString(), kPath, kInterface, kNotificationClosed, this,
                      SLOT(notificationClosed(uint, uint, QDBusMessage)));
        _bus->connect(QString(), kPath, kInterface, kActivationToken, this,
                      SLOT(activationToken(uint, QString, QDBusMessage)));
        askCapabilities();
    }
    return _bus->isConnected();
}

void DbusNotifier::deliverNotification(const std::string& title, const std::string& informativeText,
                                       const std::string& imagePath) {
    if (!reachBus()) {
        return;
    }
    _wanted = Wanted{title, informativeText, imagePath, false};
    if (!_callInFlight) {
        sendNext();
    }
}

void DbusNotifier::showImage(const std::string& imagePath) {
    if (imagePath.empty() || !_busReached || !_bus->isConnected()) {
        return;
    }
    if (_wanted) {
        // Not sent yet: it goes with the picture the first time.
        _wanted->imagePath = imagePath;
        return;
    }
    if (!_sent || _sent->imagePath == imagePath) {
        return;
    }
    Wanted again = *_sent;
    again.imagePath = imagePath;
    again.onlyIfOpen = true;
    _wanted = std::move(again);
    // With a call in flight, its answer tells the id (or the failure) first.
    if (!_callInFlight) {
        sendNext();
    }
}

void DbusNotifier::setActivationHandler(std::function<void(const std::string&)> handler) {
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
    // Brought back it would be news again, for a track the listener has already seen start.
    if (wanted.onlyIfOpen && _currentId == 0) {
        return;
    }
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
    QVariantMap hints{{QStringLiteral("desktop-entry"), QString::fromStdString(_desktopEntry)}};
    if (!wanted.imagePath.empty()) {
        // A URI: services read it as a file whatever characters its name has.
        hints.insert(QStringLiteral("image-path"),
                     QUrl::fromLocalFile(QString::fromStdString(wanted.imagePath))
                         .toString(QUrl::FullyEncoded));
    }
    _sent = wanted;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << kAppName << _currentId << QString::fromStdString(_appIcon)
         << QString::fromStdString(wanted.title)
         << QString::fromStdString(body)
         // Some services show the default action as a button as well.
         << QStringList{kDefaultAction, tr("Show")} << hints << kExpireAsServerDecides;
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
        // Nothing of it is on screen for a picture to join.
        _sent.reset();
        if (_wanted && _wanted->onlyIfOpen) {
            _wanted.reset();
        }
    } else {
        _failureLogged = false;
        if (reply.value() != _currentId) {
            _activationToken.clear();
        }
        _currentId = reply.value();
        _server = reply.reply().service();
    }
    sendNext();
}

bool DbusNotifier::isOurs(uint id, const QDBusMessage& message) const {
    return _currentId != 0 && id == _currentId && message.service() == _server;
}

void DbusNotifier::activationToken(uint id, const QString& token, const QDBusMessage& message) {
    if (isOurs(id, message)) {
        _activationToken = token;
    }
}

void DbusNotifier::actionInvoked(uint id, const QString& actionKey, const QDBusMessage& message) {
    if (!isOurs(id, message) || actionKey != kDefaultAction) {
        return;
    }
    const std::string token = std::exchange(_activationToken, QString()).toStdString();
    if (_activationHandler) {
        _activationHandler(token);
    }
}

// Whatever the reason (expired, dismissed, clicked, taken back), it is off the screen.
void DbusNotifier::notificationClosed(uint id, uint /*reason*/, const QDBusMessage& message) {
    if (isOurs(id, message)) {
        _currentId = 0;
        _server.clear();
        _sent.reset();
        _activationToken.clear();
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
