#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <optional>
#include <string>

#include "app/platform/Notifier.h"

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace quorvi {

// Escapes what body markup would read as markup (&, <, >), so a body shows literally.
std::string escapeNotificationMarkup(const std::string& text);

// Notifications through the desktop's notification service (org.freedesktop.Notifications) on a
// D-Bus connection. Every call is asynchronous: a missing or stuck service costs nothing but a
// log line. Lives on, and is called from, the main thread.
class DbusNotifier : public QObject, public Notifier {
    Q_OBJECT
public:
    // appIcon is an icon-theme name, desktopEntry the desktop entry's name without ".desktop";
    // both tell the service which application is speaking. The bus is the session bus unless one
    // is given, reached when first needed: connecting holds the thread for a few milliseconds that
    // the first window should not wait for.
    DbusNotifier(std::string appIcon, std::string desktopEntry,
                 std::optional<QDBusConnection> bus = std::nullopt, QObject* parent = nullptr);
    ~DbusNotifier() override;

    // Reaches the bus and asks the service what it can show.
    void prepare() override { reachBus(); }
    void deliverNotification(const std::string& title, const std::string& informativeText,
                             const std::string& imagePath) override;
    void showImage(const std::string& imagePath) override;
    void setActivationHandler(
        std::function<void(const std::string& activationToken)> handler) override;

    // How long one call may wait for the service's answer (default 5 s). Only later
    // notifications wait on it, and only the newest of them is kept.
    void setCallTimeout(int milliseconds) { _callTimeoutMs = milliseconds; }

private Q_SLOTS:
    void actionInvoked(uint id, const QString& actionKey, const QDBusMessage& message);
    void notificationClosed(uint id, uint reason, const QDBusMessage& message);
    void activationToken(uint id, const QString& token, const QDBusMessage& message);

private:
    struct Wanted {
        std::string title;
        std::string body;
        std::string imagePath;
        // A picture added to the one on screen: sent only while that one is still open.
        bool onlyIfOpen = false;
    };

    // Connects and subscribes the first time; answers whether the bus is there.
    bool reachBus();
    void sendNext();
    void askCapabilities();
    void sendNotify(const Wanted& wanted);
    void capabilitiesAnswered(QDBusPendingCallWatcher* call);
    void notifyAnswered(QDBusPendingCallWatcher* call);
    void logFailure(const QString& what, const QString& error);
    // Whether a signal speaks of our visible notification.
    bool isOurs(uint id, const QDBusMessage& message) const;

    const std::string _appIcon;
    const std::string _desktopEntry;
    std::optional<QDBusConnection> _bus;
    bool _busReached = false;
    std::function<void(const std::string&)> _activationHandler;
    int _callTimeoutMs = 5000;

    // One call in flight at a time, so each Notify knows the id it replaces; the newest
    // notification asked for meanwhile waits here.
    bool _callInFlight = false;
    std::optional<Wanted> _wanted;

    // Known once the service has answered GetCapabilities.
    bool _capabilitiesKnown = false;
    bool _bodyMarkup = false;

    // Our visible notification: its id and the unique bus name of the service that gave it.
    uint _currentId = 0;
    QString _server;
    // What was sent last, so a picture that comes later can be shown with the same text.
    std::optional<Wanted> _sent;
    // The token the service gave for a click on our notification, sent just before the click.
    QString _activationToken;

    bool _failureLogged = false;
};

}  // namespace quorvi
