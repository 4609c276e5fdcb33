#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>
#include <vector>

namespace quorvi::test {

// A desktop's media panel on the test world's private bus: a connection of its own that calls
// the player's methods, reads and writes its properties and records every signal it sends.
class MprisClient : public QObject {
    Q_OBJECT
public:
    static inline const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
    static inline const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
    static inline const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
    static inline const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
    static constexpr int kWaitMs = 5000;

    // busName: the player's, org.mpris.MediaPlayer2.<suffix>.
    explicit MprisClient(QString busName);
    ~MprisClient() override;

    // A method call, waited for without blocking the player's thread, which may be this one.
    QDBusMessage call(const QString& interface, const QString& method,
                      const QVariantList& args = {});
    QVariant get(const QString& interface, const QString& property);
    void set(const QString& property, const QVariant& value);
    QVariantMap metadata();

    // The properties named by each PropertiesChanged, in order.
    std::vector<QVariantMap> changes() const;
    bool waitForChangeOf(const QString& property) const;
    // The positions, in µs, of the Seeked signals.
    std::vector<qlonglong> seeks() const;

    QDBusConnection bus;
    std::vector<QDBusMessage> messages;

public Q_SLOTS:
    void received(const QDBusMessage& message) { messages.push_back(message); }

private:
    QString _busName;
};

// A fresh connection to the session bus, as another program would have.
QDBusConnection privateSessionConnection();

}  // namespace quorvi::test
